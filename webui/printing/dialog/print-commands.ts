// The two commands of the print dialog: opening it on a column or on the
// selection, and marking the printed tasks finished as one undoable step.

import { runInAction } from 'mobx';
import { Command } from '../../document/command';
import type { RootStore } from '../../document/root-store';
import type { DocumentRootStore } from '../../document/store';
import { openingScope, type ScopeParams } from '../../document/dialog-scope';
import { printDialogOf } from './dialog-part';

export type OpenPrintDialogParams = ScopeParams;

export interface MarkPrintedAsFinishedParams extends Record<string, unknown> {
  itemIds: string[];
}

const OPEN_CONTEXTS = ['none', 'selection', 'dialog-contextmenu'];
const MARK_CONTEXTS = ['dialog-print', 'selection', 'none'];

export class OpenPrintDialogCommand extends Command<OpenPrintDialogParams> {
  override inTransaction = false;

  canExecute(store: DocumentRootStore): boolean {
    return OPEN_CONTEXTS.includes((store as RootStore).ui.context);
  }

  execute(documentStore: DocumentRootStore): void {
    const store = documentStore as RootStore;
    runInAction(() => {
      const { firstLevelItemIds, scope, parentColumnId } = openingScope(store, this.params);
      printDialogOf(store).set({ isOpen: true, firstLevelItemIds, printScope: scope, parentColumnId });
    });
  }
}

export class MarkPrintedAsFinishedCommand extends Command<MarkPrintedAsFinishedParams> {
  canExecute(store: DocumentRootStore): boolean {
    return MARK_CONTEXTS.includes((store as RootStore).ui.context);
  }

  execute(documentStore: DocumentRootStore): void {
    const store = documentStore as RootStore;
    for (const id of this.params?.itemIds ?? []) {
      const item = store.pool.getItemById(id);
      if (item && !item.finished) item.updateFinished(true);
    }
  }
}
