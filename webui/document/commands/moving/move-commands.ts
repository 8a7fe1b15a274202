// Changing where items stand without touching their content: reordering the
// selection in its column, indenting and unindenting, moving it into another
// item, restoring trashed items. Every change goes through `updateParentId`
// and `updatePosition`; all keys are made before any item changes, and a
// command with nothing to move records nothing.

import { Command } from '../../command';
import type { Column } from '../../columns';
import { eventBus } from '../../event-bus';
import type { Item } from '../../item';
import { generatePositionsAfter, generatePositionsBefore } from '../../positions';
import type { RootStore } from '../../root-store';
import { idParam, inContexts, later, nothingToDo, removeFromPath, resolveGroup } from '../shared';
import { generatePositionsAfterChildren } from './order-keys';

/** Delay between re-opening the editor of an indented item and putting its caret back. */
export const CARET_RESTORE_DELAY_MS = 10;

export interface MoveToItemParams extends Record<string, unknown> {
  /** The new parent: an item id or "root". */
  targetItemId: string;
}

export interface RestoreItemsParams extends Record<string, unknown> {
  items: string[];
  /** The new parent: an item id or "root". */
  destinationParentId: string;
}

interface Group {
  ids: string[];
  column: Column;
  items: Item[];
}

/** The selection, its column and its items by position; nothing when there is nothing to move. */
function selectionGroup(store: RootStore, ids: readonly string[] = store.ui.selection): Group | undefined {
  const list = ids.slice();
  if (list.length === 0) return undefined;
  const column = store.columns.getColumnByChildId(list[0]);
  if (!column) return undefined;
  const items = resolveGroup(store, list);
  return items.length > 0 ? { ids: list, column, items } : undefined;
}

function assignPositions(items: Item[], keys: string[]): void {
  items.forEach((item, i) => item.updatePosition(keys[i]));
}

abstract class ReorderCommand extends Command {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['selection', 'dialog-contextmenu']);
  }

  execute(store: RootStore): void {
    const group = selectionGroup(store);
    const keys = group ? this.keysFor(group) : undefined;
    if (!group || !keys) return nothingToDo(store);
    assignPositions(group.items, keys);
  }

  /** The group's new keys, or nothing when it cannot move. */
  protected abstract keysFor(group: Group): string[] | undefined;
}

/** The group moves to just before the row above it. */
export class MoveSelectionUpCommand extends ReorderCommand {
  protected keysFor({ ids, column, items }: Group): string[] | undefined {
    const above = column.getPreviousItemFromList(ids);
    if (!above) return undefined;
    const beyond = above.getPreviousItem();
    return beyond
      ? column.store.pool.keysBetween(beyond.item, above.item, items.length)
      : generatePositionsBefore(above.item.position, items.length);
  }
}

/** The group moves to just after the row below it. */
export class MoveSelectionDownCommand extends ReorderCommand {
  protected keysFor({ ids, column, items }: Group): string[] | undefined {
    const below = column.getNextItemFromList(ids);
    if (!below) return undefined;
    const beyond = below.getNextItem();
    return beyond
      ? column.store.pool.keysBetween(below.item, beyond.item, items.length)
      : generatePositionsAfter(below.item.position, items.length);
  }
}

/** The group moves to the top of its column (a change even when it is there already). */
export class MoveSelectionFirstCommand extends ReorderCommand {
  protected keysFor({ column, items }: Group): string[] | undefined {
    const first = column.getFirstItem();
    return first ? generatePositionsBefore(first.item.position, items.length) : undefined;
  }
}

/** The group moves to the bottom of its column (a change even when it is there already). */
export class MoveSelectionLastCommand extends ReorderCommand {
  protected keysFor({ column, items }: Group): string[] | undefined {
    const last = column.getLastItem();
    return last ? generatePositionsAfter(last.item.position, items.length) : undefined;
  }
}

/** While an item is edited, indent and unindent act on it alone. */
function indentList(store: RootStore): { ids: string[]; edited: string | null } {
  const editing = store.ui.editingItemId;
  if (store.ui.context === 'edition' && editing) return { ids: [editing], edited: editing };
  return { ids: store.ui.selection.slice(), edited: null };
}

/** Selects the moved group, or keeps the edited item in edit where it now stands. */
function selectMoved(store: RootStore, items: Item[], edited: string | null): void {
  if (edited === null) {
    store.ui.selectedItem(items.map((item) => item.id));
    return;
  }
  // The editor answers at once with its caret; the edit resumes in the new column.
  eventBus.emit('getCaretPosition', {
    itemId: edited,
    callback: (offset) => {
      later(0, () => {
        if (!store.pool.getItemById(edited)) return;
        store.ui.selectedItem(edited);
        eventBus.emit('startEditing', { itemId: edited, trigger: 'ENTER_SELECTED_ITEM' });
        setTimeout(() => eventBus.emit('setCaretPosition', { itemId: edited, position: offset }), CARET_RESTORE_DELAY_MS);
      });
    },
  });
}

function moveUnder(store: RootStore, items: Item[], parentId: string, keys: string[]): void {
  items.forEach((item, i) => {
    item.updateParentId(parentId);
    item.updatePosition(keys[i]);
    removeFromPath(store, item.id);
  });
}

/** The group becomes the last children of the item above it. */
export class IndentCommand extends Command {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['selection', 'edition', 'dialog-contextmenu']);
  }

  execute(store: RootStore): void {
    const { ids, edited } = indentList(store);
    const group = selectionGroup(store, ids);
    const above = group?.column.getPreviousItemFromList(group.ids);
    if (!group || !above) return nothingToDo(store);
    const parent = above.item;
    const keys = generatePositionsAfterChildren(store.pool.childrenOf(parent.id), group.items.length);
    moveUnder(store, group.items, parent.id, keys);
    store.ui.openFolder(parent.id);
    selectMoved(store, group.items, edited);
  }
}

/** The group leaves its parent and stands right behind it. */
export class UnindentCommand extends Command {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['selection', 'edition', 'dialog-contextmenu']);
  }

  execute(store: RootStore): void {
    const { ids, edited } = indentList(store);
    const group = selectionGroup(store, ids);
    const parent = group?.column.parentItem;
    // Never out of a top-level item of the trash into the trash's own top level.
    if (!group || !parent || parent.parent_id === 'trash') return nothingToDo(store);
    const parentRow = store.columns.getColumnItemByItemId(parent.id);
    if (!parentRow) return nothingToDo(store);
    const after = parentRow.getNextItem();
    const count = group.items.length;
    const keys = after
      ? store.pool.keysBetween(parent, after.item, count)
      : generatePositionsAfter(parent.position, count);
    moveUnder(store, group.items, parent.parent_id, keys);
    selectMoved(store, group.items, edited);
  }
}

/**
 * Whether `itemId` lies inside the subtree of `ancestorId`: walks up from the
 * item through the parents until "root", "trash" or an unknown id.
 */
export function isDescendant(store: RootStore, itemId: string, ancestorId: string): boolean {
  const pool = store.pool;
  const seen = new Set<string>();
  let parentId = pool.getItemById(itemId)?.parent_id;
  while (parentId !== undefined && !seen.has(parentId)) {
    if (parentId === ancestorId) return true;
    seen.add(parentId);
    parentId = pool.getItemById(parentId)?.parent_id;
  }
  return false;
}

/** Would putting the items under `parentId` place an item inside itself? */
function wouldNestInItself(store: RootStore, items: Item[], parentId: string): boolean {
  return items.some((item) => item.id === parentId || isDescendant(store, parentId, item.id));
}

/** The selection goes to the end of the chosen item's children (or of the top level). */
export class MoveToItemCommand extends Command<MoveToItemParams> {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['selection', 'dialog-contextmenu']);
  }

  execute(store: RootStore): void {
    const target = idParam(this.params?.targetItemId);
    const items = resolveGroup(store, store.ui.selection);
    if (target === undefined || items.length === 0) return nothingToDo(store);
    if (target !== 'root' && (!store.pool.getItemById(target) || wouldNestInItself(store, items, target))) {
      return nothingToDo(store);
    }
    const keys = generatePositionsAfterChildren(store.pool.childrenOf(target), items.length);
    moveUnder(store, items, target, keys);
    store.ui.selectedItem(items.map((item) => item.id));
  }
}

/** Trashed items go back into the active tree, at the end of the chosen item's children. */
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
    const items = resolveGroup(store, Array.isArray(this.params?.items) ? this.params.items : []);
    if (items.length === 0 || (destination !== 'root' && wouldNestInItself(store, items, destination))) {
      return nothingToDo(store);
    }
    const keys = generatePositionsAfterChildren(store.pool.childrenOf(destination), items.length);
    items.forEach((item, i) => {
      item.updateParentId(destination);
      item.updatePosition(keys[i]);
    });
    store.ui.selectedItem(items.map((item) => item.id));
  }
}
