// Which document is open, and the four commands that change it or the list
// of recent files: New, Open, Close and Clear Recent Files.
//
// New and Open leave the open document alone until the new one is certain:
// the path has been chosen, the new file written or the chosen file read and
// checked, and the open document's pending changes written. Only then is the
// open document replaced, in one step. A cancelled dialog changes nothing; a
// file that cannot be written, read or understood is named to the user with
// the reason, and the open document stays open.

import { action, makeObservable, observable, runInAction } from 'mobx';
import { dialog, fs, type DialogFilter } from '../host/commands';
import { AsyncCommand, Command } from './command';
import type { UIContext } from './contexts';
import { DocumentFormatError } from './document-file';
import { subscribeEvent } from './event-bus';
import type { PreparedDocument } from './pool';
import type { RootStore } from './root-store';
import { errorText } from './save-file-command';
import { clearPool } from './trigger';
import { tryCatch } from './validation';

/** The one filter of the open and save dialogs. */
export const DOCUMENT_FILTERS: DialogFilter[] = [{ name: 'Vellanes files', extensions: ['vel'] }];

/** The text of an empty document. */
export const EMPTY_DOCUMENT = '[]';

const FILE_COMMAND_CONTEXTS: readonly UIContext[] = ['none', 'selection', 'nofile'];

export class FileStore {
  readonly store: RootStore;
  /** Path of the open document; null when none is open (the context is then "nofile"). */
  currentFile: string | null = null;
  /** When the autosave last wrote the open document; null after every change of document. */
  lastUpdateDate: Date | null = null;

  constructor(store: RootStore) {
    this.store = store;
    makeObservable(this, {
      currentFile: observable,
      lastUpdateDate: observable,
      setCurrentFile: action,
    });
  }

  setCurrentFile(path: string | null): void {
    this.currentFile = path;
    this.lastUpdateDate = null;
  }
}

// ---------------------------------------------------------------- helpers

/** The text of a document file as the file service hands it over: UTF-8, without a byte-order mark. */
export function decodeDocumentText(raw: unknown): string {
  let text: string;
  if (typeof raw === 'string') text = raw;
  else if (raw instanceof Uint8Array || raw instanceof ArrayBuffer) text = new TextDecoder('utf-8').decode(raw);
  else if (Array.isArray(raw)) text = new TextDecoder('utf-8').decode(Uint8Array.from(raw as number[]));
  else throw new Error('the file service answered no text');
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

/** A file command that could not finish; the user has been told why. */
export class FileCommandError extends Error {
  constructor(
    readonly title: string,
    message: string,
  ) {
    super(message);
    this.name = 'FileCommandError';
  }
}

/** Shows the reason in the host's message box (outside the shell, only the console has it). */
function tellUser(title: string, message: string): void {
  console.error(`❌ ${title}: ${message}`);
  try {
    dialog.message(message, { title, kind: 'error' }).catch((error: unknown) => {
      console.error('The message could not be shown:', error);
    });
  } catch (error) {
    console.error('The message could not be shown:', error);
  }
}

function fail(title: string, message: string): never {
  tellUser(title, message);
  throw new FileCommandError(title, message);
}

/**
 * Writes the open document's pending changes before it is replaced. When they
 * cannot be written the document stays open (its changes exist only in
 * memory) and the user is told.
 */
async function savePendingChanges(store: RootStore): Promise<void> {
  let reason: string | null = null;
  const off = subscribeEvent('saveFailed', ({ error }) => {
    reason = error;
  });
  let saved: boolean;
  try {
    saved = await store.transactions.flushPendingSave();
  } finally {
    off();
  }
  if (saved) return;
  const current = runInAction(() => store.file.currentFile) ?? '';
  fail(
    'Unsaved changes',
    `The changes to "${current}" could not be saved${reason ? ` (${reason})` : ''}, so it stays open.`,
  );
}

function allowsFileCommand(store: RootStore): boolean {
  return FILE_COMMAND_CONTEXTS.includes(store.ui.context);
}

/** The path a dialog answered; null when the user cancelled. */
export function chosenPath(answer: string | string[] | null | undefined): string | null {
  const path = Array.isArray(answer) ? answer[0] : answer;
  return typeof path === 'string' && path !== '' ? path : null;
}

function addRecentFile(store: RootStore, path: string): void {
  const [error] = tryCatch(() => store.configuration.addRecentFile(path));
  if (error !== null) console.error('The recent files could not be updated:', error);
}

/**
 * Replaces the open document inside one "file" transaction: the interface
 * state, the cached columns, the pool and the history are emptied, then
 * `fill` puts the new document in place. The transaction writes a pending
 * change of the old document before anything changes.
 */
function replaceOpenDocument(store: RootStore, fill: () => void): void {
  const { ui, columns, file, pool, transactions } = store;
  transactions.transaction(
    () => {
      ui.selection.clear();
      ui.path.clear();
      columns.clearCache();
      file.setCurrentFile(null);
      pool.clear();
      fill();
      ui.adjustColumnOffset();
      transactions.clearHistory();
    },
    clearPool,
    'file',
  );
}

// ---------------------------------------------------------------- commands

/** Creates an empty document file at a path the user chooses and opens it. */
export class NewFileCommand extends AsyncCommand {
  override inTransaction = false;

  canExecute(store: RootStore): boolean {
    return allowsFileCommand(store);
  }

  async execute(store: RootStore): Promise<void> {
    // The save dialog asks before it hands out the path of an existing file.
    const path = chosenPath(await dialog.save({ filters: DOCUMENT_FILTERS }));
    if (path === null) return;
    await savePendingChanges(store);
    try {
      await fs.writeTextFile(path, EMPTY_DOCUMENT);
    } catch (error) {
      fail('Cannot create the document', `Cannot create the document "${path}": ${errorText(error)}`);
    }
    replaceOpenDocument(store, () => {
      store.file.setCurrentFile(path);
      addRecentFile(store, path);
    });
  }
}

export interface OpenFileParams extends Record<string, unknown> {
  /** The document to open; absent or empty asks the user. */
  path?: string;
}

/** Loads a document file and opens its first top-level item. */
export class OpenFileCommand extends AsyncCommand<OpenFileParams> {
  override inTransaction = false;

  canExecute(store: RootStore): boolean {
    return allowsFileCommand(store);
  }

  async execute(store: RootStore): Promise<void> {
    const given = this.params?.path;
    const path =
      typeof given === 'string' && given !== ''
        ? given
        : chosenPath(await dialog.open({ multiple: false, directory: false, filters: DOCUMENT_FILTERS }));
    if (path === null) return;

    // Written before the read, so that reopening the open document reads its latest state.
    await savePendingChanges(store);
    let raw: unknown;
    try {
      raw = await fs.readTextFile(path);
    } catch (error) {
      fail('Cannot open the document', `Cannot open the document "${path}": ${errorText(error)}`);
    }
    let prepared!: PreparedDocument;
    const [refused] = tryCatch(() => {
      prepared = store.pool.prepareDocument(decodeDocumentText(raw), path);
    });
    if (refused !== null) {
      const message =
        refused instanceof DocumentFormatError
          ? refused.message
          : `Cannot open the document "${path}": ${errorText(refused)}`;
      fail('Cannot open the document', message);
    }

    replaceOpenDocument(store, () => {
      store.pool.loadDocument(prepared);
      store.file.setCurrentFile(path);
      addRecentFile(store, path);
      const first = store.columns.rootColumn.getFirstItem();
      if (first) {
        store.ui.selectedItem(first.item.id);
        store.ui.openFolder(first.item.id);
      }
    });
  }
}

/** Closes the open document; the files dialog shows again. */
export class CloseCurrentFileCommand extends Command {
  override inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.file.currentFile !== null;
  }

  execute(store: RootStore): void {
    const { columns, file, pool, transactions } = store;
    transactions.transaction(
      () => {
        columns.clearCache();
        file.setCurrentFile(null);
        pool.clear();
        transactions.clearHistory();
      },
      clearPool,
      'file',
    );
  }
}

/** Empties the list of recent files. */
export class ClearRecentFilesCommand extends Command {
  override inTransaction = false;

  canExecute(): boolean {
    return true;
  }

  getDescription(): string {
    return 'Clear all recent files from the list';
  }

  execute(store: RootStore): void {
    const recent = store.configuration.get('recentFiles');
    if (Array.isArray(recent) && recent.length > 0) store.configuration.clearRecentFiles();
  }
}
