// The two commands that carry out a drop: move the selected items to the
// drop place, or copy them there with their whole subtrees. Both run in a
// transaction, so one drop is one undo step.

import { Command } from '../../document/command';
import { subtreeCopyRecords } from '../../document/commands/editing/duplicate';
import type { PlainItem } from '../../document/document-file';
import type { Item } from '../../document/item';
import {
  generatePositions,
  generatePositionsAfter,
  generatePositionsBefore,
  sortByPosition,
} from '../../document/positions';
import type { RootStore } from '../../document/root-store';
import type { Pool } from '../../document/pool';

export interface DropPlacement {
  /** The selected items found in the pool, in position order. */
  items: Item[];
  parentId: string;
  /** One new order key per item, ascending. */
  positions: string[];
}

/** True when `parentId` is one of `ids` or lies inside one of them. */
function liesWithin(pool: Pool, parentId: string, ids: ReadonlySet<string>): boolean {
  const seen = new Set<string>();
  let current: string | undefined = parentId;
  while (current !== undefined && !seen.has(current)) {
    if (ids.has(current)) return true;
    seen.add(current);
    current = pool.getItemById(current)?.parent_id;
  }
  return false;
}

/**
 * Where the selection goes for the hovered item and drop kind; null when the
 * drop is not valid. Throws when no order key can be made between the
 * neighbours (a document with equal or malformed keys).
 */
export function dropPlacement(store: RootStore): DropPlacement | null {
  const { ui, pool, columns } = store;
  const hoveredId = ui.hoveredItemId;
  const kind = ui.hoveredKind;
  if (!ui.isValidDrop() || hoveredId === null || kind === null) return null;
  const entry = columns.getColumnItemByItemId(hoveredId);
  if (!entry) return null;

  const items = sortByPosition(
    ui.selection.map((id) => pool.getItemById(id)).filter((item): item is Item => item !== undefined),
  );
  if (items.length === 0) return null;
  const count = items.length;
  const target = entry.item;

  let parentId: string;
  let positions: string[];
  if (kind === 'in') {
    parentId = target.id;
    const children = pool.getItemsByParentId(target.id);
    positions =
      children.length === 0
        ? generatePositions(count)
        : generatePositionsAfter(children[children.length - 1].position, count);
  } else if (kind === 'before') {
    parentId = target.parent_id;
    const previous = entry.getPreviousItem();
    positions = previous
      ? pool.keysBetween(previous.item, target, count)
      : generatePositionsBefore(target.position, count);
  } else {
    parentId = target.parent_id;
    const next = entry.getNextItem();
    positions = next
      ? pool.keysBetween(target, next.item, count)
      : generatePositionsAfter(target.position, count);
  }

  // An item never goes into itself or its own subtree: that would cut it
  // and everything below it off the tree.
  if (liesWithin(pool, parentId, new Set(items.map((item) => item.id)))) return null;
  return { items, parentId, positions };
}

/** Moves the selected items to the drop place and keeps them selected. */
export class DragMoveCommand extends Command {
  canExecute(store: RootStore): boolean {
    return store.ui.context === 'drag';
  }

  execute(store: RootStore): void {
    const placement = dropPlacement(store);
    if (!placement) {
      store.transactions.cancelCurrentTransactionFromExecution();
      return;
    }
    placement.items.forEach((item, index) => {
      item.updateParentId(placement.parentId);
      item.updatePosition(placement.positions[index]);
    });
    store.ui.selectedItem(placement.items.map((item) => item.id));
  }
}

/** Copies the selected items with their subtrees to the drop place and selects the copies. */
export class DragDuplicateCommand extends Command {
  canExecute(store: RootStore): boolean {
    return store.ui.context === 'drag';
  }

  execute(store: RootStore): void {
    const placement = dropPlacement(store);
    if (!placement) {
      store.transactions.cancelCurrentTransactionFromExecution();
      return;
    }
    // The copies of the children keep their keys; all copies enter the pool in one change.
    const records: Partial<PlainItem>[] = [];
    const copies = placement.items.map((item, index) =>
      subtreeCopyRecords(store.pool, item, placement.parentId, placement.positions[index], records),
    );
    store.pool.addItems(records);
    store.ui.selectedItem(copies);
  }
}
