// The two commands the move and restore picker runs: move the selection
// under a new parent, and restore items from the trash under a parent.
// Both append the items after the destination's last child, in their
// position order, select them with the path opened to them, and form one
// undoable transaction.

import { Command } from '../document/command';
import type { UIContext } from '../document/contexts';
import type { Item } from '../document/item';
import { generatePositions, generatePositionsAfter, sortByPosition } from '../document/positions';
import type { RootStore } from '../document/root-store';

const MOVE_CONTEXTS: readonly UIContext[] = ['selection', 'dialog-contextmenu'];

/** Fresh keys after the last valid key among the destination's children. */
function keysAtEnd(store: RootStore, parentId: string, count: number): string[] {
  const children = store.pool.getItemsByParentId(parentId);
  for (let i = children.length - 1; i >= 0; i--) {
    if (children[i].positionIsValid) return generatePositionsAfter(children[i].position, count);
  }
  return generatePositions(count);
}

function appendUnder(store: RootStore, items: Item[], parentId: string): void {
  const keys = keysAtEnd(store, parentId, items.length);
  items.forEach((item, index) => {
    if (item.parent_id !== parentId) item.updateParentId(parentId);
    item.updatePosition(keys[index]);
  });
}

/** Whether `id` is one of `ids` or lies below one of them. */
function isInside(store: RootStore, id: string, ids: ReadonlySet<string>): boolean {
  const seen = new Set<string>();
  let current: string | undefined = id;
  while (current !== undefined && current !== 'root' && current !== 'trash' && !seen.has(current)) {
    if (ids.has(current)) return true;
    seen.add(current);
    current = store.pool.getItemById(current)?.parent_id;
  }
  return false;
}

export interface MoveToItemParams extends Record<string, unknown> {
  /** The new parent's id; "root" is the top level. */
  targetItemId: string;
}

export class MoveToItemCommand extends Command<MoveToItemParams> {
  canExecute(store: RootStore): boolean {
    return MOVE_CONTEXTS.includes(store.ui.context);
  }

  execute(store: RootStore): void {
    const target = String(this.params?.targetItemId ?? '');
    const items = sortByPosition(
      store.ui.selection.map((id) => store.pool.getItemById(id)).filter((item): item is Item => item !== undefined),
    );
    const ids = new Set(items.map((item) => item.id));
    const refused =
      items.length === 0 ||
      (target !== 'root' && (store.pool.getItemById(target) === undefined || isInside(store, target, ids)));
    if (refused) {
      store.transactions.cancelCurrentTransactionFromExecution();
      return;
    }
    appendUnder(store, items, target);
    store.ui.path.replace(store.ui.path.filter((id) => !ids.has(id)));
    store.ui.selectedItem(items.map((item) => item.id));
  }
}

export interface RestoreItemsParams extends Record<string, unknown> {
  items: string[];
  /** The new parent's id; "root" is the top level. */
  destinationParentId: string;
}

export class RestoreItemsCommand extends Command<RestoreItemsParams> {
  canExecute(): boolean {
    return true;
  }

  execute(store: RootStore): void {
    const destination = String(this.params?.destinationParentId ?? '');
    if (destination !== 'root') {
      const parent = store.pool.getItemById(destination);
      if (!parent) throw new Error('Destination parent with id ' + destination + ' not found');
      if (parent.isInTrash) throw new Error('Cannot restore items to a trashed parent');
    }
    const items = sortByPosition(
      (this.params?.items ?? []).map((id) => store.pool.getItemById(id)).filter((item): item is Item => item !== undefined),
    );
    if (items.length === 0) {
      store.transactions.cancelCurrentTransactionFromExecution();
      return;
    }
    appendUnder(store, items, destination);
    store.ui.selectedItem(items.map((item) => item.id));
  }
}
