// @vitest-environment jsdom
import { act, useState } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { NumberInput } from './NumberInput';
import { mountPoint, unmountPoint } from '../../view/mount-testing';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let container: HTMLDivElement;
let stored: number[];

function Harness({ initial, min, max, step }: { initial: number | undefined; min: number; max: number; step?: number }) {
  const [value, setValue] = useState(initial);
  return (
    <NumberInput
      value={value}
      min={min}
      max={max}
      step={step}
      onChange={(next) => {
        stored.push(next);
        setValue(next);
      }}
    />
  );
}

beforeEach(() => {
  stored = [];
  ({ container, root } = mountPoint());
});
afterEach(async () => {
  await unmountPoint({ container, root });
});

const input = () => container.querySelector('input')!;
const [minus, plus] = [() => container.querySelectorAll('button')[0], () => container.querySelectorAll('button')[1]];

async function typeText(value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(input(), value);
    input().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function focus() {
  await act(async () => {
    input().focus();
    input().dispatchEvent(new FocusEvent('focusin', { bubbles: true }));
  });
}

async function blur() {
  await act(async () => {
    input().blur();
    input().dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
  });
}

describe('NumberInput', () => {
  test('the parts: "−" (U+2212), a number field, "+"', async () => {
    await act(async () => root.render(<Harness initial={203} min={72} max={600} />));
    expect(minus().textContent).toBe('\u2212');
    expect(plus().textContent).toBe('+');
    expect(input().getAttribute('aria-roledescription')).toBe('Number field');
    expect(input().value).toBe('203');
  });

  test('"+" on 4 gives 4.5 with the step 0.5; at 0 the "−" is disabled', async () => {
    await act(async () => root.render(<Harness initial={4} min={0} max={20} step={0.5} />));
    await act(async () => plus().click());
    expect(stored).toEqual([4.5]);
    await act(async () => root.render(<Harness key="zero" initial={0} min={0} max={20} step={0.5} />));
    expect(minus().disabled).toBe(true);
    expect(plus().disabled).toBe(false);
  });

  test.each<[string, number, number, number, string[], number[], string]>([
    ['7, 0, 0 into an emptied DPI', 203, 72, 600, ['7', '70', '700'], [72, 72, 600], '600'],
    ['1, 5 into the title size', 18, 12, 36, ['1', '15'], [12, 15], '15'],
    ['"-5" pasted into a padding', 4, 0, 20, ['-5'], [0], '0'],
    ['"600000" pasted into the DPI', 203, 72, 600, ['600000'], [600], '600'],
  ])('%s stores the typed values within the range', async (_name, initial, min, max, typed, expected, after) => {
    await act(async () => root.render(<Harness initial={initial} min={min} max={max} />));
    await focus();
    await typeText('');
    for (const text of typed) {
      await typeText(text);
      // The text keeps what was typed while the field has the focus.
      expect(input().value).toBe(text);
    }
    expect(stored).toEqual(expected);
    await blur();
    expect(input().value).toBe(after);
  });

  test('an emptied field stores nothing and shows the stored value again on leaving', async () => {
    await act(async () => root.render(<Harness initial={203} min={72} max={600} />));
    await focus();
    await typeText('');
    expect(stored).toEqual([]);
    await blur();
    expect(stored).toEqual([]);
    expect(input().value).toBe('203');
  });

  test('an absent value shows 0; a number written as text shows as that number', async () => {
    await act(async () => root.render(<Harness initial={undefined} min={72} max={600} />));
    expect(input().value).toBe('0');
    await act(async () => root.render(<Harness key="text" initial={'12' as unknown as number} min={8} max={24} />));
    expect(input().value).toBe('12');
  });
});
