// The user's answers when the open document and its file part ways: another
// program changed or removed the file (reload it, keep mine as a copy, or
// write mine over it), or the window is closed with changes that cannot be
// written (save them elsewhere, discard them, or stay).

import { runInAction } from 'mobx';
import { dialog, fs, processControl } from '../host/commands';
import { AsyncCommand, Command } from './command';
import { addRecentFile, chosenPath, DOCUMENT_FILTERS, readDocumentFile, showReadDocument } from './file-store';
import type { RootStore } from './root-store';
import type { Trigger } from './trigger';
import { errorText, tryCatchAsync } from './validation';

/** A button of the questions about the file on disk. */
export const AnswerFileQuestion: Trigger = {
  name: 'AnswerFileQuestion',
  type: 'Mouse',
  mouseButton: 'left',
  context: ['dialog-confirm'],
  description: 'Answer the question about the document on disk',
  showInContextualHelp: false,
  showInDocumentation: false,
  category: 'file_management',
};

function fileName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

function tellUser(title: string, message: string): void {
  console.error(`❌ ${title}: ${message}`);
  dialog.message(message, { title, kind: 'error' }).catch((error: unknown) => {
    console.error('The message could not be shown:', error);
  });
}

/**
 * Writes the open document as it is now to `path` (over whatever is there)
 * and makes that file the open document. Gives false, having told the user
 * why, when it cannot be written.
 */
async function writeOpenDocumentTo(store: RootStore, path: string): Promise<boolean> {
  const { content, mark } = runInAction(() => ({
    content: store.pool.poolToJSON(),
    mark: store.autosave.changeMark,
  }));
  const [error, outcome] = await tryCatchAsync(() => store.autosave.writeDocument(path, content, ''));
  if (error !== null) {
    tellUser('Cannot save the document', `Cannot save the document as "${path}": ${errorText(error)}`);
    return false;
  }
  runInAction(() => {
    store.file.setOpenDocument(path, path, outcome?.version ?? null);
    store.autosave.markSaved(mark);
    addRecentFile(store, path);
  });
  return true;
}

/** A name beside `path` that no file has yet: "list (copy).vel", "list (copy 2).vel", ... */
export async function freeCopyPath(path: string): Promise<string> {
  const slash = path.lastIndexOf('/');
  const folder = path.slice(0, slash + 1);
  const name = path.slice(slash + 1);
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const extension = dot > 0 ? name.slice(dot) : '';
  for (let n = 1; ; n++) {
    const candidate = `${folder}${stem} (copy${n > 1 ? ' ' + n : ''})${extension}`;
    if (!(await fs.exists(candidate))) return candidate;
  }
}

abstract class ConflictAnswer extends AsyncCommand {
  override inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.file.conflict !== null && !store.file.closeQuestion;
  }
}

/** Drops the changes made here and opens the file as the other program left it. */
export class ReloadFromDiskCommand extends ConflictAnswer {
  override canExecute(store: RootStore): boolean {
    return super.canExecute(store) && store.file.conflict?.kind === 'changed';
  }

  async execute(store: RootStore): Promise<void> {
    const path = runInAction(() => store.file.currentFile!);
    const [error, read] = await tryCatchAsync(() => readDocumentFile(store, path));
    // The reason has been shown; the question stays.
    if (error !== null) return;
    store.autosave.discardUnsavedChanges();
    showReadDocument(store, path, read!);
  }
}

/** Saves the document as it is here beside the file, as a new file that stays open. */
export class KeepMineAsCopyCommand extends ConflictAnswer {
  async execute(store: RootStore): Promise<void> {
    const target = runInAction(() => store.file.target ?? store.file.currentFile!);
    const copy = await freeCopyPath(target);
    if (!(await writeOpenDocumentTo(store, copy))) return;
    runInAction(() =>
      store.file.setNotice({
        title: 'Your version is a copy now',
        description: `It was saved as "${fileName(copy)}" and stays open; "${fileName(target)}" keeps the other program's version.`,
      }),
    );
  }
}

/** Writes the document as it is here over the other program's version (or where the file was). */
export class OverwriteOnDiskCommand extends ConflictAnswer {
  async execute(store: RootStore): Promise<void> {
    const { target, expected, content, mark } = runInAction(() => ({
      target: store.file.target ?? store.file.currentFile!,
      expected: store.file.conflict?.version ?? '',
      content: store.pool.poolToJSON(),
      mark: store.autosave.changeMark,
    }));
    const [error, outcome] = await tryCatchAsync(() => store.autosave.writeDocument(target, content, expected));
    if (error !== null) {
      tellUser('Cannot save the document', `Cannot save the document "${target}": ${errorText(error)}`);
      return;
    }
    runInAction(() => {
      if (outcome && !outcome.written) {
        // Changed once more meanwhile: the question stays, about that version.
        store.file.recordConflict({ kind: outcome.conflict, version: outcome.version });
        return;
      }
      store.file.recordWrite(outcome?.version ?? null);
      store.file.recordConflict(null);
      store.autosave.markSaved(mark);
    });
  }
}

abstract class CloseAnswer extends AsyncCommand {
  override inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.file.closeQuestion;
  }
}

/** Asks for another file, writes the changes there and ends the program. */
export class SaveElsewhereAndQuitCommand extends CloseAnswer {
  async execute(store: RootStore): Promise<void> {
    const path = chosenPath(await dialog.save({ filters: DOCUMENT_FILTERS }));
    if (path === null) return;
    if (!(await writeOpenDocumentTo(store, path))) return;
    await processControl.exit(0);
  }
}

/** Ends the program; the changes that could not be written are lost. */
export class DiscardChangesAndQuitCommand extends CloseAnswer {
  async execute(store: RootStore): Promise<void> {
    store.autosave.discardUnsavedChanges();
    await processControl.exit(0);
  }
}

/** The window stays open, with the changes in it. */
export class KeepWindowOpenCommand extends Command {
  override inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.file.closeQuestion;
  }

  execute(store: RootStore): void {
    store.file.setCloseQuestion(false);
  }
}

