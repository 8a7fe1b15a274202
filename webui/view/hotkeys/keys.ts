// Parsing of key-combination texts ("ctrl+shift+n", "meta+,", "shift+tab")
// and matching them against key events.

import type { HotkeyKeys } from './types';

export const MODIFIER_NAMES = ['ctrl', 'shift', 'alt', 'meta'] as const;
export type ModifierName = (typeof MODIFIER_NAMES)[number];

function functionKeys(): Record<string, string> {
  const keys: Record<string, string> = {};
  for (let n = 1; n <= 12; n++) keys[`f${n}`] = `F${n}`;
  return keys;
}

/** Applied to each lower-cased part of a combination; other parts stay as they are. */
export const KEY_ALIASES: Readonly<Record<string, string>> = Object.freeze({
  command: 'meta',
  cmd: 'meta',
  meta: 'meta',
  ctrl: 'ctrl',
  control: 'ctrl',
  shift: 'shift',
  alt: 'alt',
  option: 'alt',
  escape: 'Escape',
  esc: 'Escape',
  enter: 'Enter',
  return: 'Enter',
  space: ' ',
  tab: 'Tab',
  delete: 'Delete',
  del: 'Delete',
  backspace: 'Backspace',
  insert: 'Insert',
  home: 'Home',
  end: 'End',
  pageup: 'PageUp',
  pagedown: 'PageDown',
  arrowup: 'ArrowUp',
  up: 'ArrowUp',
  arrowdown: 'ArrowDown',
  down: 'ArrowDown',
  arrowleft: 'ArrowLeft',
  left: 'ArrowLeft',
  arrowright: 'ArrowRight',
  right: 'ArrowRight',
  ...functionKeys(),
});

export interface ParsedHotkey {
  /** Distinct modifier names, sorted alphabetically. */
  modifiers: ModifierName[];
  /** The key name (single letters upper-cased); empty when no key is named. */
  key: string;
  /** The combination text as it was passed in. */
  originalKey: string;
}

/** The parts of a key event that matching looks at (`code` only where `key` says nothing). */
export type HotkeyEventLike = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'> &
  Partial<Pick<KeyboardEvent, 'code'>>;

// Physical keys whose key value does not depend on the layout, by code.
const KEYS_BY_CODE: Readonly<Record<string, string>> = Object.freeze({
  Tab: 'Tab',
  Enter: 'Enter',
  NumpadEnter: 'Enter',
  Escape: 'Escape',
  Space: ' ',
  Backspace: 'Backspace',
  Delete: 'Delete',
  Insert: 'Insert',
  Home: 'Home',
  End: 'End',
  PageUp: 'PageUp',
  PageDown: 'PageDown',
  ArrowUp: 'ArrowUp',
  ArrowDown: 'ArrowDown',
  ArrowLeft: 'ArrowLeft',
  ArrowRight: 'ArrowRight',
  Comma: ',',
  Period: '.',
  Slash: '/',
  Semicolon: ';',
  Quote: "'",
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Minus: '-',
  Equal: '=',
  Backquote: '`',
  ...Object.fromEntries(Object.values(functionKeys()).map((name) => [name, name])),
});

/**
 * The key value of a key event. Some key events carry no usable key: the web
 * view reports Shift+Tab as "Unidentified" (the toolkit sends it as a key of
 * its own), and a dead key on some layouts as "Dead". Those are read from the
 * physical key instead: letters and digits as on a US layout, the other keys
 * by their names.
 */
export function eventKey(event: Pick<KeyboardEvent, 'key'> & Partial<Pick<KeyboardEvent, 'code'>>): string {
  const key = typeof event.key === 'string' ? event.key : '';
  if (key !== '' && key !== 'Unidentified' && key !== 'Dead') return key;
  const code = typeof event.code === 'string' ? event.code : '';
  if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
  if (/^(Digit|Numpad)[0-9]$/.test(code)) return code.slice(-1);
  return Object.prototype.hasOwnProperty.call(KEYS_BY_CODE, code) ? KEYS_BY_CODE[code] : key;
}

export function isModifierName(part: string): part is ModifierName {
  return (MODIFIER_NAMES as readonly string[]).includes(part);
}

const SINGLE_LETTER = /^[a-z]$/i;

export function parseHotkey(text: unknown): ParsedHotkey {
  if (typeof text !== 'string' || text.length === 0) {
    return { modifiers: [], key: '', originalKey: '' };
  }
  const modifiers: ModifierName[] = [];
  let key = '';
  for (const raw of text.toLowerCase().split('+')) {
    const part = raw.trim();
    const name = Object.prototype.hasOwnProperty.call(KEY_ALIASES, part) ? KEY_ALIASES[part] : part;
    if (isModifierName(name)) {
      if (!modifiers.includes(name)) modifiers.push(name);
    } else {
      key = name;
    }
  }
  if (SINGLE_LETTER.test(key)) key = key.toUpperCase();
  modifiers.sort();
  return { modifiers, key, originalKey: text };
}

/** The modifiers held in a key event, in the fixed order ctrl, shift, alt, meta. */
export function eventModifiers(event: Pick<KeyboardEvent, 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>): ModifierName[] {
  const held: ModifierName[] = [];
  if (event.ctrlKey) held.push('ctrl');
  if (event.shiftKey) held.push('shift');
  if (event.altKey) held.push('alt');
  if (event.metaKey) held.push('meta');
  return held;
}

/** True when the key event is exactly the parsed combination: same modifiers, same key. */
export function matchesHotkey(event: HotkeyEventLike, hotkey: ParsedHotkey): boolean {
  if (!hotkey.key) return false;
  const held = eventModifiers(event);
  if (held.length !== hotkey.modifiers.length) return false;
  if (!hotkey.modifiers.every((m) => held.includes(m))) return false;
  let key = eventKey(event);
  if (SINGLE_LETTER.test(key)) key = key.toUpperCase();
  return key === hotkey.key || key.toLowerCase() === hotkey.key.toLowerCase();
}

/** The combination texts of `keys`, one text or a list of them. */
export function hotkeyTexts(keys: HotkeyKeys): string[] {
  if (typeof keys === 'string') return [keys];
  return Array.isArray(keys) ? [...keys] : [];
}
