// @vitest-environment jsdom
import { act, type ReactNode } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { Select, SettingsRow, Switch, type SelectItem } from '.';
import { mountPoint, unmountPoint } from '../mount-testing';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  ({ container, root } = mountPoint());
});

afterEach(async () => {
  await unmountPoint({ container, root });
  document.body.innerHTML = '';
});

function render(node: ReactNode) {
  act(() => root.render(node));
}

const QOS: SelectItem<number>[] = [
  { label: 'At most once', value: 0 },
  { label: 'At least once', value: 1, description: ['Delivered one or more times', 'Duplicates possible'] },
  { label: 'Exactly once', value: 2, description: '' },
];

const trigger = () => container.querySelector<HTMLElement>('.select__trigger')!;

async function openList() {
  await act(async () => {
    trigger().dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button: 0 }));
    trigger().dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
    trigger().click();
    await new Promise((r) => setTimeout(r, 0));
  });
  return [...document.querySelectorAll<HTMLElement>('.select__item')];
}

describe('Select', () => {
  test.each([
    ['a numeric value shows its label', 1, 'At least once'],
    ['a value that no item carries shows itself', 7, '7'],
    ['a text "1" is not the number 1', '1', '1'],
  ])('%s', (_name, value, shown) => {
    render(<Select items={QOS} value={value} onChange={() => undefined} />);
    expect(container.querySelector('.select__value')!.textContent).toBe(shown);
  });

  test('the list marks the current entry, shows descriptions line by line and reports the chosen number', async () => {
    const onChange = vi.fn();
    render(<Select items={QOS} value={1} onChange={onChange} />);
    const entries = await openList();
    expect(entries.map((entry) => entry.querySelector('.select__item-text')!.textContent)).toEqual([
      'At most once',
      'At least once',
      'Exactly once',
    ]);
    expect(entries.map((entry) => entry.querySelector('.select__check') !== null)).toEqual([false, true, false]);
    const lines = [...entries[1].querySelectorAll('.select__item-description-line')].map((line) => line.textContent);
    expect(lines).toEqual(['Delivered one or more times', 'Duplicates possible']);
    expect(entries[2].querySelector('.select__item-description')).toBeNull();

    await act(async () => {
      entries[2].click();
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenCalledWith(2);
  });

  test('with a text value "1" no numeric entry is marked', async () => {
    render(<Select items={QOS} value="1" onChange={() => undefined} />);
    const entries = await openList();
    expect(entries.some((entry) => entry.querySelector('.select__check') !== null)).toBe(false);
  });
});

describe('SettingsRow', () => {
  test('without a description there is no description element; unknown variants are standard', () => {
    render(
      <SettingsRow label="QoS" variant={'wide' as 'standard'} className="extra">
        <i data-control />
      </SettingsRow>,
    );
    const row = container.firstElementChild!;
    expect(row.className).toContain('settings-row--standard');
    expect(row.className).toContain('extra');
    expect(row.querySelector('.w-description')).toBeNull();
    expect(row.querySelector('label')!.textContent).toBe('QoS');
    expect(row.querySelector('.settings-row__control [data-control]')).not.toBeNull();
  });

  test('the switch variant puts label and description beside the control', () => {
    render(
      <SettingsRow label="Retain" description="Keep the last message" variant="switch">
        <Switch checked={false} />
      </SettingsRow>,
    );
    const row = container.firstElementChild!;
    expect(row.className).toContain('settings-row--switch');
    expect(row.querySelector('.settings-row__text .w-description')!.textContent).toBe('Keep the last message');
    expect(row.querySelector('.settings-row__control .switch')).not.toBeNull();
  });
});

describe('Switch', () => {
  test('reports the new state and stays as it was when the caller keeps the old one', () => {
    const onChange = vi.fn();
    render(<Switch checked={false} onChange={onChange} />);
    const control = container.querySelector<HTMLElement>('.switch')!;
    act(() => control.click());
    expect(onChange).toHaveBeenCalledWith(true);
    expect(control.hasAttribute('data-checked')).toBe(false);
    render(<Switch checked onChange={onChange} />);
    act(() => control.click());
    expect(onChange).toHaveBeenLastCalledWith(false);
  });
});
