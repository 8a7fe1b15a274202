// The rows of the tree lists: the whole tree and the filtered tree of the
// move and restore picker (under a "Root" row, without the items being moved
// and everything inside them), and the two lists of the search dialog (no
// root row, top-level items at level 0, nothing excluded).

import { observe, untracked } from 'mobx';
import type { Item } from '../../document/item';
import { compareByPosition } from '../../document/positions';
import type { RootStore } from '../../document/root-store';

/** One row of a tree list. Lists are built afresh and never edited in place. */
export interface TreeNode {
  /** The item's id; on a root row the virtual parent it stands for ("root" or "trash"). */
  id: string;
  /** The item's text (empty when it has none); on a root row its label. */
  text: string;
  isRoot: boolean;
  level: number;
  item?: Item;
  /** Whether the row counts as a folder: its icon, and the stub line below it. */
  hasChildren: boolean;
  /**
   * For a row at level L >= 1, L flags: flag i says whether the row's ancestor
   * at level i+1 (for i = L-1 the row itself) is the last of its siblings.
   */
  isLastAtLevel?: boolean[];
}

export const TREE_BASE_INSET = 16;
export const TREE_LEVEL_WIDTH = 24;
export const TREE_ICON_SIZE = 20;
/** Where a vertical line lies inside its cell, and how far a horizontal one reaches past it. */
export const TREE_LINE_OFFSET = TREE_LEVEL_WIDTH / 2 - 2;
export const TREE_ROW_HEIGHT = 40;
export const TREE_ROW_GAP = 8;
/** Rows of the unfiltered move picker list, its root row included. */
export const MAX_TREE_NODES = 100;
/** Matching items that the move picker's filter keeps. */
export const MAX_FILTER_MATCHES = 100;
/** Rows of the search dialog's list for a blank query. */
export const MAX_SEARCH_NODES = 100;
/** Matching items that the search keeps for a query. */
export const MAX_SEARCH_MATCHES = 100;

export function isBlankQuery(query: string): boolean {
  return query.trim() === '';
}

function rootRow(hasChildren: boolean): TreeNode {
  return { id: 'root', text: 'Root', isRoot: true, level: 0, hasChildren };
}

function childIds(store: RootStore, id: string): readonly Item[] {
  return store.pool.itemsByParentId.get(id) ?? [];
}

function rowFlags(level: number, parentFlags: readonly boolean[], isLast: boolean): boolean[] | undefined {
  return level === 0 ? undefined : [...parentFlags, isLast];
}

/**
 * Depth-first walk of the document in position order, appending one row per
 * item until `limit` rows are listed.
 */
function walkTree(
  store: RootStore,
  list: TreeNode[],
  limit: number,
  topLevel: number,
  skip: (item: Item) => boolean,
  hasChildren: (item: Item) => boolean,
): void {
  const seen = new Set<string>();
  const walk = (parentId: string, level: number, flags: readonly boolean[]): boolean => {
    if (list.length >= limit) return false;
    const children = store.pool.getItemsByParentId(parentId).filter((child) => !skip(child));
    for (let i = 0; i < children.length; i++) {
      if (list.length >= limit) return false;
      const child = children[i];
      if (seen.has(child.id)) continue;
      seen.add(child.id);
      const own = rowFlags(level, flags, i === children.length - 1);
      list.push({
        id: child.id,
        text: child.text ?? '',
        isRoot: false,
        level,
        item: child,
        hasChildren: hasChildren(child),
        isLastAtLevel: own,
      });
      if (!walk(child.id, level + 1, own ?? [])) return false;
    }
    return true;
  };
  walk('root', topLevel, []);
}

/** The move and restore picker's whole-tree list: the root row and at most 99 items. */
export function buildTreeNodes(store: RootStore, excludedIds: Iterable<string>): TreeNode[] {
  const excluded = new Set(excludedIds);
  const list: TreeNode[] = [rootRow(false)];
  walkTree(
    store,
    list,
    MAX_TREE_NODES,
    1,
    (item) => excluded.has(item.id),
    (item) => childIds(store, item.id).some((child) => !excluded.has(child.id)),
  );
  if (list.length > 1) list[0] = rootRow(true);
  return list;
}

/** The search dialog's list for a blank query: the first 100 active items. */
export function buildSearchNodes(store: RootStore): TreeNode[] {
  const list: TreeNode[] = [];
  walkTree(
    store,
    list,
    MAX_SEARCH_NODES,
    0,
    () => false,
    (item) => item.hasChildren,
  );
  return list;
}

/**
 * The active items prepared for matching, one per list of active items that
 * the pool hands out (a new list whenever the tree changes): each text is
 * lowered once, and lowered again only when the item's text has changed;
 * the lowered texts are joined into one text, so that a keystroke is one
 * substring search over it.
 */
interface SearchIndex {
  readonly items: readonly Item[];
  /** The text that `lowered` was made from, or null while not lowered yet. */
  readonly texts: (string | null)[];
  readonly lowered: string[];
  /** The document's edit count at which each item's text was last read (0: never). */
  readonly readAt: Int32Array;
  /** The edit count at which every item's text was last read (0: never). */
  allReadAt: number;
  /** Moves on whenever one of the lowered texts is made anew. */
  version: number;
  /** The lowered texts joined by SEPARATOR, as they were at `joinedVersion`. */
  joined: string | null;
  joinedVersion: number;
  /** Where each item's text begins in `joined`; one more entry past the end. */
  starts: Int32Array | null;
  /** Whether a query has been matched against these items yet. */
  used: boolean;
  /** For the last excluded set, 1 for each item that is neither excluded nor below an excluded item. */
  searchable?: { excluded: ReadonlySet<string>; mask: Uint8Array };
}

/** Stands between the joined texts; a query holding it is matched item by item. */
const SEPARATOR = '\u0000';

const searchIndexes = new WeakMap<readonly Item[], SearchIndex>();

function searchIndexFor(items: readonly Item[]): SearchIndex {
  let index = searchIndexes.get(items);
  if (!index) {
    const size = items.length;
    index = {
      items,
      texts: new Array<string | null>(size).fill(null),
      lowered: new Array<string>(size).fill(''),
      readAt: new Int32Array(size),
      allReadAt: 0,
      version: 0,
      joined: null,
      joinedVersion: -1,
      starts: null,
      used: false,
    };
    searchIndexes.set(items, index);
  }
  return index;
}

/**
 * A count that moves on whenever the store's transaction manager records an
 * operation or opens or closes a transaction: every change of an item's text
 * (undo, redo and roll-backs included) does one or the other. A text read
 * under the current count is still the item's text.
 */
interface EditCount {
  value: number;
}

const editCounts = new WeakMap<RootStore, EditCount>();

function editCountOf(store: RootStore): number {
  let count = editCounts.get(store);
  if (!count) {
    const made: EditCount = { value: 1 };
    const bump = () => {
      made.value = made.value >= 0x7fffffff ? 1 : made.value + 1;
    };
    observe(store.transactions.currentOperations, bump);
    observe(store.transactions, 'transactionType', bump);
    editCounts.set(store, made);
    count = made;
  }
  return count.value;
}

/** The item's text in lower case, read anew unless read under this edit count. */
function loweredAt(index: SearchIndex, i: number, edits: number): string {
  if (index.readAt[i] === edits) return index.lowered[i];
  index.readAt[i] = edits;
  const text = index.items[i].text ?? '';
  if (text !== index.texts[i]) {
    index.texts[i] = text;
    index.lowered[i] = text.toLowerCase();
    index.version++;
  }
  return index.lowered[i];
}

/** Whether the joined text holds every item's current text without more work. */
function joinedIsCurrent(index: SearchIndex, edits: number): boolean {
  return index.joined !== null && index.allReadAt === edits && index.joinedVersion === index.version;
}

/** Reads every text under this edit count and joins the lowered texts anew when one changed. */
function joinTexts(index: SearchIndex, edits: number): { joined: string; starts: Int32Array } {
  const size = index.items.length;
  if (index.allReadAt !== edits) {
    for (let i = 0; i < size; i++) loweredAt(index, i, edits);
    index.allReadAt = edits;
  }
  if (index.joined === null || index.starts === null || index.joinedVersion !== index.version) {
    const starts = new Int32Array(size + 1);
    let at = 0;
    for (let i = 0; i < size; i++) {
      starts[i] = at;
      at += index.lowered[i].length + SEPARATOR.length;
    }
    starts[size] = at;
    index.joined = index.lowered.join(SEPARATOR);
    index.starts = starts;
    index.joinedVersion = index.version;
  }
  return { joined: index.joined, starts: index.starts };
}

/** The item whose text holds `at`: the last i from `from` on with starts[i] <= at. */
function itemAt(starts: Int32Array, at: number, from: number): number {
  let low = from;
  let high = starts.length - 2;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= at) low = middle;
    else high = middle - 1;
  }
  return low;
}

function sameIds(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const id of a) if (!b.has(id)) return false;
  return true;
}

/**
 * Marks the items that are neither excluded nor below an excluded item; kept
 * for as long as the list of active items and the excluded set stay.
 */
function searchableMask(index: SearchIndex, excluded: ReadonlySet<string>): Uint8Array {
  const kept = index.searchable;
  if (kept && sameIds(kept.excluded, excluded)) return kept.mask;
  const items = index.items;
  const mask = new Uint8Array(items.length);
  // Parents come before their children in this order, so one set follows
  // the excluded subtrees down.
  const blocked = new Set<string>();
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    if (excluded.has(item.id) || blocked.has(item.parent_id)) blocked.add(item.id);
    else mask[i] = 1;
  }
  index.searchable = { excluded: new Set(excluded), mask };
  return mask;
}

/**
 * Reads and lowers the texts of the current active items and joins them, and
 * marks the items that the excluded ids leave searchable, ahead of the first
 * keystroke. Reads the list of active items (so a reaction that calls it
 * follows that list) but nothing of the items themselves.
 */
export function prepareSearch(store: RootStore, excludedIds: Iterable<string> = []): number {
  const items = store.pool.activeItems;
  untracked(() => {
    const index = searchIndexFor(items);
    joinTexts(index, editCountOf(store));
    const excluded = new Set(excludedIds);
    if (excluded.size > 0) searchableMask(index, excluded);
  });
  return items.length;
}

/**
 * The active items whose text contains the query (case-insensitively, the
 * query as typed), in the pool's order, at most `limit`; items that are
 * excluded or lie below an excluded item are passed over.
 */
function findMatches(store: RootStore, query: string, limit: number, excluded: ReadonlySet<string>): Item[] {
  const needle = query.toLowerCase();
  const matches: Item[] = [];
  const index = searchIndexFor(store.pool.activeItems);
  const edits = editCountOf(store);
  const items = index.items;
  const mask = excluded.size > 0 ? searchableMask(index, excluded) : null;
  if (needle !== '' && !needle.includes(SEPARATOR) && (index.used || joinedIsCurrent(index, edits))) {
    // The query cannot reach across a separator, so each hit lies inside one
    // item's text; the search goes on from the next item's.
    const { joined, starts } = joinTexts(index, edits);
    let i = 0;
    while (i < items.length) {
      const at = joined.indexOf(needle, starts[i]);
      if (at < 0) break;
      i = itemAt(starts, at, i);
      if (!mask || mask[i] === 1) {
        matches.push(items[i]);
        if (matches.length >= limit) break;
      }
      i += 1;
    }
    return matches;
  }
  // The first query over a list not prepared reads only as far as it must.
  index.used = true;
  for (let i = 0; i < items.length; i++) {
    if (mask && mask[i] !== 1) continue;
    if (loweredAt(index, i, edits).includes(needle)) {
      matches.push(items[i]);
      if (matches.length >= limit) break;
    }
  }
  return matches;
}

/** The matches with their ancestors, each match standing in its place in the tree. */
function layoutMatches(store: RootStore, matches: readonly Item[], topLevel: number, excluded: ReadonlySet<string>): TreeNode[] {
  const pool = store.pool;
  const collected = new Map<string, Item>();
  for (const match of matches) {
    const chain: Item[] = [];
    const visited = new Set<string>([match.id]);
    let parentId = match.parent_id;
    while (parentId !== 'root' && parentId !== 'trash' && !visited.has(parentId)) {
      const parent = pool.getItemById(parentId);
      if (!parent) break;
      visited.add(parentId);
      chain.push(parent);
      parentId = parent.parent_id;
    }
    for (let i = chain.length - 1; i >= 0; i--) {
      const ancestor = chain[i];
      if (!collected.has(ancestor.id) && !excluded.has(ancestor.id)) collected.set(ancestor.id, ancestor);
    }
    if (!collected.has(match.id)) collected.set(match.id, match);
  }

  const byParent = new Map<string, Item[]>();
  for (const item of collected.values()) {
    const list = byParent.get(item.parent_id);
    if (list) list.push(item);
    else byParent.set(item.parent_id, [item]);
  }
  for (const list of byParent.values()) list.sort(compareByPosition);

  const out: TreeNode[] = [];
  const placed = new Set<string>();
  const lay = (parentId: string, level: number, flags: readonly boolean[]) => {
    const siblings = byParent.get(parentId);
    if (!siblings) return;
    siblings.forEach((item, i) => {
      if (placed.has(item.id)) return;
      placed.add(item.id);
      const own = rowFlags(level, flags, i === siblings.length - 1);
      out.push({
        id: item.id,
        text: item.text ?? '',
        isRoot: false,
        level,
        item,
        hasChildren: byParent.has(item.id) || item.hasChildren,
        isLastAtLevel: own,
      });
      lay(item.id, level + 1, own ?? []);
    });
  };
  lay('root', topLevel, []);
  return out;
}

/** The move picker's list for a query; the whole list itself for a blank one. */
export function filterTreeNodes(
  nodes: TreeNode[],
  query: string,
  store: RootStore,
  excludedIds: Iterable<string>,
): TreeNode[] {
  if (isBlankQuery(query)) return nodes;
  const excluded = new Set(excludedIds);
  const matches = findMatches(store, query, MAX_FILTER_MATCHES, excluded);
  if (matches.length === 0) return [];
  const rows = layoutMatches(store, matches, 1, excluded);
  return nodes.some((node) => node.isRoot) ? [rootRow(true), ...rows] : rows;
}

/** The search dialog's list for a query; the whole list itself for a blank one. */
export function filterSearchNodes(nodes: TreeNode[], query: string, store: RootStore): TreeNode[] {
  if (isBlankQuery(query)) return nodes;
  const none = new Set<string>();
  const matches = findMatches(store, query, MAX_SEARCH_MATCHES, none);
  if (matches.length === 0) return [];
  return layoutMatches(store, matches, 0, none);
}

/**
 * The row to highlight after the query changed: row 0 for a blank query,
 * else the first row whose text contains the query, else row 0.
 */
export function highlightForQuery(nodes: readonly TreeNode[], query: string): number {
  if (isBlankQuery(query)) return 0;
  const needle = query.toLowerCase();
  const index = nodes.findIndex((node) => node.text.toLowerCase().includes(needle));
  return index >= 0 ? index : 0;
}
