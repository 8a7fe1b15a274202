import { describe, expect, test } from 'vitest';
import { KEY_ALIASES, eventKey, matchesHotkey, parseHotkey, type HotkeyEventLike } from './keys';

function keyEvent(
  key: string,
  mods: Partial<Record<'ctrl' | 'shift' | 'alt' | 'meta', boolean>> = {},
  code?: string,
): HotkeyEventLike {
  return { key, code, ctrlKey: !!mods.ctrl, shiftKey: !!mods.shift, altKey: !!mods.alt, metaKey: !!mods.meta };
}

describe('parseHotkey', () => {
  test.each([
    [' Ctrl + Z ', ['ctrl'], 'Z'],
    ['ctrl+z', ['ctrl'], 'Z'],
    ['meta+shift+z', ['meta', 'shift'], 'Z'],
    ['shift+ctrl+alt+meta+n', ['alt', 'ctrl', 'meta', 'shift'], 'N'],
    ['command+option+x', ['alt', 'meta'], 'X'],
    ['cmd+control+k', ['ctrl', 'meta'], 'K'],
    ['ctrl+control+a', ['ctrl'], 'A'],
    ['ctrl+,', ['ctrl'], ','],
    ['shift+tab', ['shift'], 'Tab'],
    ['esc', [], 'Escape'],
    ['escape', [], 'Escape'],
    ['return', [], 'Enter'],
    ['space', [], ' '],
    ['del', [], 'Delete'],
    ['up', [], 'ArrowUp'],
    ['arrowright', [], 'ArrowRight'],
    ['pagedown', [], 'PageDown'],
    ['f2', [], 'F2'],
    ['F12', [], 'F12'],
    ['a+b', [], 'B'],
    ['ctrl', ['ctrl'], ''],
    ['any', [], 'any'],
    ['', [], ''],
  ])('%j', (text, modifiers, key) => {
    const parsed = parseHotkey(text);
    expect(parsed.modifiers).toEqual(modifiers);
    expect(parsed.key).toBe(key);
    expect(parsed.originalKey).toBe(text);
  });

  test('values that are not texts parse to nothing', () => {
    for (const value of [undefined, null, 42, ['ctrl+z']]) {
      expect(parseHotkey(value)).toEqual({ modifiers: [], key: '', originalKey: '' });
    }
  });

  test('every function key has an alias', () => {
    for (let n = 1; n <= 12; n++) expect(KEY_ALIASES[`f${n}`]).toBe(`F${n}`);
  });
});

describe('matchesHotkey', () => {
  test.each([
    ['ctrl+z', keyEvent('z', { ctrl: true }), true],
    ['ctrl+z', keyEvent('Z', { ctrl: true }), true],
    ['meta+shift+z', keyEvent('z', { meta: true, shift: true }), true],
    ['meta+shift+z', keyEvent('Z', { meta: true, shift: true }), true],
    ['ctrl+n', keyEvent('n', { ctrl: true, shift: true }), false],
    ['ctrl+shift+n', keyEvent('n', { ctrl: true }), false],
    ['ctrl+enter', keyEvent('Enter', { ctrl: true }), true],
    ['ctrl+enter', keyEvent('Enter', { ctrl: true, shift: true }), false],
    ['shift+tab', keyEvent('Tab', { shift: true }), true],
    ['shift+tab', keyEvent('Tab'), false],
    ['tab', keyEvent('Tab', { shift: true }), false],
    ['space', keyEvent(' '), true],
    ['esc', keyEvent('Escape'), true],
    ['escape', keyEvent('Escape'), true],
    ['up', keyEvent('ArrowUp'), true],
    ['arrowdown', keyEvent('ArrowUp'), false],
    ['ctrl+,', keyEvent(',', { ctrl: true }), true],
    ['f2', keyEvent('F2'), true],
    ['alt+arrowleft', keyEvent('ArrowLeft', { alt: true }), true],
    ['alt+arrowleft', keyEvent('ArrowLeft', { meta: true }), false],
    ['ctrl', keyEvent('Control', { ctrl: true }), false],
    ['', keyEvent(''), false],
    ['any', keyEvent('a'), false],
    // The web view's Shift+Tab, and dead keys: the physical key stands in.
    ['shift+tab', keyEvent('Unidentified', { shift: true }, 'Tab'), true],
    ['tab', keyEvent('Unidentified', { shift: true }, 'Tab'), false],
    ['ctrl+z', keyEvent('Dead', { ctrl: true }, 'KeyZ'), true],
    ['ctrl+,', keyEvent('Unidentified', { ctrl: true }, 'Comma'), true],
    ['enter', keyEvent('Unidentified', {}, 'NumpadEnter'), true],
    ['f2', keyEvent('Unidentified', {}, 'F2'), true],
    ['ctrl+z', keyEvent('z', { ctrl: true }, 'KeyY'), true],
    ['ctrl+y', keyEvent('z', { ctrl: true }, 'KeyY'), false],
    ['tab', keyEvent('Unidentified', {}, 'IntlRo'), false],
  ])('%j against %o is %s', (text, event, expected) => {
    expect(matchesHotkey(event, parseHotkey(text))).toBe(expected);
  });
});

describe('eventKey', () => {
  test.each([
    ['a key value is taken as it is', 'é', 'KeyE', 'é'],
    ['Unidentified from a letter key', 'Unidentified', 'KeyQ', 'q'],
    ['Unidentified from a digit key', 'Unidentified', 'Digit7', '7'],
    ['Unidentified from the keypad', 'Unidentified', 'Numpad3', '3'],
    ['Dead from the space bar', 'Dead', 'Space', ' '],
    ['Unidentified from Tab', 'Unidentified', 'Tab', 'Tab'],
    ['Unidentified from an unknown key', 'Unidentified', 'IntlRo', 'Unidentified'],
    ['no code at all', 'Unidentified', undefined, 'Unidentified'],
  ])('%s', (_, key, code, expected) => {
    expect(eventKey({ key, code })).toBe(expected);
  });
});
