// The trash dialog's tree and its choice: every trashed subtree fully
// expanded under a "Trash" row, and the ordered set of chosen items, which
// never holds an item together with one of its descendants.

import type { Item } from '../document/item';
import type { RootStore } from '../document/root-store';
import type { TreeNode } from '../view/pickers/tree-nodes';

export const TRASH_ROOT_ID = 'trash';

// Siblings of the trash are listed by the web view's collation of their keys,
// not by the plain comparison that orders them everywhere else.
const collator = new Intl.Collator();

function sortedChildren(store: RootStore, id: string): Item[] {
  return store.pool.getItemsByParentId(id).sort((a, b) => collator.compare(a.position, b.position));
}

/** The root row and one row per item under the trash, depth first. */
export function buildTrashNodes(store: RootStore): TreeNode[] {
  const top = sortedChildren(store, TRASH_ROOT_ID);
  const nodes: TreeNode[] = [{ id: TRASH_ROOT_ID, text: 'Trash', isRoot: true, level: 0, hasChildren: top.length > 0 }];
  const seen = new Set<string>();
  // An explicit stack: trashed subtrees can be deep.
  const stack: { item: Item; level: number; flags: boolean[] }[] = [];
  const pushChildren = (children: Item[], level: number, flags: readonly boolean[]) => {
    for (let i = children.length - 1; i >= 0; i--) {
      stack.push({ item: children[i], level, flags: [...flags, i === children.length - 1] });
    }
  };
  pushChildren(top, 1, []);
  while (stack.length > 0) {
    const { item, level, flags } = stack.pop()!;
    if (seen.has(item.id)) continue;
    seen.add(item.id);
    nodes.push({
      id: item.id,
      text: item.text === '' ? 'Untitled' : item.text,
      isRoot: false,
      level,
      item,
      hasChildren: item.hasChildren,
      isLastAtLevel: flags,
    });
    pushChildren(sortedChildren(store, item.id), level + 1, flags);
  }
  return nodes;
}

/** Every item below `id` at any depth; none for an id the pool does not hold. */
export function descendantsOf(store: RootStore, id: string): string[] {
  const out: string[] = [];
  if (!store.pool.getItemById(id)) return out;
  const seen = new Set<string>([id]);
  const stack = [id];
  while (stack.length > 0) {
    const current = stack.pop()!;
    for (const child of store.pool.getItemsByParentId(current)) {
      if (seen.has(child.id)) continue;
      seen.add(child.id);
      out.push(child.id);
      stack.push(child.id);
    }
  }
  return out;
}

export interface ChoiceSets {
  checkedIds: Set<string>;
  disabledIds: Set<string>;
}

/** Checked: the chosen items and their subtrees; disabled: the subtrees alone. */
export function choiceSets(store: RootStore, choice: readonly string[]): ChoiceSets {
  const checkedIds = new Set<string>();
  const disabledIds = new Set<string>();
  for (const id of choice) {
    checkedIds.add(id);
    for (const below of descendantsOf(store, id)) {
      checkedIds.add(below);
      disabledIds.add(below);
    }
  }
  return { checkedIds, disabledIds };
}

/**
 * The choice after a toggle of `id`. The root row and the descendants of a
 * chosen item cannot be toggled: the same choice comes back.
 */
export function toggleChoice(store: RootStore, choice: readonly string[], id: string): readonly string[] {
  if (id === TRASH_ROOT_ID) return choice;
  const { disabledIds } = choiceSets(store, choice);
  if (disabledIds.has(id)) return choice;
  const below = new Set(descendantsOf(store, id));
  if (choice.includes(id)) return choice.filter((chosen) => chosen !== id && !below.has(chosen));
  return [...choice.filter((chosen) => !below.has(chosen)), id];
}
