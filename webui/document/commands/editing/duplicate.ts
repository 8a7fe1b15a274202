// Duplicating the selection: each selected item is copied with its whole
// subtree, and the copies stand together right after the last selected row.

import { Command } from '../../command';
import type { PlainItem } from '../../document-file';
import { createItemId } from '../../identifiers';
import type { Item } from '../../item';
import type { Pool } from '../../pool';
import { generatePositions } from '../../positions';
import type { RootStore } from '../../root-store';
import { generatePositionsAfterList } from '../moving/order-keys';
import { inContexts, nothingToDo, resolveGroup } from '../shared';

export class DuplicateSelectionCommand extends Command {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['selection', 'edition', 'dialog-contextmenu']);
  }

  execute(store: RootStore): void {
    const selection = store.ui.selection.slice();
    const column = selection.length > 0 ? store.columns.getColumnByChildId(selection[0]) : undefined;
    const group = resolveGroup(store, selection);
    if (!column || group.length === 0) return nothingToDo(store);
    // Every first-level key is made before anything is added.
    const keys = generatePositionsAfterList(column, selection, group.length);
    const records: Partial<PlainItem>[] = [];
    const freshKeys = (children: readonly Item[]) => generatePositions(children.length);
    group.forEach((item, i) => subtreeCopyRecords(store.pool, item, item.parent_id, keys[i], records, freshKeys));
    // One change of the pool for all the copies, however many items they hold.
    store.pool.addItems(records);
  }
}

/**
 * Appends to `out` the records of a copy of `source` under `parentId` at
 * `key` and of its subtree (a parent before its children, children in their
 * order), with new ids; gives the copy's id. The copies of each sibling list
 * get the keys `childKeys` makes for it, by default the originals' own.
 * Nothing enters the pool: the caller adds all records in one change.
 */
export function subtreeCopyRecords(
  pool: Pool,
  source: Item,
  parentId: string,
  key: string,
  out: Partial<PlainItem>[],
  childKeys: (children: readonly Item[]) => readonly string[] = (children) => children.map((child) => child.position),
): string {
  // Depth first with a list of its own, so that deep trees cannot exhaust the stack.
  let rootId = '';
  const pending: { source: Item; parent: string; position: string }[] = [{ source, parent: parentId, position: key }];
  while (pending.length > 0) {
    const next = pending.pop()!;
    const id = createItemId();
    const item = next.source;
    out.push({ id, text: item.text, finished: item.finished, finishedAt: item.finishedAt, parent_id: next.parent, position: next.position });
    if (rootId === '') rootId = id;
    const children = pool.childrenOf(item.id);
    if (children.length === 0) continue;
    const keys = childKeys(children);
    // Reversed, so that the first child comes off the list first.
    for (let i = children.length - 1; i >= 0; i--) pending.push({ source: children[i], parent: id, position: keys[i] });
  }
  return rootId;
}
