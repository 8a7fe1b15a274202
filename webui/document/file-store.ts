// Which document is open, where it is written and how it stands on disk, and
// the four commands that change it or the list of recent files: New, Open,
// Close and Clear Recent Files.
//
// New and Open leave the open document alone until the new one is certain:
// the path has been chosen, the new file written or the chosen file read and
// checked, and the open document's pending changes written. Only then is the
// open document replaced, in one step. A cancelled dialog changes nothing; a
// file that cannot be written, read or understood is named to the user with
// the reason, and the open document stays open.

import { action, computed, makeObservable, observable, observableRef, runInAction } from 'mobx';
import { dialog, fs, native, type DialogFilter, type DocumentRead } from '../host/commands';
import { isInHost } from '../host/host';
import { AsyncCommand, Command } from './command';
import type { UIContext } from './contexts';
import { asBytes, decodeDocumentBytes, DocumentFormatError, parseDocumentElements } from './document-file';
import { subscribeEvent } from './event-bus';
import type { PreparedDocument } from './pool';
import type { RootStore } from './root-store';
import type { DiskConflict, DocumentFileState } from './store';
import { readRecordBatches } from './record-batches';
import { clearPool } from './trigger';
import { errorText, tryCatch, tryCatchAsync } from './validation';

/** The one filter of the open and save dialogs. */
export const DOCUMENT_FILTERS: DialogFilter[] = [{ name: 'Vellanes files', extensions: ['vel'] }];

/** The text of an empty document. */
export const EMPTY_DOCUMENT = '[]';

const FILE_COMMAND_CONTEXTS: readonly UIContext[] = ['none', 'selection', 'nofile'];

/** A document file at least this large opens in steps, with its progress shown. */
export const LARGE_DOCUMENT_BYTES = 4 * 1024 * 1024;

/** How far the opening of a document has come. */
export interface OpeningProgress {
  path: string;
  /** The host reads the file; the text is parsed; its items are built. */
  phase: 'reading' | 'parsing' | 'building';
  /** Items built so far, and of how many (building only). */
  done: number;
  total: number;
}

/** A short message for the user about the open document. */
export interface FileNotice {
  title: string;
  description: string;
}

export class FileStore implements DocumentFileState {
  readonly store: RootStore;
  /** Path of the open document; null when none is open (the context is then "nofile"). */
  currentFile: string | null = null;
  /** When the autosave last wrote the open document; null after every change of document. */
  lastUpdateDate: Date | null = null;
  target: string | null = null;
  diskVersion: string | null = null;
  conflict: DiskConflict | null = null;
  saveProblem: string | null = null;
  /** True while the window waits for the user's answer about unsaved changes before it closes. */
  closeQuestion = false;
  /** True while the window waits for an answer about the file on disk (a modal question). */
  get asksUser(): boolean {
    return this.conflict !== null || this.closeQuestion;
  }

  /** The document being opened; null when none is. */
  opening: OpeningProgress | null = null;
  notice: FileNotice | null = null;

  constructor(store: RootStore) {
    this.store = store;
    makeObservable(this, {
      currentFile: observable,
      lastUpdateDate: observable,
      target: observable,
      diskVersion: observable,
      conflict: observableRef,
      saveProblem: observable,
      closeQuestion: observable,
      opening: observableRef,
      notice: observableRef,
      asksUser: computed,
      setCurrentFile: action,
      setOpenDocument: action,
      recordWrite: action,
      recordSaveProblem: action,
      recordConflict: action,
      setCloseQuestion: action,
      setOpening: action,
      setNotice: action,
    });
    if (isInHost() && typeof window !== 'undefined') {
      // The shell awaits this when the window is closed: false keeps it open.
      (window as Window & { __VELLANES_BEFORE_CLOSE__?: () => Promise<boolean> }).__VELLANES_BEFORE_CLOSE__ = () =>
        this.beforeClose();
    }
  }

  /** Opens `path` as the document, written where it is (or closes it, with null). */
  setCurrentFile(path: string | null): void {
    this.setOpenDocument(path, path, null);
  }

  /** The open document: its path as opened, the file it is written to and that file's version. */
  setOpenDocument(path: string | null, target: string | null, version: string | null): void {
    this.currentFile = path;
    this.target = path === null ? null : target;
    this.diskVersion = path === null ? null : version;
    this.lastUpdateDate = null;
    this.conflict = null;
    this.saveProblem = null;
    this.closeQuestion = false;
  }

  recordWrite(version: string | null): void {
    if (version !== null) this.diskVersion = version;
    this.saveProblem = null;
    this.lastUpdateDate = new Date();
  }

  recordSaveProblem(reason: string): void {
    this.saveProblem = reason;
  }

  recordConflict(conflict: DiskConflict | null): void {
    this.conflict = conflict;
  }

  setCloseQuestion(open: boolean): void {
    this.closeQuestion = open;
  }

  setOpening(progress: OpeningProgress | null): void {
    this.opening = progress;
  }

  setNotice(notice: FileNotice | null): void {
    this.notice = notice;
  }

  /**
   * Before the window closes: writes what waits for the autosave. When the
   * changes cannot be written, asks the user what to do with them and gives
   * false (the window stays); else true.
   */
  async beforeClose(): Promise<boolean> {
    const saved = await this.store.autosave.flushPendingSave();
    if (saved || runInAction(() => this.currentFile === null)) return true;
    this.setCloseQuestion(true);
    return false;
  }
}

// ---------------------------------------------------------------- helpers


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

export function fail(title: string, message: string): never {
  tellUser(title, message);
  throw new FileCommandError(title, message);
}

/**
 * Writes the open document's pending changes before it is replaced. When they
 * cannot be written the document stays open (its changes exist only in
 * memory) and the user is told.
 */
export async function savePendingChanges(store: RootStore): Promise<void> {
  let reason: string | null = null;
  const off = subscribeEvent('saveFailed', ({ error }) => {
    reason = error;
  });
  let saved: boolean;
  try {
    saved = await store.autosave.flushPendingSave();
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

export function addRecentFile(store: RootStore, path: string): void {
  const [error] = tryCatch(() => store.configuration.addRecentFile(path));
  if (error !== null) console.error('The recent files could not be updated:', error);
}

/**
 * Replaces the open document inside one "file" transaction: the interface
 * state, the cached columns, the pool and the history are emptied, then
 * `fill` puts the new document in place. The transaction writes a pending
 * change of the old document before anything changes.
 */
export function replaceOpenDocument(store: RootStore, fill: () => void): void {
  const { ui, columns, file, pool, transactions, history } = store;
  transactions.transaction(
    () => {
      ui.selection.clear();
      ui.path.clear();
      columns.clearCache();
      file.setCurrentFile(null);
      pool.clear();
      fill();
      ui.adjustColumnOffset();
      history.clear();
    },
    clearPool,
    'file',
  );
}

/** A document file read and checked, not yet in the pool. */
export interface ReadDocument {
  prepared: PreparedDocument;
  target: string;
  version: string;
}

// Lets the page draw before the next piece of work.
function nextPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(resolve, 0));
    else setTimeout(resolve, 0);
  });
}

/** How long a text arriving is read and parsed before the page may draw. */
const READING_PAUSE_MS = 100;

// The bytes of a text as they arrive, with a pause for the page to draw after
// each READING_PAUSE_MS of reading them: bytes that have already come are
// handed on at once, and reading a large text would otherwise keep the page
// from showing the opening's progress at all.
async function* withPauses(chunks: AsyncIterable<Uint8Array>): AsyncGenerator<Uint8Array> {
  let since = performance.now();
  for await (const chunk of chunks) {
    yield chunk;
    if (performance.now() - since >= READING_PAUSE_MS) {
      await nextPaint();
      since = performance.now();
    }
  }
}

/**
 * Parses a document text (given by `readText`) and builds its items, leaving
 * the open document as it is. A `large` one is built in steps while
 * `file.opening` shows how far it has come; the caller clears the progress.
 */
export function prepareDocumentText(
  store: RootStore,
  path: string,
  large: boolean,
  readText: () => string,
): Promise<PreparedDocument> {
  return prepareDocumentElements(store, path, large, () => parseDocumentElements(readText(), path));
}

/**
 * The same for the elements of a document text that are at hand already
 * (a template's records): nothing is parsed.
 */
export async function prepareDocumentElements(
  store: RootStore,
  path: string,
  large: boolean,
  readElements: () => unknown[],
): Promise<PreparedDocument> {
  if (!large) return store.pool.prepareElements(readElements(), path);
  store.file.setOpening({ path, phase: 'parsing', done: 0, total: 0 });
  await nextPaint();
  const elements = readElements();
  return store.pool.prepareDocumentInSteps(elements, path, async (done, total) => {
    store.file.setOpening({ path, phase: 'building', done, total });
    await nextPaint();
  });
}

/**
 * Reads the document file at `path` and builds its items, leaving the open
 * document as it is. A large file is built in steps while `file.opening`
 * shows how far it has come. A file that cannot be read or is no document is
 * named to the user with the reason (`FileCommandError`).
 */
export async function readDocumentFile(store: RootStore, path: string): Promise<ReadDocument> {
  const title = 'Cannot open the document';
  const setPhase = (phase: OpeningProgress['phase'], done = 0, total = 0) =>
    store.file.setOpening({ path, phase, done, total });
  setPhase('reading');
  const refuse = (error: unknown): never =>
    fail(title, error instanceof DocumentFormatError ? error.message : `Cannot open the document "${path}": ${errorText(error)}`);
  try {
    let answer: DocumentRead;
    try {
      // The bytes as they arrive, parsed in batches of whole records: the
      // whole text is never held at once. A text that is not plainly a list
      // of records is read again whole, for the exact problem.
      const arriving = await native.readDocumentAsItComes(path);
      if (typeof arriving.content === 'string') answer = { ...arriving, content: arriving.content };
      else {
        const read = await readRecordBatches(withPauses(arriving.content));
        if (read !== null) {
          const { elements, size } = read;
          const [refused, prepared] = await tryCatchAsync(() =>
            prepareDocumentElements(store, path, size >= LARGE_DOCUMENT_BYTES, () => elements),
          );
          if (refused !== null) refuse(refused);
          return { prepared: prepared!, target: arriving.target, version: arriving.version };
        }
        answer = await native.readDocument(path);
      }
    } catch (error) {
      if (error instanceof FileCommandError) throw error;
      fail(title, `Cannot open the document "${path}": ${errorText(error)}`);
    }
    // Held only until it is decoded: a large text is garbage from then on.
    let content: unknown = answer.content;
    const large = (typeof content === 'string' ? content.length : (asBytes(content)?.byteLength ?? 0)) >= LARGE_DOCUMENT_BYTES;
    let prepared!: PreparedDocument;
    const [refused] = await tryCatchAsync(async () => {
      prepared = await prepareDocumentText(store, path, large, () => {
        const text = decodeDocumentBytes(content, path);
        (answer as { content: unknown }).content = content = null; // the text is parsed from here on
        return text;
      });
    });
    if (refused !== null) refuse(refused);
    return { prepared, target: answer.target, version: answer.version };
  } finally {
    store.file.setOpening(null);
  }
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
    // Read back like any document: where it is written (links resolved) and its version.
    const read = await readDocumentFile(store, path);
    replaceOpenDocument(store, () => {
      store.pool.loadDocument(read.prepared);
      store.file.setOpenDocument(path, read.target, read.version);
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
    const read = await readDocumentFile(store, path);

    showReadDocument(store, path, read);
  }
}

/** Replaces the open document with one read from `path`, its first top-level item opened. */
export function showReadDocument(store: RootStore, path: string, read: ReadDocument): void {
  replaceOpenDocument(store, () => {
    store.pool.loadDocument(read.prepared);
    store.file.setOpenDocument(path, read.target, read.version);
    addRecentFile(store, path);
    const first = store.columns.rootColumn.getFirstItem();
    if (first) {
      store.ui.selectedItem(first.item.id);
      store.ui.openFolder(first.item.id);
    }
  });
}

/** Closes the open document; the files dialog shows again. */
export class CloseCurrentFileCommand extends Command {
  override inTransaction = false;

  canExecute(store: RootStore): boolean {
    return store.file.currentFile !== null;
  }

  execute(store: RootStore): void {
    const { columns, file, pool, transactions, history } = store;
    transactions.transaction(
      () => {
        columns.clearCache();
        file.setCurrentFile(null);
        pool.clear();
        history.clear();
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
