// The way views reach the root store: the composition root provides it.

import { createContext, useContext } from 'react';
import type { RootStore } from './root-store';

export const StoreContext = createContext<RootStore | null>(null);

/** The store that the nearest provider gives; a view outside every provider is a mistake. */
export function useStore(): RootStore {
  const store = useContext(StoreContext);
  if (!store) throw new Error('A view reads the store outside the store provider');
  return store;
}
