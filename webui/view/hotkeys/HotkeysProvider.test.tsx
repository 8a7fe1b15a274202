// @vitest-environment jsdom
import { act, useState, type ReactNode } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  HotkeyRegistry,
  HotkeysProvider,
  useHotkey,
  useHotkeysContext,
  type HotkeyOptions,
  type HotkeysContextValue,
} from './HotkeysProvider';
import type { HotkeyKeys } from './types';
import { mountPoint, unmountPoint } from '../mount-testing';
import { parseHotkey } from './keys';

vi.mock('./keys', async (actual) => {
  const keys = await actual<typeof import('./keys')>();
  return { ...keys, parseHotkey: vi.fn(keys.parseHotkey) };
});

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  ({ container, root } = mountPoint());
});

afterEach(async () => {
  await unmountPoint({ container, root });
});

function render(node: ReactNode) {
  act(() => root.render(node));
}

function press(key: string, init: KeyboardEventInit = {}, target: EventTarget = document.body): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

function Capture({ onValue }: { onValue: (value: HotkeysContextValue) => void }) {
  onValue(useHotkeysContext());
  return null;
}

describe('HotkeysProvider dispatch', () => {
  test('runs the callback of a matching combination only', () => {
    const undo = vi.fn();
    let api!: HotkeysContextValue;
    render(
      <HotkeysProvider>
        <Capture onValue={(v) => (api = v)} />
      </HotkeysProvider>,
    );
    api.registerHotkey(' Ctrl + Z ', undo);
    press('z', { ctrlKey: true, shiftKey: true });
    press('z');
    expect(undo).not.toHaveBeenCalled();
    press('z', { ctrlKey: true });
    press('Z', { ctrlKey: true });
    expect(undo).toHaveBeenCalledTimes(2);
  });

  test('every matching registration runs, in map then registration order, with the default prevented first', () => {
    const calls: string[] = [];
    let api!: HotkeysContextValue;
    render(
      <HotkeysProvider>
        <Capture onValue={(v) => (api = v)} />
      </HotkeysProvider>,
    );
    api.registerHotkey('enter', () => calls.push('first'), { preventDefault: true });
    api.registerHotkey('ctrl+enter', () => calls.push('ctrl'));
    api.registerHotkey('return', () => calls.push('alias'));
    api.registerHotkey('enter', () => calls.push('second'));
    const event = press('Enter');
    expect(calls).toEqual(['first', 'second', 'alias']);
    expect(event.defaultPrevented).toBe(true);
  });

  test('a callback that does nothing still prevents the default; without the option nothing is prevented', () => {
    let api!: HotkeysContextValue;
    render(
      <HotkeysProvider>
        <Capture onValue={(v) => (api = v)} />
      </HotkeysProvider>,
    );
    api.registerHotkey('f2', () => {}, { preventDefault: true });
    api.registerHotkey('tab', () => {});
    expect(press('F2').defaultPrevented).toBe(true);
    expect(press('Tab').defaultPrevented).toBe(false);
  });

  test('in a text field only registrations that allow it run or prevent the default', () => {
    const plain = vi.fn();
    const editable = vi.fn();
    let api!: HotkeysContextValue;
    render(
      <HotkeysProvider>
        <Capture onValue={(v) => (api = v)} />
      </HotkeysProvider>,
    );
    const input = document.createElement('input');
    const area = document.createElement('textarea');
    const editor = document.createElement('div');
    editor.setAttribute('contenteditable', 'true');
    const inner = document.createElement('span');
    editor.appendChild(inner);
    const select = document.createElement('select');
    document.body.append(input, area, editor, select);

    const offPlain = api.registerHotkey('escape', plain, { preventDefault: true });
    expect(press('Escape', {}, input).defaultPrevented).toBe(false);
    expect(plain).not.toHaveBeenCalled();
    offPlain();

    api.registerHotkey('escape', editable, { preventDefault: true, enableOnContentEditable: true });
    for (const target of [input, area, inner]) expect(press('Escape', {}, target).defaultPrevented).toBe(true);
    expect(editable).toHaveBeenCalledTimes(3);

    api.registerHotkey('escape', plain);
    press('Escape', {}, select);
    expect(plain).toHaveBeenCalledTimes(1);
    input.remove();
    area.remove();
    editor.remove();
    select.remove();
  });

  test.each([
    // Enter alone on a button is the button's own.
    ['a button', '<button>b</button>', 'Enter', {}, false],
    ["a select's trigger", '<div role="combobox" tabindex="0"></div>', 'Enter', {}, false],
    ['a switch', '<button role="switch"></button>', 'Enter', {}, false],
    ['a link', '<a href="#x">x</a>', 'Enter', {}, false],
    ['a button, Enter with Ctrl', '<button>b</button>', 'Enter', { ctrlKey: true }, true],
    ['a button, another key', '<button>b</button>', 'Escape', {}, true],
    ['a focusable box', '<div tabindex="0"></div>', 'Enter', {}, true],
  ])('a key on %s: the registrations run and take the default: %s', (_, html, key, init, runs) => {
    const callback = vi.fn();
    let api!: HotkeysContextValue;
    render(
      <HotkeysProvider>
        <Capture onValue={(v) => (api = v)} />
      </HotkeysProvider>,
    );
    const holder = document.createElement('div');
    holder.innerHTML = html;
    document.body.appendChild(holder);
    api.registerHotkey(['enter', 'ctrl+enter', 'esc'], callback, { preventDefault: true });
    const event = press(key, init, holder.firstElementChild!);
    expect([callback.mock.calls.length > 0, event.defaultPrevented]).toEqual([runs, runs]);
    holder.remove();
  });

  test('an element that stops propagation keeps the key from the hotkeys', () => {
    const callback = vi.fn();
    let api!: HotkeysContextValue;
    render(
      <HotkeysProvider>
        <Capture onValue={(v) => (api = v)} />
        <div id="stopper" tabIndex={0} onKeyDown={(e) => e.stopPropagation()} />
      </HotkeysProvider>,
    );
    api.registerHotkey('enter', callback);
    press('Enter', {}, container.querySelector('#stopper')!);
    expect(callback).not.toHaveBeenCalled();
    press('Enter');
    expect(callback).toHaveBeenCalledTimes(1);
  });

  test('the listener goes away with the provider', () => {
    const callback = vi.fn();
    let api!: HotkeysContextValue;
    render(
      <HotkeysProvider>
        <Capture onValue={(v) => (api = v)} />
      </HotkeysProvider>,
    );
    api.registerHotkey('a', callback);
    render(null);
    press('a');
    expect(callback).not.toHaveBeenCalled();
  });

  test('the context value stays the same object across renders', () => {
    const values: HotkeysContextValue[] = [];
    function Parent() {
      const [, setTick] = useState(0);
      return (
        <>
          <button id="tick" onClick={() => setTick((t) => t + 1)} />
          <Capture onValue={(v) => values.push(v)} />
        </>
      );
    }
    render(
      <HotkeysProvider>
        <Parent />
      </HotkeysProvider>,
    );
    act(() => (container.querySelector('#tick') as HTMLButtonElement).click());
    expect(values.length).toBeGreaterThan(1);
    expect(new Set(values).size).toBe(1);
  });
});

describe('HotkeyRegistry', () => {
  test('keeps texts as registered, removes emptied texts and re-appends them at the end', () => {
    const registry = new HotkeyRegistry();
    const offA = registry.register(['ctrl+a', 'Ctrl+A'], () => {});
    registry.register('b', () => {});
    expect(registry.texts()).toEqual(['ctrl+a', 'Ctrl+A', 'b']);
    offA();
    offA();
    expect(registry.texts()).toEqual(['b']);
    registry.register('ctrl+a', () => {});
    expect(registry.texts()).toEqual(['b', 'ctrl+a']);
  });

  test('unregistering removes exactly its own registrations', () => {
    const registry = new HotkeyRegistry();
    const calls: string[] = [];
    const callback = () => calls.push('shared');
    const off = registry.register('x', callback);
    registry.register('x', callback);
    off();
    registry.dispatch(new KeyboardEvent('keydown', { key: 'x' }));
    expect(calls).toEqual(['shared']);
  });

  test('a press reads no combination text: each is read once, when registered', () => {
    const registry = new HotkeyRegistry();
    const callback = vi.fn();
    for (let i = 0; i < 40; i++) registry.register([`ctrl+shift+f${i}`, `alt+${i}`], () => {});
    registry.register('ArrowDown', callback);
    registry.register('ArrowDown', callback);
    vi.mocked(parseHotkey).mockClear();
    for (let i = 0; i < 5; i++) registry.dispatch(new KeyboardEvent('keydown', { key: 'ArrowDown' }));
    expect(parseHotkey).not.toHaveBeenCalled();
    expect(callback).toHaveBeenCalledTimes(10);
  });

  test('a press runs the registrations that matched when it came, whatever its callbacks register or remove', () => {
    const registry = new HotkeyRegistry();
    const calls: string[] = [];
    let offLater = () => {};
    registry.register('x', () => {
      calls.push('first');
      offLater();
      registry.register('x', () => calls.push('added'));
    });
    offLater = registry.register('x', () => calls.push('removed meanwhile'));
    registry.dispatch(new KeyboardEvent('keydown', { key: 'x' }));
    expect(calls).toEqual(['first', 'removed meanwhile']);
  });

  test('the empty text and missing keys never run', () => {
    const registry = new HotkeyRegistry();
    const callback = vi.fn();
    registry.register('', callback);
    registry.register(undefined, callback);
    registry.register([], callback);
    for (const key of ['', 'Enter', 'a']) registry.dispatch(new KeyboardEvent('keydown', { key }));
    expect(callback).not.toHaveBeenCalled();
    expect(registry.texts()).toEqual(['']);
  });
});

describe('useHotkey', () => {
  function Binding({ keys, callback, options }: { keys: HotkeyKeys; callback: () => void; options?: HotkeyOptions }) {
    useHotkey(keys, callback, options);
    return null;
  }

  test('registers while mounted and follows changes of its keys', () => {
    const callback = vi.fn();
    render(
      <HotkeysProvider>
        <Binding keys="ctrl+k" callback={callback} />
      </HotkeysProvider>,
    );
    press('k', { ctrlKey: true });
    expect(callback).toHaveBeenCalledTimes(1);
    render(
      <HotkeysProvider>
        <Binding keys="ctrl+j" callback={callback} />
      </HotkeysProvider>,
    );
    press('k', { ctrlKey: true });
    press('j', { ctrlKey: true });
    expect(callback).toHaveBeenCalledTimes(2);
    render(<HotkeysProvider />);
    press('j', { ctrlKey: true });
    expect(callback).toHaveBeenCalledTimes(2);
  });

  test('a component re-registered on every render keeps the order of its calls', () => {
    const calls: string[] = [];
    function Pair() {
      const [n, setN] = useState(0);
      useHotkey('enter', () => calls.push(`first${n}`));
      useHotkey('enter', () => calls.push(`second${n}`));
      return <button id="again" onClick={() => setN((v) => v + 1)} />;
    }
    render(
      <HotkeysProvider>
        <Pair />
      </HotkeysProvider>,
    );
    act(() => (container.querySelector('#again') as HTMLButtonElement).click());
    press('Enter');
    expect(calls).toEqual(['first1', 'second1']);
  });

  test('outside a provider it throws', () => {
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Binding keys="a" callback={() => {}} />)).toThrow(
      'useHotkeysContext must be used within a HotkeysProvider',
    );
    spy.mockRestore();
  });
});
