// Joins the key bindings of the command registry to the hotkey engine for as
// long as the calling component (the main layout) is mounted. A press that a
// binding's contexts accept runs that binding's entry once: its command goes
// to the executor (or, for an entry without one, it performs). One press runs
// one binding at most, even when a binding's action moves the context into
// that of another binding of the same key.

import { runInAction } from 'mobx';
import { useCallback } from 'react';
import { applies, commandRegistry, run, type KeyBinding } from '../../document/command-registry';
import type { RootStore } from '../../document/root-store';
import { useStore } from '../../document/store-context';
import { getPlatformKeys, useHotkey, type HotkeyOptions } from '../hotkeys';

/** The presses a binding has already taken. */
const taken = new WeakSet<object>();

// Shared option records, so that a registration keeps the same options object.
const OPTIONS: Readonly<Record<string, HotkeyOptions | undefined>> = Object.freeze({
  'false false': undefined,
  'true false': Object.freeze({ preventDefault: true }),
  'false true': Object.freeze({ enableOnContentEditable: true }),
  'true true': Object.freeze({ preventDefault: true, enableOnContentEditable: true }),
});

export function bindingOptions(binding: KeyBinding): HotkeyOptions | undefined {
  return OPTIONS[`${binding.preventDefault} ${binding.editable}`];
}

/**
 * A press of the binding: when the press is not yet taken and the binding's
 * contexts hold the interface context of that moment, the entry runs with the
 * row as its trigger and its own copy of the params.
 */
export function pressBinding(store: RootStore, binding: KeyBinding, press: object): void {
  if (taken.has(press)) return;
  if (!runInAction(() => applies(binding.trigger.context, store.ui.context))) return;
  taken.add(press);
  if (binding.scrollsItself && press instanceof Event) press.preventDefault();
  const params = binding.params === undefined ? undefined : { ...binding.params };
  runInAction(() => run(store, binding.entry, binding.trigger, params));
}

function useBinding(store: RootStore, binding: KeyBinding): void {
  const onPress = useCallback((event?: KeyboardEvent) => pressBinding(store, binding, event ?? {}), [store, binding]);
  useHotkey(getPlatformKeys(binding.trigger), onPress, bindingOptions(binding));
}

export function useKeyboardBindings(): void {
  const store = useStore();
  // The registry is fixed, so every render makes the same calls in the same order.
  for (const binding of commandRegistry().bindings) {
    // eslint-disable-next-line react-hooks/rules-of-hooks
    useBinding(store, binding);
  }
}
