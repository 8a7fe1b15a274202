// Every change of the open document happens inside a transaction. The commit
// packs the recorded operations with the interface state from before and after,
// puts them on the undo or redo stack and restarts the autosave, which writes
// the document 500 ms after the last commit.
//
// Transactions never overlap: one begun while another is open joins it (the
// two make one undo step), except while an asynchronous transaction waits for
// something, when the newcomer waits its turn. A function that throws has its
// recorded changes rolled back, so nothing unrecorded ever reaches the file.

import {
  action,
  computed,
  makeObservable,
  observable,
  observableRef,
  runInAction,
  type IObservableArray,
} from 'mobx';
import type { GuardedWrite } from '../host/commands';
import { host, isInHost } from '../host/host';
import type { PlainItem, ItemKey } from './document-file';
import type { Item } from './item';
import { SaveCurrentFileCommand } from './save-file-command';
import { StateManager, type UIStateSnapshot } from './state-manager';
import type { DocumentRootStore } from './store';
import { applyInverse as applyInverseTrigger, SaveFileWithTransaction, type Trigger } from './trigger';
import { tryCatch, tryCatchAsync } from './validation';

export const AUTOSAVE_DELAY_MS = 500;

export type TransactionType = 'none' | 'transaction' | 'undo' | 'redo' | 'file';

export interface UpdateOperation {
  type: 'update';
  itemId: string;
  property: ItemKey;
  oldValue?: unknown;
  newValue: unknown;
}

export interface AddOperation {
  type: 'add';
  itemId: string;
  itemData: PlainItem;
}

export interface RemoveOperation {
  type: 'remove';
  itemId: string;
  itemData?: PlainItem;
}

export type Operation = UpdateOperation | AddOperation | RemoveOperation;

/** What a removal needs to be taken back exactly: the item and its place. */
export interface RemovalInfo {
  item: Item;
  index: number;
  /** Removals made by one change of the item list share a group. */
  group: number;
}

export class Transaction {
  operations: Operation[] = [];
  trigger: Trigger | null = null;
  beforeState: UIStateSnapshot | null = null;
  afterState: UIStateSnapshot | null = null;

  setTrigger(trigger: Trigger | null): void {
    this.trigger = trigger;
  }
  setBeforeState(state: UIStateSnapshot | null): void {
    this.beforeState = state;
  }
  setAfterState(state: UIStateSnapshot | null): void {
    this.afterState = state;
  }
}

interface Frame {
  mark: number;
  cancelled: boolean;
}

interface SaveJob {
  filePath: string;
  content: string;
  /** The version to write over; undefined for the autosave of the open document (its own version). */
  expected: string | undefined;
  epoch: number;
  change: number;
  promise: Promise<GuardedWrite | null>;
  resolve: (outcome: GuardedWrite | null) => void;
  reject: (error: unknown) => void;
}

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

function snapshotForLog(state: UIStateSnapshot | null) {
  return {
    selection: state?.selection ?? [],
    path: state?.path ?? [],
    editingItemId: state?.editingItemId ?? null,
    caretPosition: state?.caretPosition ?? null,
  };
}

export class TransactionManager {
  readonly store: DocumentRootStore;
  readonly undoStack: IObservableArray<Transaction> = observable.array<Transaction>([], { deep: false });
  readonly redoStack: IObservableArray<Transaction> = observable.array<Transaction>([], { deep: false });
  trigger: Trigger | null = null;
  transactionType: TransactionType = 'none';
  readonly currentOperations: IObservableArray<Operation> = observable.array<Operation>([], { deep: false });
  cancelCurrentTransaction = false;
  source: string | undefined = undefined;
  currentTransaction: Transaction | null = null;
  readonly stateManager: StateManager;
  saveTimeout: ReturnType<typeof setTimeout> | null = null;

  // Open levels: the outermost transaction and those that joined it.
  private frames: Frame[] = [];
  // The open transaction is asynchronous and its function is waiting.
  private asyncWaiting = false;
  private readonly waiting: (() => void)[] = [];
  private draining = false;
  private readonly removals = new Map<Operation, RemovalInfo>();
  private rollingBack = false;

  private readonly inHost: boolean;
  // Autosave bookkeeping: commits of the open document, and the last one written.
  private epoch = 0;
  private changeCount = 0;
  private savedCount = 0;
  private saveJobs: SaveJob[] = [];
  private saving: SaveJob | null = null;

  constructor(store: DocumentRootStore) {
    this.store = store;
    this.stateManager = new StateManager(store);
    this.inHost = isInHost();
    makeObservable<TransactionManager, 'closeOutermost'>(this, {
      trigger: observableRef,
      transactionType: observable,
      cancelCurrentTransaction: observable,
      source: observable,
      currentTransaction: observableRef,
      canUndo: computed,
      canRedo: computed,
      beginTransaction: action,
      commitTransaction: action,
      cancelCurrentTransactionFromExecution: action,
      cancelTransaction: action,
      recordOperation: action,
      clearHistory: action,
      closeOutermost: action,
    });
    if (this.inHost && typeof window !== 'undefined') {
      // Last chance for an edit still waiting for its autosave.
      window.addEventListener('pagehide', () => void this.flushPendingSave());
    }
  }

  get canUndo(): boolean {
    return this.undoStack.length > 0;
  }

  get canRedo(): boolean {
    return this.redoStack.length > 0;
  }

  /** True while a transaction is open. */
  get isOpen(): boolean {
    return this.frames.length > 0;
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

  /**
   * Runs `fn` in a transaction and commits it. Gives the committed transaction,
   * or nothing when nothing was recorded, when it joined an open transaction or
   * when it has to wait for an asynchronous one (it then runs as soon as that
   * one ends).
   */
  transaction(
    fn: () => unknown,
    trigger?: Trigger | null,
    type: TransactionType = 'transaction',
    source?: string,
  ): Transaction | undefined {
    if (this.asyncWaiting) {
      this.enqueue(() => {
        const [error] = tryCatch(() => this.runTransaction(fn, trigger, type, source));
        if (error !== null) console.error('Error during command execution:', error);
      });
      return undefined;
    }
    return this.runTransaction(fn, trigger, type, source);
  }

  private runTransaction(
    fn: () => unknown,
    trigger: Trigger | null | undefined,
    type: TransactionType,
    source: string | undefined,
  ): Transaction | undefined {
    this.beginTransaction(trigger, type, source);
    const [error] = tryCatch(() => runInAction(fn));
    if (error !== null) {
      this.cancelTransaction();
      throw error;
    }
    return this.commitTransaction();
  }

  /**
   * The same for a function that completes later. The transaction stays open
   * while it waits; one asked for while any transaction is open waits its turn.
   */
  transactionAsync(
    fn: () => unknown,
    trigger?: Trigger | null,
    type: TransactionType = 'transaction',
    source?: string,
  ): Promise<Transaction | undefined> {
    if (this.frames.length > 0 || this.waiting.length > 0) {
      return new Promise<Transaction | undefined>((resolve, reject) => {
        this.enqueue(() => {
          this.runTransactionAsync(fn, trigger, type, source).then(resolve, reject);
        });
      });
    }
    return this.runTransactionAsync(fn, trigger, type, source);
  }

  private async runTransactionAsync(
    fn: () => unknown,
    trigger: Trigger | null | undefined,
    type: TransactionType,
    source: string | undefined,
  ): Promise<Transaction | undefined> {
    this.beginTransaction(trigger, type, source);
    let pending: unknown;
    const [syncError] = tryCatch(() => {
      pending = runInAction(fn);
    });
    if (syncError !== null) {
      this.cancelTransaction();
      throw syncError;
    }
    this.asyncWaiting = true;
    const [error] = await tryCatchAsync(() => pending);
    this.asyncWaiting = false;
    if (error !== null) {
      this.cancelTransaction();
      throw error;
    }
    return this.commitTransaction();
  }

  /** Resolves once no transaction is open or waiting. */
  whenIdle(): Promise<void> {
    if (this.frames.length === 0 && this.waiting.length === 0) return Promise.resolve();
    return new Promise<void>((resolve) => this.enqueue(resolve));
  }

  private enqueue(task: () => void): void {
    this.waiting.push(task);
  }

  private drain(): void {
    if (this.draining) return;
    this.draining = true;
    try {
      while (this.frames.length === 0 && this.waiting.length > 0) {
        const task = this.waiting.shift()!;
        task();
      }
    } finally {
      this.draining = false;
    }
  }

  beginTransaction(trigger?: Trigger | null, type: TransactionType = 'transaction', source?: string): void {
    if (this.frames.length === 0) {
      if (type === 'file') this.flushBeforeDocumentChange();
      this.trigger = trigger ?? null;
      this.transactionType = type;
      this.source = source;
      this.cancelCurrentTransaction = false;
      this.currentOperations.clear();
      this.removals.clear();
      const transaction = new Transaction();
      transaction.setBeforeState(this.stateManager.captureSync());
      if (trigger) transaction.setTrigger(trigger);
      this.currentTransaction = transaction;
    }
    this.frames.push({ mark: this.currentOperations.length, cancelled: false });
  }

  /** Called by a running command that finds nothing to do. */
  cancelCurrentTransactionFromExecution(): void {
    const frame = this.frames[this.frames.length - 1];
    if (frame) frame.cancelled = true;
    this.cancelCurrentTransaction = true;
  }

  recordOperation(operation: Operation, removal?: RemovalInfo): void {
    if (this.rollingBack) return;
    if (this.transactionType === 'none') throw new Error('Not in transaction');
    this.currentOperations.push(operation);
    if (removal) this.removals.set(operation, removal);
  }

  commitTransaction(): Transaction | undefined {
    if (this.transactionType === 'none' || this.frames.length === 0) throw new Error('Not in transaction');
    if (!this.currentTransaction) throw new Error('No current transaction');
    if (this.frames.length > 1) {
      // A joined transaction: its changes belong to the one it joined.
      this.frames.pop();
      this.cancelCurrentTransaction = this.frames[this.frames.length - 1].cancelled;
      return undefined;
    }
    const type = this.transactionType;
    if (type === 'transaction') this.repairTouchedSiblingLists();
    const operations = this.currentOperations.slice();
    if (operations.length === 0 && (type !== 'file' || this.frames[0].cancelled)) {
      // Nothing was recorded (a command found nothing to do, or did nothing).
      this.closeOutermost();
      this.drain();
      return undefined;
    }

    const transaction = this.currentTransaction;
    transaction.operations = operations;
    const source = this.source;
    void this.stateManager.captureAsync().then((after) => {
      runInAction(() => {
        transaction.setAfterState(after);
        console.info('transaction', {
          trigger: transaction.trigger?.name,
          operations: transaction.operations,
          transactionType: type,
          source,
          before: snapshotForLog(transaction.beforeState),
          after: snapshotForLog(after),
        });
      });
    });

    if (operations.length > 0) {
      if (type === 'transaction') {
        this.undoStack.push(transaction);
        this.redoStack.clear();
      } else if (type === 'undo') {
        this.redoStack.push(transaction);
      } else if (type === 'redo') {
        this.undoStack.push(transaction);
      }
    }
    this.closeOutermost();

    if (type === 'file') {
      // Another document (or none) is open now; the previous one was written
      // when this transaction began.
      this.epoch++;
      this.changeCount = 0;
      this.savedCount = 0;
      this.clearSaveTimer();
    } else {
      this.changeCount++;
      this.scheduleSave();
    }
    this.drain();
    return transaction;
  }

  /** Closes the open transaction (or the joined level), taking back what it recorded. */
  cancelTransaction(): void {
    const frame = this.frames[this.frames.length - 1];
    if (!frame) {
      this.closeOutermost();
      this.drain();
      return;
    }
    this.rollBack(this.currentOperations.slice(frame.mark));
    runInAction(() => this.currentOperations.splice(frame.mark));
    if (this.frames.length > 1) {
      this.frames.pop();
      runInAction(() => {
        this.cancelCurrentTransaction = this.frames[this.frames.length - 1].cancelled;
      });
      return;
    }
    this.closeOutermost();
    this.drain();
  }

  private closeOutermost(): void {
    this.trigger = null;
    this.transactionType = 'none';
    this.currentOperations.clear();
    this.currentTransaction = null;
    this.source = undefined;
    this.cancelCurrentTransaction = false;
    this.frames = [];
    this.removals.clear();
    this.asyncWaiting = false;
  }

  // Applies the opposite of the operations, newest first, without recording.
  private rollBack(operations: Operation[]): void {
    if (operations.length === 0) return;
    const pool = this.store.pool;
    this.rollingBack = true;
    try {
      runInAction(() => {
        for (let i = operations.length - 1; i >= 0; i--) {
          const operation = operations[i];
          const [error] = tryCatch(() => {
            if (operation.type === 'update') {
              pool.getItemById(operation.itemId)?.updateField(operation.property, operation.oldValue ?? null);
            } else if (operation.type === 'add') {
              const item = pool.getItemById(operation.itemId);
              if (item) pool.removeItemByItem(item);
            } else {
              const info = this.removals.get(operation);
              if (!info) return;
              // Removals of one list change go back together, in their order.
              const group: Item[] = [info.item];
              while (i > 0) {
                const previous = operations[i - 1];
                const before = this.removals.get(previous);
                if (previous.type !== 'remove' || !before || before.group !== info.group) break;
                group.unshift(before.item);
                i--;
              }
              const first = this.removals.get(operations[i])!;
              pool.restoreRemovedItems(first.index, group);
            }
          });
          if (error !== null) console.error('Rollback of an operation failed:', error);
        }
      });
    } finally {
      this.rollingBack = false;
    }
  }

  // A stored position that is not an order key, or one that siblings share, is
  // written anew the next time a change lands in that list. The trash keeps
  // shared keys: its items keep the keys they had, and none is placed
  // between two of them.
  private repairTouchedSiblingLists(): void {
    const pool = this.store.pool;
    const parents = new Set<string>();
    for (const operation of this.currentOperations) {
      if (operation.type === 'add') parents.add(operation.itemData.parent_id);
      else if (operation.type === 'update') {
        if (operation.property === 'parent_id') {
          parents.add(operation.oldValue as string);
          parents.add(operation.newValue as string);
        } else if (operation.property === 'position') {
          const item = pool.getItemById(operation.itemId);
          if (item) parents.add(item.parent_id);
        }
      }
    }
    for (const parentId of parents) {
      const [error] = tryCatch(() => pool.repairOrderKeys(parentId, parentId !== 'trash'));
      if (error !== null) console.error('Could not repair the order keys under ' + parentId + ':', error);
    }
  }

  /** Empties the undo and redo stacks. */
  clearHistory(): void {
    this.undoStack.clear();
    this.redoStack.clear();
  }

  /** Takes back the last transaction; waits while a transaction is open. */
  undo(): void {
    if (this.frames.length > 0 || this.waiting.length > 0) {
      this.enqueue(() => this.runLogged(() => this.runUndo()));
      return;
    }
    this.runUndo();
  }

  private runUndo(): void {
    if (!runInAction(() => this.canUndo)) return;
    const transaction = runInAction(() => this.undoStack.pop()!);
    this.applyInverse('undo', transaction);
    if (transaction.beforeState) this.stateManager.restore(transaction.beforeState);
  }

  /** Applies again the last undone transaction; waits while a transaction is open. */
  redo(): void {
    if (this.frames.length > 0 || this.waiting.length > 0) {
      this.enqueue(() => this.runLogged(() => this.runRedo()));
      return;
    }
    this.runRedo();
  }

  private runRedo(): void {
    if (!runInAction(() => this.canRedo)) return;
    const transaction = runInAction(() => this.redoStack.pop()!);
    this.applyInverse('redo', transaction);
    if (transaction.beforeState) this.stateManager.restore(transaction.beforeState);
  }

  private runLogged(fn: () => void): void {
    const [error] = tryCatch(fn);
    if (error !== null) console.error('Error during command execution:', error);
  }

  applyInverse(type: 'undo' | 'redo', transaction: Transaction): Transaction | undefined {
    const pool = this.store.pool;
    return this.transaction(
      () => {
        const operations = transaction.operations;
        for (let i = operations.length - 1; i >= 0; i--) {
          const operation = operations[i];
          if (operation.type === 'update') {
            pool.getItemById(operation.itemId)?.updateField(operation.property, operation.oldValue ?? null);
          } else if (operation.type === 'add') {
            pool.removeItemById(operation.itemId);
          } else if (operation.itemData) {
            pool.addItem(operation.itemData);
          }
        }
      },
      applyInverseTrigger,
      type,
    );
  }

  // ---- Autosave ----

  /** Restarts the autosave timer (only inside the native host). */
  scheduleSave(): void {
    if (!this.inHost) return;
    this.clearSaveTimer();
    this.saveTimeout = setTimeout(() => {
      this.saveTimeout = null;
      this.store.commands.executeCommand(new SaveCurrentFileCommand(SaveFileWithTransaction));
    }, AUTOSAVE_DELAY_MS);
  }

  private clearSaveTimer(): void {
    if (this.saveTimeout !== null) {
      clearTimeout(this.saveTimeout);
      this.saveTimeout = null;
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
      const [error] = await tryCatchAsync(() =>
        new SaveCurrentFileCommand(SaveFileWithTransaction).execute(this.store),
      );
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
    let resolve!: (outcome: GuardedWrite | null) => void;
    let reject!: (error: unknown) => void;
    const promise = new Promise<GuardedWrite | null>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    const job: SaveJob = {
      filePath,
      content,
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
    let call: Promise<unknown>;
    try {
      const args: Record<string, unknown> = { filePath: job.filePath, content: job.content };
      if (expected !== null) args.expectedVersion = expected;
      call = host().invoke('atomic_write', args);
    } catch (error) {
      call = Promise.reject(error);
    }
    const next = () => {
      this.saving = null;
      this.startNextSave();
    };
    call.then(
      (answer: unknown) => {
        const outcome = isGuardedWrite(answer) ? answer : null;
        const current = own && job.epoch === this.epoch;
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
        if (own && job.epoch === this.epoch) {
          runInAction(() => file.recordSaveProblem(typeof error === 'string' ? error : String((error as Error)?.message ?? error)));
        }
        job.reject(error);
        next();
      },
    );
  }
}

function isGuardedWrite(answer: unknown): answer is GuardedWrite {
  return typeof answer === 'object' && answer !== null && typeof (answer as { written?: unknown }).written === 'boolean';
}
