// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useEventListener } from './useEventListener';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  container = document.createElement('div');
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
});

function Listen({ name, handler, target }: { name: string; handler: (e: Event) => void; target?: EventTarget | null }) {
  useEventListener(name, handler, target);
  return null;
}

describe('useEventListener', () => {
  test('listens on the window by default and calls the newest handler without re-attaching', () => {
    const add = vi.spyOn(window, 'addEventListener');
    const first = vi.fn();
    const second = vi.fn();
    act(() => root.render(<Listen name="mousemove" handler={first} />));
    act(() => root.render(<Listen name="mousemove" handler={second} />));
    window.dispatchEvent(new Event('mousemove'));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
    expect(add.mock.calls.filter(([name]) => name === 'mousemove')).toHaveLength(1);
    add.mockRestore();
  });

  test('moves to a new target or event name and detaches on unmount', () => {
    const handler = vi.fn();
    const a = new EventTarget();
    const b = new EventTarget();
    act(() => root.render(<Listen name="ping" handler={handler} target={a} />));
    act(() => root.render(<Listen name="ping" handler={handler} target={b} />));
    a.dispatchEvent(new Event('ping'));
    b.dispatchEvent(new Event('ping'));
    expect(handler).toHaveBeenCalledTimes(1);
    act(() => root.render(<Listen name="pong" handler={handler} target={b} />));
    b.dispatchEvent(new Event('ping'));
    b.dispatchEvent(new Event('pong'));
    expect(handler).toHaveBeenCalledTimes(2);
    act(() => root.render(null));
    b.dispatchEvent(new Event('pong'));
    expect(handler).toHaveBeenCalledTimes(2);
  });

  test('a target that cannot take listeners is refused', () => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    for (const target of [null, {} as EventTarget]) {
      const r = createRoot(document.createElement('div'));
      expect(() => act(() => r.render(<Listen name="x" handler={() => {}} target={target} />))).toThrow(
        'Element does not support addEventListener',
      );
      act(() => r.unmount());
    }
    spy.mockRestore();
  });
});
