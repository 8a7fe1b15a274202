// Captures and restores the interface state around a transaction: selection,
// opened path, column offset, edited item and caret.

import { runInAction } from 'mobx';
import { eventBus } from './event-bus';
import type { DocumentRootStore } from './store';

export interface UIStateSnapshot {
  selection: string[];
  path: string[];
  editingItemId: string | null;
  caretPosition: number | null;
}

function nextFrame(callback: () => void): void {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => callback());
  else setTimeout(callback, 16);
}

export class StateManager {
  constructor(private readonly store: DocumentRootStore) {}

  captureSync(): UIStateSnapshot {
    return runInAction(() => {
      const ui = this.store.ui;
      const editingItemId = ui.editingItemId;
      let caretPosition: number | null = null;
      if (editingItemId) {
        eventBus.emit('getCaretPosition', {
          itemId: editingItemId,
          callback: (position) => {
            caretPosition = position;
          },
        });
      }
      return { selection: [...ui.selection], path: [...ui.path], editingItemId, caretPosition };
    });
  }

  captureAsync(): Promise<UIStateSnapshot> {
    return new Promise((resolve) => setTimeout(() => resolve(this.captureSync()), 0));
  }

  restore(snapshot: UIStateSnapshot): void {
    runInAction(() => {
      const ui = this.store.ui;
      ui.path.splice(0, ui.path.length, ...snapshot.path);
      ui.selection.splice(0, ui.selection.length, ...snapshot.selection);
      const opened = snapshot.path.length;
      const total = ui.totalColumns;
      const max = ui.maxDisplayedColumns;
      ui.columnOffset =
        total > max ? Math.min(total - max, Math.max(0, opened - Math.floor(max / 2))) : 0;
    });
    setTimeout(() => this.restoreEditingState(snapshot.editingItemId, snapshot.caretPosition), 0);
  }

  restoreEditingState(itemId: string | null, caretPosition: number | null): void {
    const reopened = runInAction(() => {
      const ui = this.store.ui;
      if (!itemId || !this.store.pool.getItemById(itemId)) {
        ui.setEditingItemId(null);
        return false;
      }
      ui.openFolder(itemId);
      ui.selectedItem(itemId);
      ui.setEditingItemId(itemId);
      return true;
    });
    if (!reopened || !itemId) return;
    nextFrame(() => {
      eventBus.emit('startEditing', { itemId, trigger: 'UNDO_REDO' });
      if (caretPosition !== null) {
        nextFrame(() => eventBus.emit('setCaretPosition', { itemId, position: caretPosition }));
      }
    });
  }
}
