// The rows of the tree lists: the whole tree and the filtered tree of the
// move and restore picker (under a "Root" row, without the items being moved
// and everything inside them), and the two lists of the search dialog (no
// root row, top-level items at level 0, nothing excluded).

import type { Item } from '../document/item';
import { compareByPosition } from '../document/positions';
import type { RootStore } from '../document/root-store';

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
 * The active items whose text contains the query (case-insensitively, the
 * query as typed), in the pool's order, at most `limit`; items that are
 * excluded or lie below an excluded item are passed over.
 */
function findMatches(store: RootStore, query: string, limit: number, excluded: ReadonlySet<string>): Item[] {
  const needle = query.toLowerCase();
  const matches: Item[] = [];
  // Parents come before their children in this order, so one set follows
  // the excluded subtrees down.
  const blocked = new Set<string>();
  for (const item of store.pool.activeItems) {
    if (excluded.size > 0 && (excluded.has(item.id) || blocked.has(item.parent_id))) {
      blocked.add(item.id);
      continue;
    }
    if ((item.text ?? '').toLowerCase().includes(needle)) {
      matches.push(item);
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
