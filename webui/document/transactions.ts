// Every change of the open document happens inside a transaction. The commit
// packs the recorded operations with the interface state from before and after
// and tells its listeners: the history keeps the steps to undo and redo, the
// autosave writes the document a moment after the last commit.
//
// Transactions never overlap: one begun while another is open joins it (the
// two make one undo step), except while an asynchronous transaction waits for
// something, when the newcomer waits its turn. A function that throws has its
// recorded changes rolled back, so nothing unrecorded ever reaches the file.

import { action, makeObservable, observable, observableRef, runInAction, type IObservableArray } from 'mobx';
import type { PlainItem, ItemKey } from './document-file';
import type { Item } from './item';
import { StateManager, type UIStateSnapshot } from './state-manager';
import type { DocumentRootStore } from './store';
import type { Trigger } from './trigger';
import { tryCatch, tryCatchAsync } from './validation';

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

/** Hears the outermost transactions (those that joined another are part of it). */
export interface TransactionListener {
  /** A transaction of `type` begins; nothing has changed yet. */
  began?(type: TransactionType): void;
  /** A transaction was committed; it is closed, and those waiting have not run yet. */
  committed?(transaction: Transaction, type: TransactionType): void;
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
  trigger: Trigger | null = null;
  transactionType: TransactionType = 'none';
  readonly currentOperations: IObservableArray<Operation> = observable.array<Operation>([], { deep: false });
  cancelCurrentTransaction = false;
  source: string | undefined = undefined;
  currentTransaction: Transaction | null = null;
  readonly stateManager: StateManager;

  // Open levels: the outermost transaction and those that joined it.
  private frames: Frame[] = [];
  // The open transaction is asynchronous and its function is waiting.
  private asyncWaiting = false;
  private readonly waiting: (() => void)[] = [];
  private draining = false;
  private readonly removals = new Map<Operation, RemovalInfo>();
  private rollingBack = false;
  private readonly listeners: TransactionListener[] = [];

  constructor(store: DocumentRootStore) {
    this.store = store;
    this.stateManager = new StateManager(store);
    makeObservable<TransactionManager, 'closeOutermost'>(this, {
      trigger: observableRef,
      transactionType: observable,
      cancelCurrentTransaction: observable,
      source: observable,
      currentTransaction: observableRef,
      beginTransaction: action,
      commitTransaction: action,
      cancelCurrentTransactionFromExecution: action,
      cancelTransaction: action,
      recordOperation: action,
      recordOperations: action,
      closeOutermost: action,
    });
  }

  /** True while a transaction is open. */
  get isOpen(): boolean {
    return this.frames.length > 0;
  }

  /** Adds a listener of the outermost transactions; gives the function that removes it. */
  listen(listener: TransactionListener): () => void {
    this.listeners.push(listener);
    return () => {
      const at = this.listeners.indexOf(listener);
      if (at >= 0) this.listeners.splice(at, 1);
    };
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

  /**
   * Runs `task` now when no transaction is open or waiting; otherwise after
   * them, in turn (an error it throws then is logged).
   */
  runInTurn(task: () => void): void {
    if (this.frames.length > 0 || this.waiting.length > 0) {
      this.enqueue(() => {
        const [error] = tryCatch(task);
        if (error !== null) console.error('Error during command execution:', error);
      });
      return;
    }
    task();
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
      for (const listener of this.listeners.slice()) listener.began?.(type);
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
    this.recordOperations([operation], removal ? [removal] : []);
  }

  /**
   * Records operations in one change of the list; `removals` are those of its
   * last "remove" operations, in their order.
   */
  recordOperations(operations: readonly Operation[], removals: readonly RemovalInfo[] = []): void {
    if (this.rollingBack || operations.length === 0) return;
    if (this.transactionType === 'none') throw new Error('Not in transaction');
    this.currentOperations.spliceWithArray(this.currentOperations.length, 0, operations.slice());
    const first = operations.length - removals.length;
    removals.forEach((removal, i) => this.removals.set(operations[first + i], removal));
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

    this.closeOutermost();
    for (const listener of this.listeners.slice()) listener.committed?.(transaction, type);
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
}
