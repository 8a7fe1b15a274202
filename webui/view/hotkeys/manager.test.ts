// @vitest-environment jsdom
import { describe, expect, test, vi } from 'vitest';
import { HotkeyManager } from './manager';

type Mods = { ctrlKey?: boolean; shiftKey?: boolean; altKey?: boolean; metaKey?: boolean };

function setup() {
  const doc = new EventTarget() as unknown as Document;
  const win = new EventTarget() as unknown as Window;
  const manager = new HotkeyManager(doc, win);
  const down = (code: string, mods: Mods = {}) => doc.dispatchEvent(new KeyboardEvent('keydown', { code, ...mods }));
  const up = (code: string, mods: Mods = {}) => doc.dispatchEvent(new KeyboardEvent('keyup', { code, ...mods }));
  return { manager, win, down, up };
}

describe('HotkeyManager', () => {
  test('records entries with the flags in fixed order and the physical code', () => {
    const { manager, down } = setup();
    down('ControlLeft', { ctrlKey: true });
    down('ShiftLeft', { ctrlKey: true, shiftKey: true });
    down('KeyN', { ctrlKey: true, shiftKey: true });
    expect([...manager.getPressedKeys()]).toEqual(['ctrl+ControlLeft', 'ctrl+shift+ShiftLeft', 'ctrl+shift+KeyN']);
  });

  test('releasing Shift while Ctrl stays held keeps ctrl and drops shift', () => {
    const { manager, down, up } = setup();
    down('ShiftLeft', { shiftKey: true });
    down('ControlLeft', { ctrlKey: true, shiftKey: true });
    expect(manager.isHotkeyPressed('ctrl')).toBe(true);
    expect(manager.isHotkeyPressed('shift')).toBe(true);
    up('ShiftLeft', { ctrlKey: true });
    expect(manager.isHotkeyPressed('ctrl')).toBe(true);
    expect(manager.isHotkeyPressed('shift')).toBe(false);
    up('ControlLeft');
    expect(manager.isHotkeyPressed('ctrl')).toBe(false);
    expect(manager.getPressedKeys().size).toBe(0);
  });

  test('releasing a modifier also removes the keys recorded while it was held', () => {
    const { manager, down, up } = setup();
    down('ControlRight', { ctrlKey: true });
    down('KeyA', { ctrlKey: true });
    down('KeyB');
    up('ControlRight');
    expect([...manager.getPressedKeys()]).toEqual(['KeyB']);
    up('KeyB');
    expect(manager.getPressedKeys().size).toBe(0);
  });

  test('a key is released by the entry of its key-up', () => {
    const { manager, down, up } = setup();
    down('KeyA', { altKey: true });
    up('KeyA');
    expect([...manager.getPressedKeys()]).toEqual(['alt+KeyA']);
    up('KeyA', { altKey: true });
    expect(manager.getPressedKeys().size).toBe(0);
  });

  test('losing or regaining the window focus forgets every held key', () => {
    const { manager, win, down } = setup();
    down('ControlLeft', { ctrlKey: true });
    win.dispatchEvent(new Event('blur'));
    expect(manager.isHotkeyPressed('ctrl')).toBe(false);
    down('MetaLeft', { metaKey: true });
    win.dispatchEvent(new Event('focus'));
    expect(manager.isHotkeyPressed('meta')).toBe(false);
  });

  test('held-modifier test over lists, keys and the empty text', () => {
    const { manager, down } = setup();
    expect(manager.isHotkeyPressed('')).toBe(true);
    expect(manager.isHotkeyPressed('ctrl')).toBe(false);
    expect(manager.isHotkeyPressed(['shift', 'ctrl'])).toBe(false);
    expect(manager.isHotkeyPressed([])).toBe(false);
    down('ShiftLeft', { shiftKey: true });
    expect(manager.isHotkeyPressed(['shift', 'ctrl'])).toBe(true);
    expect(manager.isHotkeyPressed(['ctrl', 'shift'])).toBe(true);
    // The key of a combination is ignored; further held modifiers don't matter.
    expect(manager.isHotkeyPressed('shift+x')).toBe(true);
    expect(manager.isHotkeyPressed('ctrl+shift')).toBe(false);
    down('ControlLeft', { ctrlKey: true, shiftKey: true });
    expect(manager.isHotkeyPressed('control+shift')).toBe(true);
  });

  test('listeners hear every change until removed', () => {
    const { manager, down, up } = setup();
    const listener = vi.fn();
    const remove = manager.addListener(listener);
    down('KeyA');
    up('KeyA');
    manager.clearPressedKeys();
    expect(listener).toHaveBeenCalledTimes(3);
    remove();
    down('KeyA');
    expect(listener).toHaveBeenCalledTimes(3);
  });

  test('the copy of pressed keys is detached from the tracker', () => {
    const { manager, down } = setup();
    down('KeyA');
    const copy = manager.getPressedKeys();
    copy.clear();
    expect(manager.getPressedKeys().size).toBe(1);
  });
});

describe('HotkeyManager modifier chords', () => {
  test('releasing Ctrl while Shift stays held keeps shift', () => {
    const { manager, down, up } = setup();
    down('ControlLeft', { ctrlKey: true });
    down('ShiftRight', { ctrlKey: true, shiftKey: true });
    down('KeyN', { ctrlKey: true, shiftKey: true });
    up('ControlLeft', { shiftKey: true });
    expect([...manager.getPressedKeys()]).toEqual(['shift+ShiftRight']);
    expect(manager.isHotkeyPressed('shift')).toBe(true);
    expect(manager.isHotkeyPressed('ctrl')).toBe(false);
  });
});
