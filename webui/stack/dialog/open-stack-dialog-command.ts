// Opens the stack dialog and fixes its first scope: a column's children, the
// selection, or the column of the selected item.

import { runInAction } from 'mobx';
import { Command } from '../../document/command';
import type { RootStore } from '../../document/root-store';
import type { DocumentRootStore } from '../../document/store';
import { openingScope, type ScopeParams } from '../../document/dialog-scope';
import { stackDialogOf } from './dialog-part';

export type OpenStackDialogParams = ScopeParams;

const ACCEPTED_CONTEXTS = ['none', 'selection', 'dialog-contextmenu'];

export class OpenStackDialogCommand extends Command<OpenStackDialogParams> {
  override inTransaction = false;

  canExecute(store: DocumentRootStore): boolean {
    return ACCEPTED_CONTEXTS.includes((store as RootStore).ui.context);
  }

  execute(documentStore: DocumentRootStore): void {
    const store = documentStore as RootStore;
    runInAction(() => {
      const { firstLevelItemIds, scope, parentColumnId } = openingScope(store, this.params);
      stackDialogOf(store).set({ isOpen: true, firstLevelItemIds, stackScope: scope, parentColumnId });
    });
  }
}
