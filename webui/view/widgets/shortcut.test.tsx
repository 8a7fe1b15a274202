import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, test } from 'vitest';
import { CONTEXT_LABELS } from './contextLabels';
import { iconClassName } from './Icon';
import { keyLabel, parseShortcut, shortcutCaps } from './shortcut';
import { KeyCap, ShortcutKeys } from './ShortcutKeys';

function labels(shortcut: unknown, isMac: boolean): string[] {
  return shortcutCaps(shortcut).map((name) => keyLabel(name, isMac));
}

describe('parseShortcut', () => {
  test.each([
    ['ctrl+shift+n', ['control', 'shift'], 'N'],
    ['ctrl+alt+l', ['alt', 'control'], 'L'],
    ['meta+shift+alt+ctrl+x', ['alt', 'control', 'meta', 'shift'], 'X'],
    [' Cmd + Option + K ', ['alt', 'meta'], 'K'],
    ['ctrl+control+z', ['control'], 'Z'],
    ['a+b', [], 'B'],
    ['ctrl+,', ['control'], ','],
    ['space', [], ' '],
    ['esc', [], 'escape'],
    ['return', [], 'enter'],
    ['del', [], 'delete'],
    ['up', [], 'arrowup'],
    ['f2', [], 'f2'],
    ['shift', ['shift'], ''],
    ['', [], ''],
  ])('%j', (text, modifiers, key) => {
    expect(parseShortcut(text)).toEqual({ modifiers, key });
  });

  test('values that are not texts parse to nothing', () => {
    for (const value of [undefined, null, 3, ['ctrl+a']]) expect(parseShortcut(value)).toEqual({ modifiers: [], key: '' });
  });
});

describe('key caps per platform', () => {
  test.each([
    ['ctrl+shift+n', 'meta+shift+n', ['Ctrl', 'Shift', 'N'], ['⌘', '⇧', 'N']],
    ['ctrl+alt+l', 'meta+alt+l', ['Alt', 'Ctrl', 'L'], ['⌥', '⌘', 'L']],
    ['ctrl+,', 'meta+,', ['Ctrl', ','], ['⌘', ',']],
    ['shift+tab', 'shift+tab', ['Shift', 'Tab'], ['⇧', '⇥']],
    ['esc', 'escape', ['Escape'], ['⎋']],
    ['space', 'space', ['Space'], ['␣']],
    ['backspace', 'backspace', ['Backspace'], ['BACKSPACE']],
    ['delete', 'delete', ['Delete'], ['⌫']],
    ['f2', 'f2', ['F2'], ['F2']],
    ['home', 'home', ['Home'], ['↖']],
    ['any', 'any', ['ANY'], ['ANY']],
    ['meta', 'ctrl', ['Win'], ['⌃']],
    ['arrowdown', 'down', ['↓'], ['↓']],
    ['insert', 'insert', ['INSERT'], ['INSERT']],
  ])('%j / %j', (win, mac, winLabels, macLabels) => {
    expect(labels(win, false)).toEqual(winLabels);
    expect(labels(mac, true)).toEqual(macLabels);
  });

  test('only the first of a list is drawn; empty or odd values draw nothing', () => {
    expect(labels(['ctrl+a', 'ctrl+b'], false)).toEqual(['Ctrl', 'A']);
    for (const value of ['', [], [''], undefined, null, 5]) expect(shortcutCaps(value)).toEqual([]);
    expect(renderToStaticMarkup(<ShortcutKeys shortcut="" />)).toBe('');
    expect(renderToStaticMarkup(<ShortcutKeys shortcut={[]} />)).toBe('');
  });

  test('ShortcutKeys draws one kbd per cap in order', () => {
    const html = renderToStaticMarkup(<ShortcutKeys shortcut="ctrl+alt+l" />);
    expect(html).toBe(
      '<span class="shortcut-keys shortcut-keys--app">' +
        '<kbd class="key-cap key-cap--text">Alt</kbd><kbd class="key-cap key-cap--text">Ctrl</kbd>' +
        '<kbd class="key-cap key-cap--text">L</kbd></span>',
    );
  });

  test('glyph labels take the system font, and the large size on macOS only', () => {
    expect(renderToStaticMarkup(<KeyCap keyName="enter" isMac />)).toBe('<kbd class="key-cap key-cap--glyph key-cap--large">↵</kbd>');
    expect(renderToStaticMarkup(<KeyCap keyName="arrowup" isMac={false} />)).toBe('<kbd class="key-cap key-cap--glyph">↑</kbd>');
    expect(renderToStaticMarkup(<KeyCap keyName="F2" isMac />)).toBe('<kbd class="key-cap key-cap--text">F2</kbd>');
  });
});

type IconArgs = [name: string, library?: string, fixedWidth?: boolean, className?: string];

describe('Icon class list', () => {
  test.each<[IconArgs, string]>([
    // light glyphs are drawn regular where the free regular style has them, else solid
    [['copy'], 'far fa-copy'],
    [['xmark'], 'fas fa-xmark'],
    [['circle-question', 'light', true], 'far fa-circle-question fa-fw'],
    [['gear', 'sharp-light', false, 'extra'], 'fas fa-gear extra'],
    [['copy', 'regular'], 'far fa-copy'],
    [['xmark', 'regular'], 'fas fa-xmark'],
    [['copy', 'solid'], 'fas fa-copy'],
    [['github', 'brand'], 'fab fa-github'],
    [['copy', 'duotone'], 'fas fa-copy'],
    // glyphs missing from the bundled set are replaced
    [['file-plus'], 'fas fa-file-circle-plus'],
    [['files', 'light', true], 'far fa-copy fa-fw'],
  ])('%j', (args, expected) => {
    expect(iconClassName(...args)).toBe(expected);
  });
});

test('every interface context has a badge', () => {
  expect(Object.keys(CONTEXT_LABELS)).toHaveLength(16);
  expect(CONTEXT_LABELS['local-stack']).toEqual({ leftLabel: 'mode', rightLabel: 'local stack', color: 'oklch(70% 0.18 55)' });
  expect(CONTEXT_LABELS.edition.color).toBe('var(--color-app-accent-edit)');
});
