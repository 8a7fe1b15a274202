// The built-in document templates. A template produces the complete item
// list of a new document, either from a stored tree of texts or by
// generation. Templates work on plain records only: they never touch the
// pool, the files or the interface state.

import type { PlainItem } from '../document/document-file';
import { createItemId } from '../document/identifiers';
import { generatePositions } from '../document/positions';
import { WEBSITE_CREATION_TREE } from './website-creation-tree';

/** One node of a stored template tree; an empty `children` list counts as none. */
export interface TemplateNode {
  text: string;
  children?: TemplateNode[];
}

/** A generated record: the eight item fields, times as the file writes them. */
export interface TemplateItem extends PlainItem {
  finished: false;
  finishedAt: null;
  createdAt: string;
  updatedAt: string;
}

export interface DocumentTemplate {
  id: string;
  name: string;
  description: string;
  /** Icon-font glyph shown at the left of the dialog row. */
  icon: string;
  /** A new list of records; every call makes new ids and new times. */
  generate: () => TemplateItem[];
}

function record(parentId: string, position: string, text: string, time: string): TemplateItem {
  return {
    id: createItemId(),
    parent_id: parentId,
    position,
    text,
    finished: false,
    finishedAt: null,
    createdAt: time,
    updatedAt: time,
  };
}

// The keys of a new list of `count` siblings are always the same: made once
// for each count (the lists only read them).
const firstKeys = new Map<number, readonly string[]>();
function keysOfNewList(count: number): readonly string[] {
  let keys = firstKeys.get(count);
  if (keys === undefined) firstKeys.set(count, (keys = Object.freeze(generatePositions(count))));
  return keys;
}

/**
 * The records of a stored tree in depth-first pre-order: each item is
 * followed by its whole subtree before its next sibling.
 */
export function buildTemplateItems(nodes: readonly TemplateNode[], parentId = 'root'): TemplateItem[] {
  const out: TemplateItem[] = [];
  appendTemplateItems(nodes, parentId, out);
  return out;
}

function appendTemplateItems(nodes: readonly TemplateNode[], parentId: string, out: TemplateItem[]): void {
  // One time per sibling list, taken when the list is started.
  const now = new Date().toISOString();
  const keys = keysOfNewList(nodes.length);
  nodes.forEach((node, index) => {
    const item = record(parentId, keys[index], node.text, now);
    out.push(item);
    if (node.children && node.children.length > 0) appendTemplateItems(node.children, item.id, out);
  });
}

/**
 * Appends a generated tree to `out`: `levelOneCount` items on level 1 and
 * `childCount` children under every item above `depth`, in depth-first
 * pre-order, texts "Task level L, item N".
 */
export function generateStressTestItems(
  parentId: string,
  level: number,
  levelOneCount: number,
  childCount: number,
  depth: number,
  out: TemplateItem[],
): void {
  if (level > depth) return;
  const count = level === 1 ? levelOneCount : childCount;
  const now = new Date().toISOString();
  const keys = keysOfNewList(count);
  for (let n = 1; n <= count; n++) {
    const item = record(parentId, keys[n - 1], `Task level ${level}, item ${n}`, now);
    out.push(item);
    if (level < depth) generateStressTestItems(item.id, level + 1, levelOneCount, childCount, depth, out);
  }
}

export const TEMPLATES: readonly DocumentTemplate[] = Object.freeze([
  {
    id: 'website-creation',
    name: 'Website Creation',
    description: 'Complete checklist for building a website from scratch',
    icon: 'globe',
    generate: () => buildTemplateItems(WEBSITE_CREATION_TREE, 'root'),
  },
  {
    id: 'stress-test',
    name: 'Stress Test',
    description: 'Large dataset for performance testing (20k+ items)',
    icon: 'chart-line',
    generate: () => {
      const out: TemplateItem[] = [];
      generateStressTestItems('root', 1, 30, 5, 5, out);
      return out;
    },
  },
]);

export function findTemplate(id: string): DocumentTemplate | undefined {
  return TEMPLATES.find((template) => template.id === id);
}
