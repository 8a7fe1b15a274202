// The autosave: writes the whole document to its file through the host's
// atomic write.

import { runInAction } from 'mobx';
import { AsyncCommand } from './command';
import { eventBus } from './event-bus';
import type { DocumentRootStore } from './store';
import { tryCatchAsync } from './validation';

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

export class SaveCurrentFileCommand extends AsyncCommand {
  override inTransaction = false;

  canExecute(store: DocumentRootStore): boolean {
    return store.file.currentFile !== null;
  }

  async execute(store: DocumentRootStore): Promise<void> {
    // Path and text are taken now; the write may wait for an earlier one.
    const snapshot = runInAction(() =>
      store.file.currentFile ? { filePath: store.file.currentFile, content: store.pool.poolToJSON() } : null,
    );
    if (!snapshot) {
      console.warn('SaveCurrentFileCommand.execute: No current file set, skipping save.');
      return;
    }
    const { filePath, content } = snapshot;
    const [error] = await tryCatchAsync(() => store.transactions.writeDocument(filePath, content));
    if (error !== null) {
      const text = errorText(error);
      console.error('execute: failed to save file ' + filePath + ': ' + text);
      eventBus.emit('saveFailed', { filePath, error: text });
      throw error;
    }
    runInAction(() => {
      if (store.file.currentFile === filePath) store.file.lastUpdateDate = new Date();
    });
  }
}
