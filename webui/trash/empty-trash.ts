// Removes every item in the trash for good, as one undoable step.

import { Command } from '../document/command';
import type { RootStore } from '../document/root-store';

/** Adds every descendant of `id` that `collected` lacks, depth first, children in position order. */
export function collectDescendants(store: RootStore, id: string, collected: Set<string>): void {
  const stack: string[][] = [store.pool.getItemsByParentId(id).map((child) => child.id).reverse()];
  while (stack.length > 0) {
    const top = stack[stack.length - 1];
    const next = top.pop();
    if (next === undefined) {
      stack.pop();
      continue;
    }
    if (collected.has(next)) continue;
    collected.add(next);
    stack.push(store.pool.getItemsByParentId(next).map((child) => child.id).reverse());
  }
}

export class EmptyTrashCommand extends Command {
  canExecute(): boolean {
    return true;
  }

  execute(store: RootStore): void {
    const trashed = store.pool.trashedItems;
    if (trashed.length === 0) {
      store.transactions.cancelCurrentTransactionFromExecution();
      return;
    }
    const collected = new Set<string>();
    for (const item of trashed) collected.add(item.id);
    for (const item of trashed) collectDescendants(store, item.id, collected);
    const pool = store.pool;
    pool.removeItems([...collected].map((id) => pool.getItemById(id)!).filter(Boolean));
  }
}
