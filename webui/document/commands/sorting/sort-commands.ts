// Sorting finished tasks behind the unfinished ones, in one column or in
// every sibling group of the document. Only the finished tasks that stand
// before the last unfinished item (or folder) move; nothing else changes key.

import { Command } from '../../command';
import type { Item } from '../../item';
import { generatePositionsAfter, sortByPosition } from '../../positions';
import type { RootStore } from '../../root-store';
import type { ColumnParams } from '../deleting/delete-commands';
import { hasChildren, idParam, nothingToDo } from '../shared';

/**
 * Moves the group's finished tasks that stand among unfinished items right
 * behind the last unfinished item, keeping their order. Gives whether
 * anything moved.
 */
export function sortItemsInGroup(store: RootStore, items: Item[]): boolean {
  const sorted = sortByPosition(items.slice());
  const isFinishedTask = (item: Item) => item.finished && !hasChildren(store, item);
  let lastOpen = -1;
  for (let i = sorted.length - 1; i >= 0; i--) {
    if (!isFinishedTask(sorted[i])) {
      lastOpen = i;
      break;
    }
  }
  if (lastOpen < 0) return false;
  const movers = sorted.slice(0, lastOpen).filter(isFinishedTask);
  if (movers.length === 0) return false;
  const anchor = sorted[lastOpen];
  const next = sorted[lastOpen + 1];
  const keys = next
    ? store.pool.keysBetween(anchor, next, movers.length)
    : generatePositionsAfter(anchor.position, movers.length);
  movers.forEach((item, i) => item.updatePosition(keys[i]));
  return true;
}

/** "Sort Finished Items" of one visible column. */
export class SortFinishedItemsInColumnCommand extends Command<ColumnParams> {
  canExecute(): boolean {
    return true;
  }

  execute(store: RootStore): void {
    const columnId = idParam(this.params?.columnId);
    const column = columnId === undefined ? undefined : store.columns.getColumnById(columnId);
    if (!column || !sortItemsInGroup(store, column.columnItems.map((row) => row.item))) nothingToDo(store);
  }
}

/** "Sort Finished Items" of every sibling group of the active tree. */
export class SortFinishedItemsCommand extends Command {
  canExecute(): boolean {
    return true;
  }

  execute(store: RootStore): void {
    const groups = new Map<string, Item[]>();
    for (const item of store.pool.activeItems) {
      const group = groups.get(item.parent_id);
      if (group) group.push(item);
      else groups.set(item.parent_id, [item]);
    }
    let moved = false;
    for (const group of groups.values()) {
      if (sortItemsInGroup(store, group)) moved = true;
    }
    if (!moved) nothingToDo(store);
  }
}
