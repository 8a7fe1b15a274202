// The interface's one store, alive as long as the page: the document core's
// store with the features' parts.

import type { ReactNode } from 'react';
import { RootStore } from '../document/root-store';
import { StoreContext } from '../document/store-context';
import { StackStore } from '../stack/store/stack-store';

/** A root store class with the features' parts added, created after the core's. */
export function withFeatures<Base extends new (...args: any[]) => RootStore>(Core: Base) {
  return class extends Core {
    // Reads the stack mode, so it comes after the settings.
    readonly stack = new StackStore(this);
  };
}

export class AppStore extends withFeatures(RootStore) {}

export const rootStore = new AppStore();

export function StoreProvider({ children }: { children?: ReactNode }) {
  return <StoreContext.Provider value={rootStore}>{children}</StoreContext.Provider>;
}
