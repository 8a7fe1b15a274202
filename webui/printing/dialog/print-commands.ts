// The two commands of the print dialog: opening it on a column or on the
// selection, and marking the printed tasks finished as one undoable step.

import { runInAction } from 'mobx';
import { Command } from '../../document/command';
import type { RootStore } from '../../document/root-store';
import type { DocumentRootStore } from '../../document/store';
import type { DialogScope } from '../../document/ui-store';

export interface OpenPrintDialogParams extends Record<string, unknown> {
  /** A column id whose children are printed. */
  parentId?: string;
  forceSelection?: boolean;
}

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
      const ui = store.ui;
      const parentId = this.params?.parentId;
      let ids: string[];
      let scope: DialogScope;
      let parentColumnId: string | null = null;
      if (typeof parentId === 'string') {
        ids = store.pool.getItemsByParentId(parentId).map((item) => item.id);
        scope = 'column';
        parentColumnId = parentId;
      } else {
        ids = ui.selection.slice();
        if (ids.length > 0) parentColumnId = store.columns.getColumnByChildId(ids[0])?.columnId ?? null;
        if (this.params?.forceSelection === true || ids.length > 1) {
          scope = 'selection';
        } else {
          scope = 'column';
          ids = store.columns.getColumnItemIds(parentColumnId) ?? ids;
        }
      }
      ui.setPrintDialog({ isOpen: true, firstLevelItemIds: ids, printScope: scope, parentColumnId });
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
