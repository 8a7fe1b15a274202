// Copy, cut and paste of items as checklist text through the system
// clipboard. Cut and paste keep their transaction open while they wait for
// the clipboard, and change the document only after the wait, in one action.

import { runInAction } from 'mobx';
import { AsyncCommand } from '../../command';
import type { Column } from '../../columns';
import { clipboard } from '../../../host/commands';
import { createItemId } from '../../identifiers';
import type { PlainItem } from '../../document-file';
import type { Item } from '../../item';
import { generatePositions, generatePositionsAfter } from '../../positions';
import type { RootStore } from '../../root-store';
import { generatePositionsAfterLastItem, generatePositionsAfterList } from '../moving/order-keys';
import { idParam, inContexts, nothingToDo, removeFromPath, resolveGroup } from '../shared';
import { itemsToChecklistText, readChecklist, type ChecklistNode } from './checklist';

export interface PasteParams extends Record<string, unknown> {
  /** A visible column: an item id or "root". */
  columnId?: string;
  /** The item after which the pasted trees go. */
  afterItemId?: string;
}

export interface InsertionContext {
  targetColumn: Column;
  referenceItem: Item | undefined;
  parentId: string;
  useColumnInsertion: boolean;
}

/** Writes the selection and its subtrees to the clipboard; the document is untouched. */
export class CopyCommand extends AsyncCommand {
  override inTransaction = false;

  canExecute(store: RootStore): boolean {
    return inContexts(store, ['selection', 'dialog-contextmenu']);
  }

  async execute(store: RootStore): Promise<void> {
    const text = runInAction(() => {
      const items = resolveGroup(store, store.ui.selection);
      return items.length > 0 ? itemsToChecklistText(items, store) : null;
    });
    if (text === null) return;
    try {
      await clipboard.writeText(text);
    } catch (error) {
      console.error('Failed to copy to clipboard:', error);
    }
  }
}

/** Writes the selection to the clipboard, then removes it and its subtrees for good. */
export class CutCommand extends AsyncCommand {
  canExecute(store: RootStore): boolean {
    return store.ui.selection.length > 0;
  }

  async execute(store: RootStore): Promise<void> {
    // What to cut and what to select afterwards are taken before the wait.
    const prepared = runInAction(() => {
      const ids = store.ui.selection.slice();
      const items = resolveGroup(store, ids);
      const column = ids.length > 0 ? store.columns.getColumnByChildId(ids[0]) : undefined;
      if (items.length === 0 || !column) return null;
      return {
        items,
        above: column.getPreviousItemFromList(ids)?.item.id,
        text: itemsToChecklistText(items, store),
      };
    });
    if (!prepared) return nothingToDo(store);
    try {
      await clipboard.writeText(prepared.text);
    } catch (error) {
      console.error('Failed to cut items:', error);
      return nothingToDo(store);
    }
    runInAction(() => {
      this.removeItemsRecursively(store, prepared.items);
      this.updateSelectionAfterCut(store, prepared.above);
    });
  }

  removeItemsRecursively(store: RootStore, items: readonly Item[]): void {
    for (const item of items) this.removeItemAndChildren(store, item.id);
  }

  /** Removes the item and its subtree, deepest items first. */
  removeItemAndChildren(store: RootStore, id: string): void {
    const pool = store.pool;
    // Walked with a list of its own: children before their parent.
    const pending: { id: string; expanded: boolean }[] = [{ id, expanded: false }];
    const seen = new Set<string>();
    const gone: Item[] = [];
    while (pending.length > 0) {
      const top = pending[pending.length - 1];
      if (!top.expanded) {
        top.expanded = true;
        const children = pool.itemsByParentId.get(top.id) ?? [];
        for (let i = children.length - 1; i >= 0; i--) {
          if (!seen.has(children[i].id)) {
            seen.add(children[i].id);
            pending.push({ id: children[i].id, expanded: false });
          }
        }
        continue;
      }
      pending.pop();
      removeFromPath(store, top.id);
      const item = pool.getItemById(top.id);
      if (item) gone.push(item);
    }
    pool.removeItems(gone);
  }

  updateSelectionAfterCut(store: RootStore, above: string | undefined): void {
    store.ui.selection.clear();
    if (above !== undefined && store.pool.getItemById(above)) store.ui.selectedItem(above);
  }
}

/** Turns the clipboard's checklist text into new items. */
export class PasteCommand extends AsyncCommand<PasteParams> {
  canExecute(store: RootStore): boolean {
    if (idParam(this.params?.columnId) !== undefined) return true;
    return inContexts(store, ['selection', 'edition', 'dialog-contextmenu']);
  }

  async execute(store: RootStore): Promise<void> {
    // A failed read ends the command; the executor logs it.
    const text = await clipboard.readText();
    if (typeof text !== 'string' || text === '') return nothingToDo(store);
    const reading = readChecklist(text);
    if (reading.roots.length === 0) return nothingToDo(store);
    if (reading.limited) {
      console.warn(`Paste: only part of the clipboard text was taken (${reading.count} items).`);
    }
    // The place is taken after the wait, from the state at that moment.
    runInAction(() => {
      const context = this.getInsertionContext(store);
      if (!context) return nothingToDo(store);
      const ids = this.insertParsedItems(store, reading.roots, context);
      store.ui.selectedItem(ids);
    });
  }

  getInsertionContext(store: RootStore): InsertionContext | undefined {
    const columnId = idParam(this.params?.columnId);
    if (columnId !== undefined) {
      const targetColumn = store.columns.getColumnById(columnId);
      if (!targetColumn) return undefined;
      const afterId = idParam(this.params?.afterItemId);
      const referenceItem = afterId === undefined ? undefined : store.pool.getItemById(afterId);
      return { targetColumn, referenceItem, parentId: columnId, useColumnInsertion: !referenceItem };
    }
    const first = store.ui.selection[0];
    const referenceItem = first === undefined ? undefined : store.pool.getItemById(first);
    if (!referenceItem) return undefined;
    const targetColumn = store.columns.getColumnByChildId(referenceItem.id);
    if (!targetColumn) return undefined;
    return { targetColumn, referenceItem, parentId: referenceItem.parent_id, useColumnInsertion: false };
  }

  /** Adds the trees; gives the ids of the new roots in text order. */
  insertParsedItems(store: RootStore, roots: ChecklistNode[], context: InsertionContext): string[] {
    const { targetColumn, referenceItem } = context;
    const count = roots.length;
    let keys: string[];
    if (context.useColumnInsertion || !referenceItem) {
      keys = generatePositionsAfterLastItem(targetColumn, count);
    } else if (idParam(this.params?.afterItemId) !== undefined) {
      const at = targetColumn.indexOf(referenceItem.id);
      const row = at >= 0 ? targetColumn.columnItems[at] : undefined;
      const next = row?.getNextItem();
      keys = !row
        ? generatePositionsAfterLastItem(targetColumn, count)
        : next
          ? store.pool.keysBetween(row.item, next.item, count)
          : generatePositionsAfter(row.item.position, count);
    } else {
      keys = generatePositionsAfterList(targetColumn, store.ui.selection.slice(), count);
    }
    const records: Partial<PlainItem>[] = [];
    const ids = roots.map((node, i) => this.insertParsedItemRecursively(node, context.parentId, keys[i], records));
    // One change of the pool for the whole paste, however many items it holds.
    store.pool.addItems(records);
    return ids;
  }

  /**
   * The records of the node under `parentId` at `key` and of its subtree, a
   * parent before its children, appended to `out`; gives the node's new id.
   */
  insertParsedItemRecursively(node: ChecklistNode, parentId: string, key: string, out: Partial<PlainItem>[]): string {
    let rootId = '';
    // Depth first with a list of its own, so that deep checklists cannot exhaust the stack.
    const pending: { node: ChecklistNode; parent: string; position: string }[] = [{ node, parent: parentId, position: key }];
    while (pending.length > 0) {
      const next = pending.pop()!;
      const id = createItemId();
      out.push({
        id,
        text: next.node.text,
        finished: next.node.finished,
        // The text holds no finish time: a pasted finished item has none.
        finishedAt: null,
        parent_id: next.parent,
        position: next.position,
      });
      if (rootId === '') rootId = id;
      const children = next.node.children;
      if (children.length === 0) continue;
      const childKeys = generatePositions(children.length);
      for (let i = children.length - 1; i >= 0; i--) {
        pending.push({ node: children[i], parent: id, position: childKeys[i] });
      }
    }
    return rootId;
  }
}
