// Taking items out of the active tree: deleting the selection (to the trash),
// removing blank items for good, and moving every completed item to the
// trash. Before anything leaves the view the selection moves off it.

import { Command } from '../../command';
import type { Item } from '../../item';
import type { RootStore } from '../../root-store';
import { hasChildren, idParam, inContexts, isBlank, nothingToDo, removeFromPath } from '../shared';

export interface ColumnParams extends Record<string, unknown> {
  /** A visible column: an item id or "root". */
  columnId: string;
}

/**
 * Moves the selection off the listed items before they leave the view: to
 * the row below them, else the row above, else the column's own item.
 */
export function selectAfterRemoval(store: RootStore, ids: readonly string[]): void {
  if (ids.length === 0) return;
  const column = store.columns.getColumnByChildId(ids[0]);
  if (!column) return;
  const below = column.getNextItemFromList(ids);
  const above = column.getPreviousItemFromList(ids);
  const ui = store.ui;
  ui.selection.clear();
  if (below) ui.selectedItem(below.item.id);
  else if (above) ui.selectedItem(above.item.id);
  else if (column.columnId !== 'root' && store.pool.getItemById(column.columnId)) ui.selectedItem(column.columnId);
}

/** The selection goes to the trash, each item with its subtree. */
export class DeleteCommand extends Command {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['selection', 'dialog-contextmenu']);
  }

  execute(store: RootStore): void {
    // Ids the pool no longer holds are dropped.
    const ids = store.ui.selection.filter((id) => store.pool.getItemById(id) !== undefined);
    if (ids.length === 0) return nothingToDo(store);
    selectAfterRemoval(store, ids);
    for (const id of ids) {
      store.pool.trashItemById(id);
      removeFromPath(store, id);
    }
  }
}

/** Removes for good every active item that is blank and has no children. */
export class RemoveEmptyItemsCommand extends Command {
  canExecute(): boolean {
    return true;
  }

  execute(store: RootStore): void {
    const blank = store.pool.activeItems.filter((item) => isBlank(item.text) && !hasChildren(store, item));
    if (blank.length === 0) return nothingToDo(store);
    const ids = blank.map((item) => item.id);
    selectAfterRemoval(store, ids);
    store.pool.removeItems(blank);
    for (const id of ids) removeFromPath(store, id);
  }
}

/** The items sorted by depth, shallowest first; items of equal depth keep their order. */
export function sortByDepth(store: RootStore, items: Item[]): Item[] {
  const pool = store.pool;
  const depths = new Map<string, number>();
  const depthOf = (start: Item): number => {
    // Walk up to the first item of known depth, then fill in the chain.
    const chain: string[] = [];
    let depth = -1;
    let current: Item | undefined = start;
    while (current) {
      const known = depths.get(current.id);
      if (known !== undefined) {
        depth = known;
        break;
      }
      if (chain.includes(current.id)) break;
      chain.push(current.id);
      current = current.parent_id === 'root' ? undefined : pool.getItemById(current.parent_id);
    }
    for (let i = chain.length - 1; i >= 0; i--) depths.set(chain[i], ++depth);
    return depths.get(start.id)!;
  };
  const keyed = items.map((item, index) => ({ item, index, depth: depthOf(item) }));
  keyed.sort((a, b) => a.depth - b.depth || a.index - b.index);
  return keyed.map((entry) => entry.item);
}

/** The children of `parentId` by position, then each child's own walk, in that order. */
export function getItemsRecursively(store: RootStore, parentId: string): Item[] {
  return store.pool.getItemsRecursively(parentId);
}

/**
 * Moves completed items to the trash. An item whose ancestor goes to the
 * trash in the same run stays inside it, so every subtree travels whole.
 */
function trashCompleted(store: RootStore, candidates: Item[]): void {
  const completed = sortByDepth(
    store,
    candidates.filter((item) => item.progression === 1),
  );
  if (completed.length === 0) return nothingToDo(store);
  const ids = completed.map((item) => item.id);
  selectAfterRemoval(store, ids);
  const trashed = new Set<string>();
  const insideTrashed = (item: Item): boolean => {
    const seen = new Set<string>();
    let parentId = item.parent_id;
    while (parentId !== 'root' && parentId !== 'trash' && !seen.has(parentId)) {
      if (trashed.has(parentId)) return true;
      seen.add(parentId);
      const parent = store.pool.getItemById(parentId);
      if (!parent) return false;
      parentId = parent.parent_id;
    }
    return false;
  };
  for (const item of completed) {
    if (insideTrashed(item)) continue;
    store.pool.trashItemByItem(item);
    trashed.add(item.id);
    removeFromPath(store, item.id);
  }
}

/** "Delete Finished Items" of one column. */
export class TrashFinishedItemsInColumnCommand extends Command<ColumnParams> {
  canExecute(): boolean {
    return true;
  }

  execute(store: RootStore): void {
    const columnId = idParam(this.params?.columnId);
    if (columnId === undefined || !store.columns.getColumnById(columnId)) return nothingToDo(store);
    trashCompleted(store, getItemsRecursively(store, columnId));
  }
}

/** "Delete Finished Items" of the whole document. */
export class TrashFinishedItemsCommand extends Command {
  canExecute(): boolean {
    return true;
  }

  execute(store: RootStore): void {
    trashCompleted(store, store.pool.activeItems);
  }
}
