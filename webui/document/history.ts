// The steps to undo and redo. The history listens to the committed
// transactions: a change is a new step to undo (and forgets what was undone),
// the transaction of an undo is a step to redo, that of a redo one to undo
// again. Undo and redo run as transactions of their own, after any that is
// open.

import { action, computed, makeObservable, observable, runInAction, type IObservableArray } from 'mobx';
import type { PlainItem } from './document-file';
import type { Item } from './item';
import type { DocumentRootStore } from './store';
import type { RemoveOperation, Transaction, TransactionManager, TransactionType } from './transactions';
import { applyInverse as applyInverseTrigger } from './trigger';

export class History {
  readonly undoStack: IObservableArray<Transaction> = observable.array<Transaction>([], { deep: false });
  readonly redoStack: IObservableArray<Transaction> = observable.array<Transaction>([], { deep: false });
  private readonly transactions: TransactionManager;

  constructor(private readonly store: DocumentRootStore) {
    this.transactions = store.transactions;
    makeObservable<History, 'record'>(this, {
      canUndo: computed,
      canRedo: computed,
      clear: action,
      record: action,
    });
    this.transactions.listen({ committed: (transaction, type) => this.record(transaction, type) });
  }

  get canUndo(): boolean {
    return this.undoStack.length > 0;
  }

  get canRedo(): boolean {
    return this.redoStack.length > 0;
  }

  /** Empties the undo and redo stacks. */
  clear(): void {
    this.undoStack.clear();
    this.redoStack.clear();
  }

  /** Takes back the last step; waits while a transaction is open. */
  undo(): void {
    this.transactions.runInTurn(() => this.step('undo'));
  }

  /** Applies again the last step undone; waits while a transaction is open. */
  redo(): void {
    this.transactions.runInTurn(() => this.step('redo'));
  }

  private record(transaction: Transaction, type: TransactionType): void {
    if (transaction.operations.length === 0) return;
    if (type === 'transaction') {
      this.undoStack.push(transaction);
      this.redoStack.clear();
    } else if (type === 'undo') {
      this.redoStack.push(transaction);
    } else if (type === 'redo') {
      this.undoStack.push(transaction);
    }
  }

  private step(type: 'undo' | 'redo'): void {
    const stack = type === 'undo' ? this.undoStack : this.redoStack;
    const transaction = runInAction(() => stack.pop());
    if (!transaction) return;
    this.applyInverse(type, transaction);
    if (transaction.beforeState) this.transactions.stateManager.restore(transaction.beforeState);
  }

  /** Applies the opposite of `transaction`'s operations, newest first, as a transaction of `type`. */
  private applyInverse(type: 'undo' | 'redo', transaction: Transaction): Transaction | undefined {
    const pool = this.store.pool;
    return this.transactions.transaction(
      () => {
        const operations = transaction.operations;
        for (let i = operations.length - 1; i >= 0; i--) {
          const operation = operations[i];
          if (operation.type === 'update') {
            pool.getItemById(operation.itemId)?.updateField(operation.property, operation.oldValue ?? null);
          } else if (operation.type === 'add') {
            // A run of additions goes in one change of the list, recorded as one by one.
            const items: Item[] = [];
            for (; i >= 0 && operations[i].type === 'add'; i--) {
              const itemId = operations[i].itemId;
              const item = pool.getItemById(itemId);
              if (!item) throw new Error('Item with id ' + itemId + ' not found');
              items.push(item);
            }
            i++;
            pool.removeItemsLastFirst(items);
          } else {
            // A run of removals comes back in one change of the list, newest first as one by one.
            const records: PlainItem[] = [];
            for (; i >= 0 && operations[i].type === 'remove'; i--) {
              const data = (operations[i] as RemoveOperation).itemData;
              if (data) records.push(data);
            }
            i++;
            pool.addItems(records);
          }
        }
      },
      applyInverseTrigger,
      type,
    );
  }
}
