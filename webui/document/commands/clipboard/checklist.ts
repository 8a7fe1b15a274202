// The checklist text in which items travel through the clipboard: one line per
// item, two blanks per level of depth, "- ", "[x]" or "[ ]", a blank and the
// item's text. Lines are joined by LF and read at LF alone: a line that keeps
// a carriage return (text with CR LF or CR line ends) is no checklist line.
// Other lines are skipped as well.

import type { Item } from '../../item';
import type { RootStore } from '../../root-store';

export interface ChecklistNode {
  text: string;
  finished: boolean;
  children: ChecklistNode[];
}

/** What one read of a checklist takes at most, so that a huge clipboard cannot stall the window. */
export interface ChecklistLimits {
  /** Items read; later lines are ignored. */
  maxItems: number;
  /** Levels of nesting; deeper lines join the deepest level allowed. */
  maxDepth: number;
  /** Characters of one item's text; the rest is cut off. */
  maxTextLength: number;
  /** Characters of the whole text that are looked at. */
  maxTextSize: number;
}

export const CHECKLIST_LIMITS: Readonly<ChecklistLimits> = Object.freeze({
  maxItems: 10_000,
  maxDepth: 32,
  maxTextLength: 10_000,
  maxTextSize: 8_000_000,
});

export interface ChecklistReading {
  roots: ChecklistNode[];
  /** Number of items read. */
  count: number;
  /** True when a limit left part of the text out. */
  limited: boolean;
}

export interface ChecklistEntry {
  depth: number;
  item: ChecklistNode;
}

const LINE = /^(\s*)- \[(x| |)\] (.+)$/i;

function checklistLine(item: Item, depth: number): string {
  return '  '.repeat(depth) + '- ' + (item.finished ? '[x]' : '[ ]') + ' ' + item.text;
}

/** The item's line followed by the lines of its subtree (children by position), joined by LF. */
export function itemToChecklistLines(item: Item, store: RootStore, depth: number): string {
  const lines: string[] = [];
  const seen = new Set<string>();
  const pending: { item: Item; depth: number }[] = [{ item, depth }];
  while (pending.length > 0) {
    const next = pending.pop()!;
    if (seen.has(next.item.id)) continue;
    seen.add(next.item.id);
    lines.push(checklistLine(next.item, next.depth));
    const children = store.pool.getItemsByParentId(next.item.id);
    for (let i = children.length - 1; i >= 0; i--) pending.push({ item: children[i], depth: next.depth + 1 });
  }
  return lines.join('\n');
}

/** The checklist text of the items (sorted by the caller) and their subtrees; no LF at the end. */
export function itemsToChecklistText(items: readonly Item[], store: RootStore): string {
  return items.map((item) => itemToChecklistLines(item, store, 0)).join('\n');
}

/** Each node's parent is the nearest earlier node of smaller depth. */
export function buildChecklistTree(entries: readonly ChecklistEntry[]): ChecklistNode[] {
  return buildTree(entries, Infinity).roots;
}

function buildTree(entries: readonly ChecklistEntry[], maxDepth: number): { roots: ChecklistNode[]; clamped: boolean } {
  const roots: ChecklistNode[] = [];
  const stack: ChecklistEntry[] = [];
  let clamped = false;
  for (const entry of entries) {
    while (stack.length > 0 && stack[stack.length - 1].depth >= entry.depth) stack.pop();
    // The node would stand at level `stack.length`; beyond the limit it joins the deepest level.
    if (stack.length >= maxDepth) {
      stack.length = maxDepth - 1;
      clamped = true;
    }
    if (stack.length === 0) roots.push(entry.item);
    else stack[stack.length - 1].item.children.push(entry.item);
    stack.push(entry);
  }
  return { roots, clamped };
}

// A cut that leaves no lone half of a surrogate pair at the end.
function cutText(text: string, length: number): string {
  if (text.length <= length) return text;
  let cut = text.slice(0, length);
  const last = cut.charCodeAt(cut.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return cut;
}

/** Reads a checklist text within the limits. */
export function readChecklist(text: string, limits: ChecklistLimits = CHECKLIST_LIMITS): ChecklistReading {
  const entries: ChecklistEntry[] = [];
  let limited = false;
  let source = text;
  if (source.length > limits.maxTextSize) {
    source = source.slice(0, limits.maxTextSize);
    limited = true;
  }
  // Leading white space of a line is counted in full; the text part is cut.
  const lineScan = limits.maxTextLength + 4096;
  let start = 0;
  while (start <= source.length) {
    if (entries.length >= limits.maxItems) {
      if (/\S/.test(source.slice(start))) limited = true;
      break;
    }
    let end = source.indexOf('\n', start);
    if (end < 0) end = source.length;
    let line = source.slice(start, Math.min(end, start + lineScan));
    // The part of a long line that is not looked at still decides whether it is one.
    const unread = end - start > lineScan ? source.slice(start + lineScan, end) : '';
    start = end + 1;
    if (unread !== '') {
      limited = true;
      if (/[\r\u2028\u2029]/.test(unread)) continue;
    }
    if (line.trim() === '') continue;
    const match = LINE.exec(line);
    if (!match) continue;
    line = match[3].trim();
    if (line.length > limits.maxTextLength) {
      line = cutText(line, limits.maxTextLength);
      limited = true;
    }
    entries.push({
      depth: match[1].length / 2,
      item: { text: line, finished: match[2].toLowerCase() === 'x', children: [] },
    });
  }
  const tree = buildTree(entries, limits.maxDepth);
  return { roots: tree.roots, count: entries.length, limited: limited || tree.clamped };
}

/** The root nodes of a checklist text (empty when no line matches). */
export function parseChecklistText(text: string): ChecklistNode[] {
  return readChecklist(text).roots;
}
