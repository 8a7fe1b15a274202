// The items of the open document, with an index by id and an index by parent.
// Every addition and removal becomes an undoable operation; the pool loads a
// document text into items and writes the items back as a document text.

import {
  action,
  computed,
  makeObservable,
  observable,
  observe,
  type IArrayDidChange,
  type IObservableArray,
} from 'mobx';
import {
  DocumentFormatError,
  duplicateIdProblem,
  parentLoopProblem,
  parseDocumentRecords,
  type ItemRecord,
  type PlainItem,
} from './document-file';
import { Item } from './item';
import { generatePositions, generatePositionsAfter, sortByPosition } from './positions';
import { ReactiveIndex } from './reactive-index';
import type { DocumentRootStore } from './store';

let spliceCounter = 0;

/** A checked document, built into items but not yet in the pool; loaded once. */
export interface PreparedDocument {
  readonly items: Item[];
  readonly byId: Map<string, Item>;
  readonly byParent: Map<string, Item[]>;
  loaded: boolean;
}

export class Pool {
  readonly store: DocumentRootStore;
  readonly items: IObservableArray<Item> = observable.array<Item>([], { deep: false });
  readonly itemsById = new ReactiveIndex<string, Item>('itemsById');
  /** Parent id to its children, in the order they entered the list (unsorted). */
  readonly itemsByParentId = new ReactiveIndex<string, Item[]>('itemsByParentId');
  isLoading = false;

  constructor(store: DocumentRootStore) {
    this.store = store;
    makeObservable(this, {
      isLoading: observable,
      hasActiveItems: computed,
      hasTrashedItems: computed,
      activeItems: computed,
      trashedItems: computed,
      addItem: action,
      addItems: action,
      removeItemById: action,
      removeItemByItem: action,
      trashItemById: action,
      trashItemByItem: action,
      clear: action,
      JSONToPool: action,
      poolToJSON: action,
      loadDocument: action,
      addToParentIndex: action,
      removeFromParentIndex: action,
      updateParentIndex: action,
      repairOrderKeys: action,
      restoreRemovedItems: action,
    });
    observe(this.items, (change) => this.onItemsChanged(change));
  }

  // The list observer: keeps both indexes in step with `items` and records
  // an "add" or "remove" for every item that enters or leaves it.
  private onItemsChanged(change: IArrayDidChange<Item>): void {
    let added: Item[];
    let removed: Item[];
    if (change.type === 'splice') {
      added = change.added;
      removed = change.removed;
    } else {
      added = [change.newValue];
      removed = [change.oldValue];
    }
    const indexed: Item[] = [];
    for (const item of added) {
      if (!this.itemsById.has(item.id)) {
        this.itemsById.set(item.id, item);
        indexed.push(item);
      }
    }
    this.addManyToParentIndex(indexed);
    const dropped: Item[] = [];
    for (const item of removed) {
      // Compared by identity: a document loaded over a pool that was not
      // cleared may reuse the ids of the items it replaces.
      if (this.itemsById.get(item.id) === item) {
        this.itemsById.delete(item.id);
        dropped.push(item);
      }
    }
    this.removeManyFromParentIndex(dropped);
    if (this.isLoading) return;
    const transactions = this.store.transactions;
    for (const item of added) {
      transactions.recordOperation({ type: 'add', itemId: item.id, itemData: item.toPlain() });
    }
    const group = ++spliceCounter;
    removed.forEach((item, i) => {
      transactions.recordOperation(
        { type: 'remove', itemId: item.id, itemData: item.toPlain() },
        { item, index: change.index + i, group },
      );
    });
  }

  private addManyToParentIndex(items: Item[]): void {
    if (items.length === 1) return this.addToParentIndex(items[0]);
    if (items.length === 0) return;
    const groups = new Map<string, Item[]>();
    for (const item of items) {
      const list = groups.get(item.parent_id);
      if (list) list.push(item);
      else groups.set(item.parent_id, [item]);
    }
    for (const [parentId, group] of groups) {
      const list = this.itemsByParentId.get(parentId);
      if (!list) {
        this.itemsByParentId.set(parentId, group);
        continue;
      }
      const present = new Set(list);
      this.itemsByParentId.set(
        parentId,
        list.concat(group.filter((item) => !present.has(item))),
      );
    }
  }

  private removeManyFromParentIndex(items: Item[]): void {
    if (items.length === 1) return this.removeFromParentIndex(items[0]);
    if (items.length === 0) return;
    const groups = new Map<string, Set<Item>>();
    for (const item of items) {
      const set = groups.get(item.parent_id);
      if (set) set.add(item);
      else groups.set(item.parent_id, new Set([item]));
    }
    for (const [parentId, gone] of groups) {
      const list = this.itemsByParentId.get(parentId);
      if (!list) continue;
      const rest = list.filter((item) => !gone.has(item));
      if (rest.length === list.length) continue;
      if (rest.length) this.itemsByParentId.set(parentId, rest);
      else this.itemsByParentId.delete(parentId);
    }
  }

  addToParentIndex(item: Item): void {
    const list = this.itemsByParentId.get(item.parent_id);
    if (list?.includes(item)) return;
    // A new list each time, so that readers of this entry see the change.
    this.itemsByParentId.set(item.parent_id, list ? [...list, item] : [item]);
  }

  removeFromParentIndex(item: Item, parentId: string = item.parent_id): void {
    const list = this.itemsByParentId.get(parentId);
    if (!list) return;
    const at = list.indexOf(item);
    if (at < 0) return;
    if (list.length === 1) {
      this.itemsByParentId.delete(parentId);
      return;
    }
    const next = list.slice();
    next.splice(at, 1);
    this.itemsByParentId.set(parentId, next);
  }

  updateParentIndex(item: Item, oldParentId: string): void {
    this.removeFromParentIndex(item, oldParentId);
    this.addToParentIndex(item);
  }

  /** Adds a new item; `createdAt` and `updatedAt` become the time of the call. */
  addItem(record: Partial<PlainItem>): Item {
    const now = new Date();
    const item = new Item(this.store, { ...record, createdAt: now, updatedAt: now });
    this.items.push(item);
    return item;
  }

  /**
   * Adds new items in one change of the list, in the order given: the same
   * items and operations as `addItem` for each record, with one time for all
   * and one update of each parent's list, however many records there are.
   */
  addItems(records: readonly Partial<PlainItem>[]): Item[] {
    const now = new Date();
    const items = records.map((record) => new Item(this.store, { ...record, createdAt: now, updatedAt: now }));
    if (items.length > 0) this.items.spliceWithArray(this.items.length, 0, items);
    return items;
  }

  removeItemById(id: string): void {
    const item = this.getItemById(id);
    if (!item) throw new Error('Item with id ' + id + ' not found');
    this.removeItemByItem(item);
  }

  /** Removes that one item for good; its descendants stay where they are. */
  removeItemByItem(item: Item): void {
    const at = this.items.lastIndexOf(item);
    if (at >= 0) this.items.splice(at, 1);
  }

  trashItemById(id: string): void {
    const item = this.getItemById(id);
    if (!item) throw new Error('Item with id ' + id + ' not found');
    this.trashItemByItem(item);
  }

  /** Moves the item, and with it its subtree, to the trash. */
  trashItemByItem(item: Item): void {
    item.updateParentId('trash');
  }

  getItemById(id: string): Item | undefined {
    return this.itemsById.get(id);
  }

  /** A new list of the children of `id`, sorted by position. */
  getItemsByParentId(id: string): Item[] {
    const list = this.itemsByParentId.get(id);
    return list ? sortByPosition(list.slice()) : [];
  }

  /**
   * The sorted children of `id`, then everything below the first child, then
   * everything below the second child, and so on.
   */
  getItemsRecursively(id: string): Item[] {
    const result: Item[] = [];
    const visited = new Set<string>([id]);
    const first = this.getItemsByParentId(id);
    result.push(...first);
    const stack: { list: Item[]; next: number }[] = [{ list: first, next: 0 }];
    while (stack.length) {
      const top = stack[stack.length - 1];
      if (top.next >= top.list.length) {
        stack.pop();
        continue;
      }
      const child = top.list[top.next++];
      if (visited.has(child.id)) continue;
      visited.add(child.id);
      const below = this.getItemsByParentId(child.id);
      if (below.length) {
        for (const item of below) result.push(item);
        stack.push({ list: below, next: 0 });
      }
    }
    return result;
  }

  get hasActiveItems(): boolean {
    return this.itemsByParentId.has('root');
  }

  get hasTrashedItems(): boolean {
    return this.itemsByParentId.has('trash');
  }

  get activeItems(): Item[] {
    return this.getItemsRecursively('root');
  }

  get trashedItems(): Item[] {
    return this.getItemsRecursively('trash');
  }

  /** Drops every item (recording a "remove" for each) and empties both indexes. */
  clear(): void {
    this.items.clear();
    this.itemsById.clear();
    this.itemsByParentId.clear();
  }

  /** The document text: the records of all items, compact JSON. */
  poolToJSON(): string {
    const list = this.items.slice();
    const records = new Array<PlainItem>(list.length);
    for (let i = 0; i < list.length; i++) records[i] = list[i].toPlain();
    return JSON.stringify(records);
  }

  /**
   * Replaces the content with the items of a document text. A text that is not
   * a valid document is refused before anything changes (`DocumentFormatError`
   * naming `filePath` and the first problem).
   */
  JSONToPool(text: string, filePath: string | null = null): void {
    this.loadDocument(this.prepareDocument(text, filePath));
  }

  /**
   * Parses and checks a document text and builds its items, without touching
   * the pool: a caller can refuse the file before it closes the open one.
   */
  prepareDocument(text: string, filePath: string | null = null): PreparedDocument {
    const records: ItemRecord[] = parseDocumentRecords(text, filePath);
    const items = new Array<Item>(records.length);
    const byId = new Map<string, Item>();
    const byParent = new Map<string, Item[]>();
    for (let i = 0; i < records.length; i++) {
      const item = new Item(this.store, records[i] as PlainItem, true);
      const twin = byId.get(item.id);
      if (twin) throw new DocumentFormatError(filePath, duplicateIdProblem(i, item.id, items.indexOf(twin)));
      items[i] = item;
      byId.set(item.id, item);
      const siblings = byParent.get(item.parent_id);
      if (siblings) siblings.push(item);
      else byParent.set(item.parent_id, [item]);
    }
    // Every parent chain must end at "root", "trash" or an unknown id.
    // Marks: 1 while on the chain being walked, 2 once known to end well.
    const walk: Item[] = [];
    for (const start of items) {
      let item: Item | undefined = start;
      walk.length = 0;
      while (item && item._loadMark !== 2) {
        if (item._loadMark === 1) {
          throw new DocumentFormatError(filePath, parentLoopProblem(items.indexOf(item), item.id));
        }
        item._loadMark = 1;
        walk.push(item);
        item = byId.get(item.parent_id);
      }
      for (const seen of walk) seen._loadMark = 2;
    }
    return { items, byId, byParent, loaded: false };
  }

  /** Replaces the content with a prepared document; empties the undo and redo stacks. */
  loadDocument(document: PreparedDocument): void {
    // The pool takes the prepared items and maps over; they cannot serve twice.
    if (document.loaded) throw new Error('This document has already been loaded');
    document.loaded = true;
    this.isLoading = true;
    try {
      this.itemsById.clear();
      this.itemsByParentId.clear();
      this.itemsById.replace(document.byId);
      this.items.replace(document.items);
      this.itemsByParentId.replace(document.byParent);
    } finally {
      this.isLoading = false;
    }
    this.store.transactions.clearHistory();
  }

  /**
   * Gives every child of `parentId` whose stored position is not an order key
   * a valid key after the last valid one, keeping their order. Such items sort
   * at the end of their list until then. Runs inside a transaction; gives the
   * number of items changed.
   */
  repairOrderKeys(parentId: string): number {
    const list = this.itemsByParentId.get(parentId);
    if (!list || list.every((item) => item.positionIsValid)) return 0;
    const sorted = sortByPosition(list.slice());
    const firstInvalid = sorted.findIndex((item) => !item.positionIsValid);
    const broken = sorted.slice(firstInvalid);
    const keys =
      firstInvalid > 0
        ? generatePositionsAfter(sorted[firstInvalid - 1].position, broken.length)
        : generatePositions(broken.length);
    broken.forEach((item, i) => item.updatePosition(keys[i]));
    return broken.length;
  }

  /** Puts removed items back at their former places in the document order. */
  restoreRemovedItems(index: number, items: Item[]): void {
    this.items.splice(index, 0, ...items);
  }
}
