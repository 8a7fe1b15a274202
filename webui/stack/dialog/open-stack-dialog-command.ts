// Opens the stack dialog and fixes its first scope: a column's children, the
// selection, or the column of the selected item.

import { runInAction } from 'mobx';
import { Command } from '../../document/command';
import type { RootStore } from '../../document/root-store';
import type { DocumentRootStore } from '../../document/store';
import type { StackScope } from './choices';

export interface OpenStackDialogParams extends Record<string, unknown> {
  parentId?: string;
  forceSelection?: boolean;
}

const ACCEPTED_CONTEXTS = ['none', 'selection', 'dialog-contextmenu'];

export class OpenStackDialogCommand extends Command<OpenStackDialogParams> {
  override inTransaction = false;

  canExecute(store: DocumentRootStore): boolean {
    return ACCEPTED_CONTEXTS.includes((store as RootStore).ui.context);
  }

  execute(documentStore: DocumentRootStore): void {
    const store = documentStore as RootStore;
    runInAction(() => {
      const ui = store.ui;
      const parentId = this.params?.parentId;
      let ids: string[];
      let scope: StackScope;
      let parentColumnId: string | null = null;
      if (parentId !== undefined && parentId !== null) {
        ids = store.pool.getItemsByParentId(parentId).map((item) => item.id);
        scope = 'column';
        parentColumnId = parentId;
      } else {
        ids = ui.selection.slice();
        if (ids.length > 0) parentColumnId = store.columns.getColumnByChildId(ids[0])?.columnId ?? null;
        if (this.params?.forceSelection || ids.length > 1) {
          scope = 'selection';
        } else {
          scope = 'column';
          ids = store.columns.getColumnItemIds(parentColumnId) ?? ids;
        }
      }
      ui.setStackDialog({ isOpen: true, firstLevelItemIds: ids, stackScope: scope, parentColumnId });
    });
  }
}
