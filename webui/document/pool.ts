// The items of the open document, with an index by id and an index by parent.
// Every addition and removal becomes an undoable operation; the pool loads a
// document text into items and writes the items back as a document text.

import {
  action,
  computed,
  makeObservable,
  observable,
  observe,
  untracked,
  type IArrayDidChange,
  type IObservableArray,
} from 'mobx';
import {
  DocumentFormatError,
  duplicateIdProblem,
  parentLoopProblem,
  parseDocumentElements,
  checkRecord,
  readRecord,
  type PlainItem,
} from './document-file';
import { Item } from './item';
import { documentTextOf } from './kept-records';
import {
  compareByPosition,
  generatePositions,
  generatePositionsAfter,
  generatePositionsBetween,
  indexInSortedList,
  insertionPoint,
  sortByPosition,
} from './positions';
import { ProgressIndex } from './progress';
import { ReactiveIndex } from './reactive-index';
import type { DocumentRootStore } from './store';
import type { Operation, RemovalInfo } from './transactions';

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
  /**
   * Parent id to its children in document order (read them through `childrenOf`).
   * A list is sorted without observing its items' positions: every change of
   * order is noted on the list's own entry, and a view of a long column would
   * otherwise hold an observable per row that no one needs.
   */
  readonly itemsByParentId = new ReactiveIndex<string, Item[]>('itemsByParentId', undefined, (parentId) =>
    untracked(() => this.settleChildren(parentId)),
  );
  /** The progress of every folder, kept as its children change. */
  readonly progress = new ProgressIndex(this);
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
      removeItems: action,
      removeItemsLastFirst: action,
      trashItemById: action,
      trashItemByItem: action,
      clear: action,
      JSONToPool: action,
      poolToJSON: action,
      loadDocument: action,
      addToParentIndex: action,
      removeFromParentIndex: action,
      updateParentIndex: action,
      updateChildOrder: action,
      repairOrderKeys: action,
      restoreRemovedItems: action,
    });
    observe(this.items, (change) => this.onItemsChanged(change));
  }

  // The list observer: keeps both indexes in step with `items` and records
  // an "add" or "remove" for every item that enters or leaves it.
  private onItemsChanged(change: IArrayDidChange<Item>): void {
    // A document loads with both indexes built beside its items, and records nothing.
    if (this.isLoading) return;
    let added: Item[];
    let removed: Item[];
    if (change.type === 'splice') {
      added = change.added;
      removed = change.removed;
    } else {
      added = [change.newValue];
      removed = [change.oldValue];
    }
    // Emptied by `clear`, the indexes are dropped whole right after.
    if (!this.clearing) this.indexChange(added, removed);
    const operations: Operation[] = [];
    const removals: RemovalInfo[] = [];
    for (const item of added) operations.push({ type: 'add', itemId: item.id, itemData: item.toPlain() });
    const record = (i: number, group: number) => {
      const item = removed[i];
      operations.push({ type: 'remove', itemId: item.id, itemData: item.toPlain() });
      removals.push({ item, index: change.index + i, group });
    };
    if (this.removingLastFirst) {
      // As if removed one at a time, the last first: each is a change of its own.
      for (let i = removed.length - 1; i >= 0; i--) record(i, ++spliceCounter);
    } else {
      const group = ++spliceCounter;
      for (let i = 0; i < removed.length; i++) record(i, group);
    }
    this.store.transactions.recordOperations(operations, removals);
  }

  private indexChange(added: readonly Item[], removed: readonly Item[]): void {
    // The first item of an id is indexed; the index changes once for all of them.
    const fresh = new Map<string, Item>();
    for (const item of added) {
      if (!fresh.has(item.id) && !this.itemsById.has(item.id)) fresh.set(item.id, item);
    }
    this.itemsById.setMany([...fresh]);
    for (const item of fresh.values()) this.addToParentIndex(item);
    const dropped: Item[] = [];
    for (const item of removed) {
      // Compared by identity: a document loaded over a pool that was not
      // cleared may reuse the ids of the items it replaces.
      if (this.itemsById.get(item.id) === item) {
        this.itemsById.delete(item.id);
        dropped.push(item);
      }
    }
    for (const item of dropped) this.removeFromParentIndex(item);
  }

  // Set while `removeItems` records its removals the last first.
  private removingLastFirst = false;
  // Set while `clear` empties the list.
  private clearing = false;

  // The parent index holds each parent's children in document order (by
  // position, then id). Every change puts a new list in place, so that a
  // reader holding the old one sees the change; the lists of a loaded
  // document are sorted when first read. A change is noted per parent and
  // folded into its list when the list is next read: a change of many
  // siblings in one go rebuilds their list once, not once for each.
  private readonly unsorted = new WeakSet<Item[]>();
  // Lists known to hold only valid keys, each greater than the one before:
  // they need no repair, and a list made from one by a few changes is checked
  // only where the changes landed.
  private readonly orderly = new WeakSet<readonly Item[]>();
  // Lists known to hold only valid keys (the trash, whose items may share them).
  private readonly validKeys = new WeakSet<readonly Item[]>();
  private readonly pendingChildren = new Map<string, PendingChildren>();

  // Read through the index, which settles the list first.
  private sortedList(parentId: string): Item[] | undefined {
    return this.itemsByParentId.get(parentId);
  }

  // Folds the noted changes of one parent (every parent, for undefined) into its list.
  private settleChildren(parentId: string | undefined): void {
    if (parentId === undefined) {
      for (const id of [...this.pendingChildren.keys()]) this.settleChildren(id);
      return;
    }
    const list = this.itemsByParentId.peek(parentId);
    if (list && this.unsorted.has(list)) {
      sortByPosition(list);
      this.unsorted.delete(list);
    }
    const change = this.pendingChildren.get(parentId);
    if (!change) return;
    this.pendingChildren.delete(parentId);
    const { added, removed } = change;
    const next = list ? spliced(list, added, removed, this.orderly, this.validKeys) : sortByPosition([...added]);
    if (next.length === 0) this.itemsByParentId.write(parentId, undefined);
    else if (!list || !sameItems(list, next)) this.itemsByParentId.write(parentId, next);
  }

  // The readers of the list hear of the first change since it was last
  // read; until it is read again, they have nothing more to hear.
  private noteChildren(parentId: string): PendingChildren {
    let change = this.pendingChildren.get(parentId);
    if (!change) {
      change = { added: new Set(), removed: new Set() };
      this.pendingChildren.set(parentId, change);
      this.itemsByParentId.touch(parentId);
    }
    return change;
  }

  addToParentIndex(item: Item): void {
    const parentId = item.parent_id;
    this.noteChildren(parentId).added.add(item);
    this.progress.childAdded(parentId, item);
  }

  removeFromParentIndex(item: Item, parentId: string = item.parent_id): void {
    const change = this.noteChildren(parentId);
    change.added.delete(item);
    change.removed.add(item);
    this.progress.childRemoved(parentId, item);
  }

  updateParentIndex(item: Item, oldParentId: string): void {
    this.removeFromParentIndex(item, oldParentId);
    this.addToParentIndex(item);
  }

  /** Moves the item to its new place among its siblings after its position changed. */
  updateChildOrder(item: Item, oldPosition: string): void {
    const parentId = item.parent_id;
    if (!this.pendingChildren.has(parentId)) {
      const list = this.sortedList(parentId);
      if (!list) return;
      const at = indexInSortedList(list, item, { position: oldPosition, id: item.id });
      if (at < 0) return;
      // A new key between the same neighbours (as repaired keys are) keeps the list as it is.
      const fits = (at === 0 || compareByPosition(list[at - 1], item) < 0) && (at === list.length - 1 || compareByPosition(item, list[at + 1]) < 0);
      if (fits) {
        if (!orderlyAt(list, at, item)) this.orderly.delete(list);
        if (!item.positionIsValid) this.validKeys.delete(list);
        return;
      }
    }
    const change = this.noteChildren(parentId);
    change.removed.add(item);
    change.added.add(item);
  }

  /** Adds a new item; `createdAt` and `updatedAt` become the time of the call. */
  addItem(record: Partial<PlainItem>): Item {
    const now = new Date();
    const item = new Item(this.store, record, false, now);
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
    const items = records.map((record) => new Item(this.store, record, false, now));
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

  /**
   * Removes these items for good, in as few changes of the list as they
   * make runs in it (one pass over the pool, whatever their number); their
   * descendants stay where they are. Items not in the pool are passed over.
   */
  removeItems(items: Iterable<Item>): void {
    this.removeItemRuns(new Set(items));
  }

  /**
   * The same, recorded as removals of one item at a time, the last in the
   * list first: what taking back their additions one by one records.
   */
  removeItemsLastFirst(items: Iterable<Item>): void {
    this.removingLastFirst = true;
    try {
      this.removeItemRuns(new Set(items));
    } finally {
      this.removingLastFirst = false;
    }
  }

  private removeItemRuns(gone: Set<Item>): void {
    if (gone.size === 0) return;
    const runs: [number, number][] = [];
    if (gone.size <= FEW_ITEMS) {
      // A few items are found where they stand, without a walk through the pool.
      const places: number[] = [];
      for (const item of gone) {
        const at = this.items.lastIndexOf(item);
        if (at >= 0) places.push(at);
      }
      places.sort((a, b) => a - b);
      for (const at of places) {
        const last = runs[runs.length - 1];
        if (last && last[0] + last[1] === at) last[1]++;
        else runs.push([at, 1]);
      }
    } else {
      const list = this.items.slice();
      for (let i = 0; i < list.length; i++) {
        if (!gone.has(list[i])) continue;
        const start = i;
        while (i + 1 < list.length && gone.has(list[i + 1])) i++;
        runs.push([start, i - start + 1]);
      }
    }
    // From the end, so that the places of the runs still to go stay as found.
    for (let r = runs.length - 1; r >= 0; r--) this.items.splice(runs[r][0], runs[r][1]);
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
    const list = this.sortedList(id);
    return list ? list.slice() : [];
  }

  /**
   * The children of `id` in document order, as the index holds them: not to
   * be changed, and replaced by a new list when the children change.
   */
  childrenOf(id: string): readonly Item[] {
    return this.sortedList(id) ?? NO_ITEMS;
  }

  /**
   * The sorted children of `id`, then everything below the first child, then
   * everything below the second child, and so on.
   */
  getItemsRecursively(id: string): Item[] {
    const result: Item[] = [];
    const visited = new Set<string>([id]);
    const first = this.childrenOf(id);
    for (const item of first) result.push(item);
    const stack: { list: readonly Item[]; next: number }[] = [{ list: first, next: 0 }];
    while (stack.length) {
      const top = stack[stack.length - 1];
      if (top.next >= top.list.length) {
        stack.pop();
        continue;
      }
      const child = top.list[top.next++];
      if (visited.has(child.id)) continue;
      visited.add(child.id);
      const below = this.childrenOf(child.id);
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
    this.clearing = true;
    try {
      this.items.clear();
    } finally {
      this.clearing = false;
    }
    this.pendingChildren.clear();
    this.itemsById.clear();
    this.itemsByParentId.clear();
    this.progress.clear();
  }

  /** The document text: the records of all items, compact JSON. */
  poolToJSON(): string {
    return documentTextOf(this.items.slice());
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
    return this.prepareElements(parseDocumentElements(text, filePath), filePath);
  }

  /** The same for the parsed elements of a document text. */
  prepareElements(elements: unknown[], filePath: string | null = null): PreparedDocument {
    const builder = new DocumentBuilder(this.store, elements, filePath);
    builder.build(builder.total);
    return builder.finish();
  }

  /**
   * The same for the parsed elements of a large document, built in steps of
   * `stepSize`; `afterStep` (items done, total) runs between steps, and the
   * building waits for it, so that the page can draw its progress. The
   * elements are taken over: each entry of the array is let go once its item
   * is built.
   */
  async prepareDocumentInSteps(
    elements: unknown[],
    filePath: string | null,
    afterStep: (done: number, total: number) => Promise<void>,
    stepSize = 20000,
  ): Promise<PreparedDocument> {
    const builder = new DocumentBuilder(this.store, elements, filePath, true);
    while (builder.done < builder.total) {
      builder.build(stepSize);
      await afterStep(builder.done, builder.total);
    }
    return builder.finish();
  }

  /** Replaces the content with a prepared document; empties the undo and redo stacks. */
  loadDocument(document: PreparedDocument): void {
    // The pool takes the prepared items and maps over; they cannot serve twice.
    if (document.loaded) throw new Error('This document has already been loaded');
    document.loaded = true;
    this.isLoading = true;
    try {
      this.pendingChildren.clear();
      this.itemsById.clear();
      this.itemsByParentId.clear();
      this.itemsById.replace(document.byId);
      this.items.replace(document.items);
      for (const list of document.byParent.values()) this.unsorted.add(list);
      this.itemsByParentId.replace(document.byParent);
      this.progress.clear();
    } finally {
      this.isLoading = false;
    }
    this.store.history.clear();
  }

  /**
   * Gives distinct, valid order keys to the children of `parentId` that lack
   * them, keeping the order in which they are shown: siblings that share one
   * key (the first of them keeps it, the others get keys up to the next key),
   * and children whose stored position is not an order key (they sort at the
   * end of the list; they get keys after the last valid one). Without
   * `sharedKeys`, only the second kind. Runs inside a transaction; gives the
   * number of items changed.
   */
  repairOrderKeys(parentId: string, sharedKeys = true): number {
    const list = this.sortedList(parentId);
    if (!list || list.length < 1 || this.orderly.has(list) || (!sharedKeys && this.validKeys.has(list))) return 0;
    if (!needsRepair(list, sharedKeys)) {
      this.validKeys.add(list);
      if (sharedKeys) this.orderly.add(list);
      return 0;
    }
    // A copy: each new key puts a new list in the index.
    const sorted = list.slice();
    let changed = 0;
    let i = 0;
    while (i < sorted.length && sorted[i].positionIsValid && !sharedKeys) i++;
    while (i < sorted.length && sorted[i].positionIsValid) {
      const key = sorted[i].position;
      let j = i + 1;
      while (j < sorted.length && sorted[j].positionIsValid && sorted[j].position === key) j++;
      if (j - i > 1) {
        const upper = j < sorted.length && sorted[j].positionIsValid ? sorted[j].position : null;
        const keys = upper === null ? generatePositionsAfter(key, j - i - 1) : generatePositionsBetween(key, upper, j - i - 1);
        for (let k = i + 1; k < j; k++) sorted[k].updatePosition(keys[k - i - 1]);
        changed += j - i - 1;
      }
      i = j;
    }
    if (i < sorted.length) {
      const broken = sorted.slice(i);
      const keys = i > 0 ? generatePositionsAfter(sorted[i - 1].position, broken.length) : generatePositions(broken.length);
      broken.forEach((item, k) => item.updatePosition(keys[k]));
      changed += broken.length;
    }
    return changed;
  }

  /**
   * `count` keys between two neighbouring siblings, `lower` shown above
   * `upper`. When their keys leave no room (they are equal, or one is not a
   * key), the siblings' keys are repaired first, inside the running
   * transaction.
   */
  keysBetween(lower: Item, upper: Item, count: number): string[] {
    if (!(lower.positionIsValid && upper.positionIsValid && lower.position < upper.position)) {
      this.repairOrderKeys(lower.parent_id);
    }
    return generatePositionsBetween(lower.position, upper.position, count);
  }

  /** Puts removed items back at their former places in the document order. */
  restoreRemovedItems(index: number, items: Item[]): void {
    this.items.splice(index, 0, ...items);
  }
}

const NO_ITEMS: readonly Item[] = Object.freeze([]);

/** The children of one parent that joined or left its list (or moved in it) since the list was last read. */
interface PendingChildren {
  added: Set<Item>;
  removed: Set<Item>;
}

function sameItems(a: readonly Item[], b: readonly Item[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// Up to this many items are looked for one by one in a list; more take one pass.
const FEW_ITEMS = 32;

/**
 * A sorted sibling list with the noted changes folded in: the children that
 * left or moved are taken out and those that joined or moved are put where
 * they sort. A few changes are spliced into a copy; many, merged in one pass.
 * The result is marked orderly when `list` was and every child put in stands
 * between keys smaller and greater than its own, and as holding valid keys
 * when `list` was and every child put in has one.
 */
function spliced(
  list: readonly Item[],
  added: Set<Item>,
  removed: Set<Item>,
  orderly: WeakSet<readonly Item[]>,
  validKeys: WeakSet<readonly Item[]>,
): Item[] {
  if (added.size + removed.size > FEW_ITEMS) {
    const rest = list.filter((item) => !removed.has(item) && !added.has(item));
    return added.size > 0 ? mergeSorted(rest, sortByPosition([...added])) : rest;
  }
  const next = list.slice();
  for (const item of removed) {
    const at = next.indexOf(item);
    if (at >= 0) next.splice(at, 1);
  }
  for (const item of added) {
    if (removed.has(item)) continue;
    const at = next.indexOf(item);
    if (at >= 0) next.splice(at, 1);
  }
  let stillOrderly = orderly.has(list);
  let stillValid = stillOrderly || validKeys.has(list);
  for (const item of sortByPosition([...added])) {
    const at = insertionPoint(next, item);
    next.splice(at, 0, item);
    if (stillOrderly && !orderlyAt(next, at, item)) stillOrderly = false;
    if (!item.positionIsValid) stillValid = false;
  }
  if (stillOrderly) orderly.add(next);
  if (stillValid) validKeys.add(next);
  return next;
}

// Whether `item`, at `at` in a sorted list, has a valid key greater than the
// one above and smaller than the one below.
function orderlyAt(list: readonly Item[], at: number, item: Item): boolean {
  if (!item.positionIsValid) return false;
  const key = item.position;
  return (at === 0 || list[at - 1].position < key) && (at === list.length - 1 || key < list[at + 1].position);
}

// Two sorted lists in one.
function mergeSorted(a: readonly Item[], b: readonly Item[]): Item[] {
  const out = new Array<Item>(a.length + b.length);
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < a.length && j < b.length) out[k++] = compareByPosition(b[j], a[i]) < 0 ? b[j++] : a[i++];
  while (i < a.length) out[k++] = a[i++];
  while (j < b.length) out[k++] = b[j++];
  return out;
}

// Whether a sibling list holds a position that is not a key, or (with
// `sharedKeys`) one key twice.
// The list is in order (key, then id): a key held twice stands next to itself,
// so comparing neighbours finds it without a set of every key.
function needsRepair(list: readonly Item[], sharedKeys: boolean): boolean {
  let previous: string | null = null;
  for (const item of list) {
    if (!item.positionIsValid) return true;
    const key = item.position;
    if (sharedKeys && key === previous) return true;
    previous = key;
  }
  return false;
}

// Builds the items of a parsed document, element by element, and checks what
// makes it no document: an element that is no item, an id given twice, a
// chain of parents that loops.
class DocumentBuilder {
  readonly items: Item[];
  readonly byId = new Map<string, Item>();
  readonly byParent = new Map<string, Item[]>();
  done = 0;

  constructor(
    readonly store: DocumentRootStore,
    readonly elements: unknown[],
    readonly filePath: string | null,
    // Whether each element is let go once built. A large document is built
    // over several frames, and a full collection of the heap in one of them
    // would otherwise keep every parsed record to the next one, which the
    // engine may not make for a long time.
    private readonly release = false,
  ) {
    this.items = new Array<Item>(elements.length);
  }

  get total(): number {
    return this.elements.length;
  }

  build(count: number): void {
    const end = Math.min(this.total, this.done + count);
    const { elements, byId, byParent, items, store, filePath, release } = this;
    for (let i = this.done; i < end; i++) {
      const element = elements[i];
      if (release) elements[i] = undefined;
      const kept = checkRecord(element, i, filePath);
      // An element whose fields all fit gives them as it stands; keys outside the eight are not read.
      const item = kept === null ? new Item(store, element as Partial<PlainItem>, true) : this.itemKeeping(element, i);
      if (byId.has(item.id)) {
        throw new DocumentFormatError(filePath, duplicateIdProblem(i, item.id, items.indexOf(byId.get(item.id)!)));
      }
      items[i] = item;
      byId.set(item.id, item);
      const siblings = byParent.get(item.parent_id);
      if (siblings) siblings.push(item);
      else byParent.set(item.parent_id, [item]);
    }
    this.done = end;
  }

  private itemKeeping(element: unknown, index: number): Item {
    const { fields, kept } = readRecord(element, index, this.filePath);
    const item = new Item(this.store, fields, true);
    if (kept) item.keepWrittenValues(kept);
    return item;
  }

  finish(): PreparedDocument {
    // Every parent chain must end at "root", "trash" or an unknown id.
    // Marks: 1 while on the chain being walked, 2 once known to end well.
    const walk: Item[] = [];
    for (const start of this.items) {
      let item: Item | undefined = start;
      walk.length = 0;
      while (item && item._loadMark !== 2) {
        if (item._loadMark === 1) {
          throw new DocumentFormatError(this.filePath, parentLoopProblem(this.items.indexOf(item), item.id));
        }
        item._loadMark = 1;
        walk.push(item);
        const parent = this.byId.get(item.parent_id);
        // The file gives every child its own copy of the parent's id.
        if (parent) item._shareParentId(parent.id);
        item = parent;
      }
      for (const seen of walk) seen._loadMark = 2;
    }
    return { items: this.items, byId: this.byId, byParent: this.byParent, loaded: false };
  }
}
