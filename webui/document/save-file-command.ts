// The autosave: writes the whole document to its file through the host's
// atomic write, over the version that was last read or written there. The
// file store hears how it went (new version, failure, another program's
// change); while such a change waits for the user's answer, nothing is written.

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
    const snapshot = runInAction(() => {
      const { currentFile, target, conflict } = store.file;
      if (!currentFile) return null;
      return { filePath: target ?? currentFile, content: conflict ? '' : store.pool.poolToJSON(), waiting: conflict !== null };
    });
    if (!snapshot) {
      console.warn('SaveCurrentFileCommand.execute: No current file set, skipping save.');
      return;
    }
    const { filePath, content, waiting } = snapshot;
    if (waiting) {
      // Another program changed the file: nothing is written until the user has answered.
      const text = 'it was changed by another program, and your changes wait for your answer';
      console.warn('SaveCurrentFileCommand.execute: ' + filePath + ': ' + text);
      eventBus.emit('saveFailed', { filePath, error: text });
      throw new Error(text);
    }
    const [error] = await tryCatchAsync(() => store.transactions.writeDocument(filePath, content));
    if (error !== null) {
      const text = errorText(error);
      console.error('execute: failed to save file ' + filePath + ': ' + text);
      eventBus.emit('saveFailed', { filePath, error: text });
      throw error;
    }
  }
}
