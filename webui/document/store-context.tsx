// The one root store of the page and the ways views reach it.

import { createContext, useContext, type ReactNode } from 'react';
import { RootStore } from './root-store';

/** The interface's store, alive as long as the page. */
export const rootStore = new RootStore();

export const StoreContext = createContext<RootStore>(rootStore);

export function StoreProvider({ children }: { children?: ReactNode }) {
  return <StoreContext.Provider value={rootStore}>{children}</StoreContext.Provider>;
}

export function useStore(): RootStore {
  return useContext(StoreContext);
}
