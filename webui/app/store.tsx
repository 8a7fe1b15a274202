// The interface's one store, alive as long as the page: the document core's
// store with the features' parts.

import type { ReactNode } from 'react';
import { RootStore } from '../document/root-store';
import { StoreContext } from '../document/store-context';
import { moveMenuOf, searchDialogOf } from '../pickers/dialog-parts';
import { printDialogOf } from '../printing/dialog/dialog-part';
import { stackDialogOf } from '../stack/dialog/dialog-part';
import { StackStore } from '../stack/store/stack-store';
import { templateDialogOf } from '../templates/dialog-part';
import { trashMenuOf } from '../trash/dialog-part';

/** A root store class with the features' parts added, created after the core's. */
export function withFeatures<Base extends new (...args: any[]) => RootStore>(Core: Base) {
  return class extends Core {
    // Reads the stack mode, so it comes after the settings.
    readonly stack = new StackStore(this);
    // The features' dialogs, each registering its modal context as it is made.
    readonly printDialog = printDialogOf(this);
    readonly stackDialog = stackDialogOf(this);
    readonly moveMenu = moveMenuOf(this);
    readonly trashMenu = trashMenuOf(this);
    readonly searchDialog = searchDialogOf(this);
    readonly templateDialog = templateDialogOf(this);
  };
}

export class AppStore extends withFeatures(RootStore) {}

export const rootStore = new AppStore();

export function StoreProvider({ children }: { children?: ReactNode }) {
  return <StoreContext.Provider value={rootStore}>{children}</StoreContext.Provider>;
}
