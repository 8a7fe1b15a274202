// The autosave. It listens to the committed transactions: 500 ms after the
// last change of the open document, the whole document is written to its
// file through the host's atomic write, over the version that was last read
// or written there. The file store hears how it went (new version, failure,
// another program's change); while such a change waits for the user's answer,
// nothing is written. A failed save is reported as "saveFailed".
//
// Writes run one at a time, the other documents' writes (save as, a copy, an
// overwrite) among them. Before another document is opened, the open one's
// waiting change is written first.
//
// The host keeps the records of the open document's last save, so that the
// next one sends only the records that changed (KeptRecords); the first save,
// and any save the host cannot build on its copy, sends the whole text.

import { runInAction } from 'mobx';
import { native, type GuardedWrite, type KeptWrite } from '../host/commands';
import { isInHost } from '../host/host';
import { eventBus } from './event-bus';
import { KeptRecords, type RecordsSnapshot } from './kept-records';
import type { DocumentRootStore } from './store';
import type { TransactionType } from './transactions';
import { errorText, tryCatchAsync } from './validation';

export const AUTOSAVE_DELAY_MS = 500;

/** A write refused because another program changed or removed the file since it was read or written. */
export class DocumentChangedError extends Error {
  constructor(
    readonly filePath: string,
    readonly kind: 'changed' | 'deleted',
    readonly version: string | null,
  ) {
    super(`"${filePath}" was ${kind} by another program`);
    this.name = 'DocumentChangedError';
  }
}

interface SaveJob {
  filePath: string;
  content: string;
  /** The open document's own save: its records, whole or as changes. */
  records: RecordsSnapshot | null;
  /** The version to write over; undefined for the autosave of the open document (its own version). */
  expected: string | undefined;
  epoch: number;
  change: number;
  promise: Promise<GuardedWrite | null>;
  resolve: (outcome: GuardedWrite | null) => void;
  reject: (error: unknown) => void;
}

export class Autosave {
  saveTimeout: ReturnType<typeof setTimeout> | null = null;

  private readonly inHost: boolean;
  // Commits of the open document (the epoch counts the documents), and the last one written.
  private epoch = 0;
  private changeCount = 0;
  private savedCount = 0;
  private saveJobs: SaveJob[] = [];
  private saving: SaveJob | null = null;
  private readonly kept: KeptRecords;

  constructor(private readonly store: DocumentRootStore) {
    this.inHost = isInHost();
    this.kept = new KeptRecords(store.pool.items);
    store.transactions.listen({
      began: (type) => {
        if (type === 'file') this.flushBeforeDocumentChange();
      },
      committed: (_transaction, type) => this.committed(type),
    });
    if (this.inHost && typeof window !== 'undefined') {
      // Last chance for an edit still waiting for its autosave.
      window.addEventListener('pagehide', () => void this.flushPendingSave());
    }
  }

  /** True when a commit of the open document has not been written yet. */
  get hasUnsavedChanges(): boolean {
    return this.changeCount > this.savedCount;
  }

  /** Counts the commits of the open document; `markSaved` takes a value of it. */
  get changeMark(): number {
    return this.changeCount;
  }

  /** The open document as it was at `mark` is on disk (written by other means than the autosave). */
  markSaved(mark: number): void {
    if (mark > this.savedCount) this.savedCount = Math.min(mark, this.changeCount);
  }

  /** Forgets the unsaved changes of the open document: they are never written. */
  discardUnsavedChanges(): void {
    this.clearSaveTimer();
    this.savedCount = this.changeCount;
  }

  private committed(type: TransactionType): void {
    if (type === 'file') {
      // Another document (or none) is open now; the previous one was written
      // when this transaction began.
      this.epoch++;
      this.kept.forget();
      this.changeCount = 0;
      this.savedCount = 0;
      this.clearSaveTimer();
    } else {
      this.changeCount++;
      this.scheduleSave();
    }
  }

  /** Restarts the autosave timer (only inside the native host). */
  scheduleSave(): void {
    if (!this.inHost) return;
    this.clearSaveTimer();
    this.saveTimeout = setTimeout(() => {
      this.saveTimeout = null;
      if (runInAction(() => this.store.file.currentFile === null)) return;
      this.save().catch((error: unknown) => console.error('The autosave failed:', error));
    }, AUTOSAVE_DELAY_MS);
  }

  private clearSaveTimer(): void {
    if (this.saveTimeout !== null) {
      clearTimeout(this.saveTimeout);
      this.saveTimeout = null;
    }
  }

  /**
   * Writes the open document now: its path and text are taken at once, the
   * write may wait for an earlier one. Rejects, having reported
   * "saveFailed", when it was not written.
   */
  async save(): Promise<void> {
    // The changes alone only when no other save of this document waits:
    // each builds on the one before it.
    const changes = !this.ownSaveWaiting();
    const snapshot = runInAction(() => {
      const { currentFile, target, conflict } = this.store.file;
      if (!currentFile) return null;
      const filePath = target ?? currentFile;
      return { filePath, records: conflict ? null : this.kept.snapshot(filePath, changes), waiting: conflict !== null };
    });
    if (!snapshot) {
      console.warn('Autosave: no document is open, nothing is saved.');
      return;
    }
    const { filePath, records, waiting } = snapshot;
    if (waiting) {
      // Another program changed the file: nothing is written until the user has answered.
      const text = 'it was changed by another program, and your changes wait for your answer';
      console.warn('Autosave: ' + filePath + ': ' + text);
      eventBus.emit('saveFailed', { filePath, error: text });
      throw new Error(text);
    }
    const [error] = await tryCatchAsync(() => this.enqueue(filePath, '', undefined, records));
    if (error !== null) {
      const text = errorText(error);
      console.error('Autosave: failed to save file ' + filePath + ': ' + text);
      eventBus.emit('saveFailed', { filePath, error: text });
      throw error;
    }
  }

  /**
   * Writes a pending change now instead of waiting for the timer, and waits for
   * every write under way. Gives true when the open document is on disk as it
   * is in memory.
   */
  async flushPendingSave(): Promise<boolean> {
    if (!this.inHost) return true;
    const pending = this.saveTimeout !== null;
    this.clearSaveTimer();
    const fileOpen = runInAction(() => this.store.file.currentFile !== null);
    if ((pending || this.hasUnsavedChanges) && fileOpen) {
      const [error] = await tryCatchAsync(() => this.save());
      if (error !== null) return false;
    }
    await this.savesSettled();
    return !this.hasUnsavedChanges;
  }

  // The document is about to be replaced: write what is still waiting, with
  // the path and text of the document as it is now.
  private flushBeforeDocumentChange(): void {
    if (!this.inHost) return;
    if (this.saveTimeout === null && !this.hasUnsavedChanges) return;
    void this.flushPendingSave();
  }

  private async savesSettled(): Promise<void> {
    while (this.saving || this.saveJobs.length > 0) {
      const job = this.saving ?? this.saveJobs[0];
      await job.promise.catch(() => undefined);
    }
  }

  /**
   * Writes a document text with the host's atomic write. Writes run one at a
   * time; a write of the open document still waiting for its turn is
   * replaced by a newer one of the same file.
   *
   * Without `expectedVersion`, this is the open document's save: it is
   * written only over the version last read or written (when that is known),
   * and the file store hears the outcome. A write that another program's
   * change or removal refused fails with `DocumentChangedError`.
   * With `expectedVersion` ("" for whatever is there), the file is written
   * over that version, and the caller alone hears what happened.
   */
  writeDocument(filePath: string, content: string, expectedVersion?: string): Promise<GuardedWrite | null> {
    return this.enqueue(filePath, content, expectedVersion, null);
  }

  private ownSaveWaiting(): boolean {
    return (this.saving?.records ?? null) !== null || this.saveJobs.some((job) => job.records !== null);
  }

  private enqueue(
    filePath: string,
    content: string,
    expectedVersion: string | undefined,
    records: RecordsSnapshot | null,
  ): Promise<GuardedWrite | null> {
    let resolve!: (outcome: GuardedWrite | null) => void;
    let reject!: (error: unknown) => void;
    const promise = new Promise<GuardedWrite | null>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    const job: SaveJob = {
      filePath,
      content,
      records,
      expected: expectedVersion,
      epoch: this.epoch,
      change: this.changeCount,
      promise,
      resolve,
      reject,
    };
    if (expectedVersion === undefined) {
      this.saveJobs = this.saveJobs.filter((queued) => {
        if (queued.filePath !== filePath || queued.expected !== undefined) return true;
        promise.then(queued.resolve, queued.reject);
        return false;
      });
    }
    this.saveJobs.push(job);
    this.startNextSave();
    return promise;
  }

  private startNextSave(): void {
    if (this.saving || this.saveJobs.length === 0) return;
    const job = this.saveJobs.shift()!;
    this.saving = job;
    const file = this.store.file;
    // The open document's own save, while that document is still open.
    const own = job.expected === undefined && job.epoch === this.epoch;
    const expected = job.expected ?? (own ? runInAction(() => (file.target === job.filePath ? file.diskVersion : null)) : null);
    const next = () => {
      this.saving = null;
      this.startNextSave();
    };
    this.send(job, expected).then(
      (answer: unknown) => {
        const outcome = isGuardedWrite(answer) ? answer : null;
        const current = own && job.epoch === this.epoch;
        if (job.records && current && outcome?.written) {
          this.kept.confirm(job.filePath, job.records, (answer as KeptWrite).revision ?? null);
        }
        if (outcome && !outcome.written) {
          if (current) runInAction(() => file.recordConflict({ kind: outcome.conflict, version: outcome.version }));
          job.reject(new DocumentChangedError(job.filePath, outcome.conflict, outcome.version));
          return next();
        }
        if (current) {
          if (job.change > this.savedCount) this.savedCount = job.change;
          runInAction(() => file.recordWrite(outcome?.version ?? null));
        }
        job.resolve(outcome);
        next();
      },
      (error: unknown) => {
        if (job.records) this.kept.forget();
        if (own && job.epoch === this.epoch) runInAction(() => file.recordSaveProblem(errorText(error)));
        job.reject(error);
        next();
      },
    );
  }

  // The open document's save goes as its changes when it has them; changes
  // the host refuses go again as the whole text of the same document state.
  private async send(job: SaveJob, expected: string | null): Promise<unknown> {
    if (!job.records) return native.atomicWrite(job.filePath, job.content, expected);
    const records = job.records;
    if (records.changes) {
      const [refused, answer] = await tryCatchAsync(() =>
        native.saveDocument(job.filePath, records.content, expected, records.changes),
      );
      if (refused === null) return answer;
      console.warn('Autosave: the host could not apply the changes (' + errorText(refused) + '); the whole document is written');
      job.records = this.kept.whole(records);
    }
    return native.saveDocument(job.filePath, job.records.content, expected, null);
  }
}

function isGuardedWrite(answer: unknown): answer is GuardedWrite {
  return typeof answer === 'object' && answer !== null && typeof (answer as { written?: unknown }).written === 'boolean';
}
