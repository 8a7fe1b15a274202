// Tracks the keys that are held down, so that mouse handlers can ask whether
// the modifier of a mouse trigger is pressed.

import { hotkeyTexts, parseHotkey, type ModifierName } from './keys';
import type { HotkeyKeys } from './types';

type KeyEventLike = Pick<KeyboardEvent, 'code' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>;

const MODIFIER_CODES: Readonly<Record<string, ModifierName>> = {
  ShiftLeft: 'shift',
  ShiftRight: 'shift',
  ControlLeft: 'ctrl',
  ControlRight: 'ctrl',
  AltLeft: 'alt',
  AltRight: 'alt',
  MetaLeft: 'meta',
  MetaRight: 'meta',
};

/** "ctrl+", "shift+", "alt+", "meta+" for the flags held, in this order, then the event's code. */
export function pressedKeyEntry(event: KeyEventLike): string {
  let entry = '';
  if (event.ctrlKey) entry += 'ctrl+';
  if (event.shiftKey) entry += 'shift+';
  if (event.altKey) entry += 'alt+';
  if (event.metaKey) entry += 'meta+';
  return entry + event.code;
}

/** The physical key code of an entry (codes never contain "+"). */
function entryCode(entry: string): string {
  return entry.slice(entry.lastIndexOf('+') + 1);
}

export class HotkeyManager {
  private pressedKeys = new Set<string>();
  private listeners = new Set<() => void>();

  /**
   * Attaches its listeners to the given document and window (by default the
   * page's own, when there is one). They are never detached.
   */
  constructor(
    doc: Document | undefined = typeof document !== 'undefined' ? document : undefined,
    win: Window | undefined = typeof window !== 'undefined' ? window : undefined,
  ) {
    if (!doc) return;
    doc.addEventListener('keydown', (e) => this.handleKeyDown(e));
    doc.addEventListener('keyup', (e) => this.handleKeyUp(e));
    if (win) {
      win.addEventListener('blur', () => this.clearPressedKeys());
      win.addEventListener('focus', () => this.clearPressedKeys());
    }
  }

  handleKeyDown(event: KeyEventLike): void {
    this.pressedKeys.add(pressedKeyEntry(event));
    this.notifyListeners();
  }

  handleKeyUp(event: KeyEventLike): void {
    const modifier = MODIFIER_CODES[event.code];
    if (modifier) {
      // Every key recorded while this modifier was held goes, except other
      // modifier keys: those are still down and only lose this flag, so that
      // releasing Shift while Ctrl stays held leaves Ctrl held.
      const marker = `${modifier}+`;
      for (const entry of [...this.pressedKeys]) {
        if (!entry.includes(marker)) continue;
        this.pressedKeys.delete(entry);
        if (MODIFIER_CODES[entryCode(entry)]) this.pressedKeys.add(entry.replace(marker, ''));
      }
      this.pressedKeys.delete(event.code);
    } else {
      this.pressedKeys.delete(pressedKeyEntry(event));
    }
    this.notifyListeners();
  }

  /** True when, for at least one combination of `keys`, every modifier of it is held. */
  isHotkeyPressed(keys: HotkeyKeys): boolean {
    const held = this.heldModifiers();
    return hotkeyTexts(keys).some((text) => parseHotkey(text).modifiers.every((m) => held.has(m)));
  }

  getPressedKeys(): Set<string> {
    return new Set(this.pressedKeys);
  }

  clearPressedKeys(): void {
    this.pressedKeys.clear();
    this.notifyListeners();
  }

  addListener(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  notifyListeners(): void {
    for (const listener of [...this.listeners]) listener();
  }

  private heldModifiers(): Set<ModifierName> {
    const held = new Set<ModifierName>();
    for (const entry of this.pressedKeys) {
      if (entry.includes('ctrl+')) held.add('ctrl');
      if (entry.includes('shift+')) held.add('shift');
      if (entry.includes('alt+')) held.add('alt');
      if (entry.includes('meta+')) held.add('meta');
    }
    return held;
  }
}

/** The one shared tracker, listening from module load to the end of the page. */
export const hotkeyManager = new HotkeyManager();

/** Whether the modifiers of any combination of `keys` are held right now. */
export function isHotkeyPressed(keys: HotkeyKeys): boolean {
  return hotkeyManager.isHotkeyPressed(keys);
}
