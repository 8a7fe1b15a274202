// The registry of keyboard shortcuts and the provider that dispatches the
// document's key-down events to them.

import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { eventKey, hotkeyTexts, matchesHotkey, parseHotkey, type ParsedHotkey } from './keys';
import type { HotkeyKeys } from './types';

export interface HotkeyOptions {
  /** Call the key event's preventDefault before the callback. */
  preventDefault?: boolean;
  /** Also run while the focus is in a text input, a text area or an editable element. */
  enableOnContentEditable?: boolean;
}

/** Called with the key event that matched. */
export type HotkeyCallback = (event: KeyboardEvent) => void;

export interface HotkeyRegistration {
  callback: HotkeyCallback;
  options: HotkeyOptions;
}

export type RegisterHotkey = (keys: HotkeyKeys, callback: HotkeyCallback, options?: HotkeyOptions) => () => void;

export interface HotkeysContextValue {
  registerHotkey: RegisterHotkey;
}

export const HotkeysContext = createContext<HotkeysContextValue | null>(null);

/** True for text inputs, text areas and elements whose content is editable. */
export function isEditableTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const element = target as HTMLElement;
  if (element.tagName === 'INPUT' || element.tagName === 'TEXTAREA') return true;
  if (element.isContentEditable === true) return true;
  if (element.isContentEditable === false) return false;
  // Environments without isContentEditable: read the attribute chain.
  const host = element.closest?.('[contenteditable]');
  return !!host && host.getAttribute('contenteditable') !== 'false';
}

/** Buttons and the controls drawn as buttons (a select's trigger, a switch, a link). */
function isButtonTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const element = target as HTMLElement;
  if (element.tagName === 'BUTTON') return true;
  if (element.tagName === 'A' && element.hasAttribute('href')) return true;
  const role = element.getAttribute('role');
  return role === 'button' || role === 'combobox' || role === 'switch';
}

/** Enter alone on a focused button is the button's: it presses the button. */
function isButtonActivation(event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.shiftKey || event.altKey || event.metaKey) return false;
  return eventKey(event) === 'Enter' && isButtonTarget(event.target);
}

/**
 * Combination texts, exactly as registered, to their registrations in
 * registration order. A text whose list empties leaves the map.
 */
export class HotkeyRegistry {
  private readonly entries = new Map<string, HotkeyRegistration[]>();
  /** Each registered text read once, when it is registered, not on every press. */
  private readonly parsed = new Map<string, ParsedHotkey>();

  register: RegisterHotkey = (keys, callback, options = {}) => {
    const added: Array<[string, HotkeyRegistration]> = [];
    for (const text of hotkeyTexts(keys)) {
      const registration: HotkeyRegistration = { callback, options };
      const list = this.entries.get(text);
      if (list) list.push(registration);
      else {
        this.entries.set(text, [registration]);
        this.parsed.set(text, parseHotkey(text));
      }
      added.push([text, registration]);
    }
    let removed = false;
    return () => {
      if (removed) return;
      removed = true;
      for (const [text, registration] of added) {
        const list = this.entries.get(text);
        if (!list) continue;
        const index = list.indexOf(registration);
        if (index >= 0) list.splice(index, 1);
        if (list.length === 0) {
          this.entries.delete(text);
          this.parsed.delete(text);
        }
      }
    };
  };

  /**
   * Runs every registration whose combination the key event is. A press that
   * the focused element takes for itself (typing in a text field, Enter on a
   * button) skips the registrations not made for it, default and all.
   */
  dispatch(event: KeyboardEvent): void {
    if (isButtonActivation(event)) return;
    const editable = isEditableTarget(event.target);
    // The registrations matched before any runs: a callback that registers
    // or removes others changes nothing for this press.
    const matched: HotkeyRegistration[][] = [];
    for (const [text, list] of this.entries) {
      const hotkey = this.parsed.get(text);
      if (hotkey && matchesHotkey(event, hotkey)) matched.push([...list]);
    }
    for (const registrations of matched) {
      for (const { callback, options } of registrations) {
        if (editable && !options.enableOnContentEditable) continue;
        if (options.preventDefault) event.preventDefault();
        callback(event);
      }
    }
  }

  /** The registered texts in map order (for inspection). */
  texts(): string[] {
    return [...this.entries.keys()];
  }
}

export function HotkeysProvider({ children }: { children?: ReactNode }) {
  const [registry] = useState(() => new HotkeyRegistry());
  const [value] = useState<HotkeysContextValue>(() => ({ registerHotkey: registry.register }));

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => registry.dispatch(event);
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [registry]);

  return <HotkeysContext.Provider value={value}>{children}</HotkeysContext.Provider>;
}

export function useHotkeysContext(): HotkeysContextValue {
  const value = useContext(HotkeysContext);
  if (!value) throw new Error('useHotkeysContext must be used within a HotkeysProvider');
  return value;
}

/**
 * Registers `callback` for `keys` while the calling component is mounted.
 * A change of the keys (texts by value, lists by identity), the callback or
 * the options object re-registers it at the end of its combination's list.
 */
export function useHotkey(keys: HotkeyKeys, callback: HotkeyCallback, options?: HotkeyOptions): void {
  const { registerHotkey } = useHotkeysContext();
  useEffect(() => registerHotkey(keys, callback, options), [registerHotkey, keys, callback, options]);
}
