// The one root store of the page and the ways views reach it, plus the hook
// that joins a keyboard trigger to the hotkey engine: the trigger's callback
// runs only when the trigger accepts the interface context of that moment.

import { runInAction } from 'mobx';
import { createContext, useContext, useEffect, useRef, type ReactNode } from 'react';
import { useHotkey, type HotkeyKeys, type HotkeyOptions } from '../view/hotkeys';
import { RootStore } from './root-store';
import type { Trigger } from './trigger';

/** The interface's store, alive as long as the page. */
export const rootStore = new RootStore();

export const StoreContext = createContext<RootStore>(rootStore);

export function StoreProvider({ children }: { children?: ReactNode }) {
  return <StoreContext.Provider value={rootStore}>{children}</StoreContext.Provider>;
}

export function useStore(): RootStore {
  return useContext(StoreContext);
}

/**
 * Binds one keyboard trigger for the lifetime of the calling component. The
 * context is tested when the key is pressed; the newest callback runs.
 */
export function useTriggerHotkey(
  trigger: Trigger,
  keys: HotkeyKeys,
  callback: () => void,
  options?: HotkeyOptions,
): void {
  const store = useStore();
  const latest = useRef(callback);
  useEffect(() => {
    latest.current = callback;
  }, [callback]);
  const handler = () => {
    const accepted = runInAction(() => trigger.context.includes(store.ui.context));
    if (accepted) latest.current();
  };
  useHotkey(keys, handler, options);
}
