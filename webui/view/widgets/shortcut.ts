// Display of key combinations: the canonical key names, their labels per
// platform, and the parse that serves the display (separate from the hotkey
// engine's, and naming the control key "control").

function functionKeys(): Record<string, string> {
  const keys: Record<string, string> = {};
  for (let n = 1; n <= 12; n++) keys[`f${n}`] = `f${n}`;
  return keys;
}

export const KEY_DISPLAY_ALIASES: Readonly<Record<string, string>> = Object.freeze({
  command: 'meta',
  cmd: 'meta',
  meta: 'meta',
  ctrl: 'control',
  control: 'control',
  shift: 'shift',
  alt: 'alt',
  option: 'alt',
  escape: 'escape',
  esc: 'escape',
  enter: 'enter',
  return: 'enter',
  space: ' ',
  tab: 'tab',
  backspace: 'backspace',
  insert: 'insert',
  home: 'home',
  end: 'end',
  pageup: 'pageup',
  pagedown: 'pagedown',
  delete: 'delete',
  del: 'delete',
  arrowup: 'arrowup',
  up: 'arrowup',
  arrowdown: 'arrowdown',
  down: 'arrowdown',
  arrowleft: 'arrowleft',
  left: 'arrowleft',
  arrowright: 'arrowright',
  right: 'arrowright',
  ...functionKeys(),
});

export const DISPLAY_MODIFIERS: readonly string[] = ['control', 'shift', 'alt', 'meta'];

export const WIN_KEY_LABELS: Readonly<Record<string, string>> = Object.freeze({
  meta: 'Win',
  control: 'Ctrl',
  shift: 'Shift',
  alt: 'Alt',
  enter: 'Enter',
  delete: 'Delete',
  backspace: 'Backspace',
  escape: 'Escape',
  tab: 'Tab',
  capslock: 'Caps Lock',
  ' ': 'Space',
  arrowup: '↑',
  arrowright: '→',
  arrowdown: '↓',
  arrowleft: '←',
  pageup: 'Page Up',
  pagedown: 'Page Down',
  home: 'Home',
  end: 'End',
  help: 'Help',
  fn: 'Fn',
  win: 'Win',
});

// No entry for "backspace": it is shown by its name in capitals.
export const MAC_KEY_GLYPHS: Readonly<Record<string, string>> = Object.freeze({
  meta: '⌘',
  control: '⌃',
  shift: '⇧',
  alt: '⌥',
  enter: '↵',
  delete: '⌫',
  escape: '⎋',
  tab: '⇥',
  capslock: '⇪',
  ' ': '␣',
  arrowup: '↑',
  arrowright: '→',
  arrowdown: '↓',
  arrowleft: '←',
  pageup: '⇞',
  pagedown: '⇟',
  home: '↖',
  end: '↘',
  help: '?',
  fn: 'Fn',
  win: '⌘',
});

/** Labels drawn in the system interface font; all others are monospace. */
export const GLYPH_LABELS: ReadonlySet<string> = new Set([
  '↵', '⌫', '⎋', '⇥', '⇪', '↑', '→', '↓', '←', '⇞', '⇟', '↖', '↘', '␣', '⌘', '⌃', '⇧', '⌥',
]);

export interface ParsedShortcut {
  /** Canonical modifier names, sorted: "alt", "control", "meta", "shift". */
  modifiers: string[];
  /** Canonical key name; single letters upper-cased; empty when none. */
  key: string;
}

export function parseShortcut(text: unknown): ParsedShortcut {
  if (typeof text !== 'string') return { modifiers: [], key: '' };
  const modifiers: string[] = [];
  let key = '';
  for (const raw of text.toLowerCase().split('+')) {
    const part = raw.trim();
    const name = Object.prototype.hasOwnProperty.call(KEY_DISPLAY_ALIASES, part) ? KEY_DISPLAY_ALIASES[part] : part;
    if (DISPLAY_MODIFIERS.includes(name)) {
      if (!modifiers.includes(name)) modifiers.push(name);
    } else {
      key = name;
    }
  }
  if (/^[a-z]$/.test(key)) key = key.toUpperCase();
  modifiers.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return { modifiers, key };
}

/** The label of a canonical key name on the given platform. */
export function keyLabel(keyName: string, isMac: boolean): string {
  const table = isMac ? MAC_KEY_GLYPHS : WIN_KEY_LABELS;
  return Object.prototype.hasOwnProperty.call(table, keyName) ? table[keyName] : keyName.toUpperCase();
}

/** The first combination of `shortcut` (a text or a list), or null when there is none. */
export function firstShortcut(shortcut: unknown): string | null {
  const text = typeof shortcut === 'string' ? shortcut : Array.isArray(shortcut) ? shortcut[0] : undefined;
  return typeof text === 'string' && text.length > 0 ? text : null;
}

/** The canonical names of the caps drawn for `shortcut`: sorted modifiers, then the key. */
export function shortcutCaps(shortcut: unknown): string[] {
  const text = firstShortcut(shortcut);
  if (text === null) return [];
  const { modifiers, key } = parseShortcut(text);
  return key ? [...modifiers, key] : modifiers;
}
