// Undo and redo. The item editor first saves what is typed (a step of its
// own), then the history reverts or re-applies the newest step
// and puts the interface back as it was.

import { eventBus } from '../../event-bus';
import type { RootStore } from '../../root-store';
import { InterfaceCommand } from '../shared';

export class UndoCommand extends InterfaceCommand {
  canExecute(store: RootStore): boolean {
    return store.history.canUndo;
  }

  execute(store: RootStore): void {
    eventBus.emit('saveBeforeUndoRedo', { itemId: store.ui.editingItemId });
    store.history.undo();
  }
}

export class RedoCommand extends InterfaceCommand {
  canExecute(store: RootStore): boolean {
    return store.history.canRedo;
  }

  execute(store: RootStore): void {
    eventBus.emit('saveBeforeUndoRedo', { itemId: store.ui.editingItemId });
    store.history.redo();
  }
}
