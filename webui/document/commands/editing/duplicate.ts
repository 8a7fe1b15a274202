// Duplicating the selection: each selected item is copied with its whole
// subtree, and the copies stand together right after the last selected row.

import { Command } from '../../command';
import type { PlainItem } from '../../document-file';
import { createItemId } from '../../identifiers';
import type { Item } from '../../item';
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
    group.forEach((item, i) => this.duplicateItemAndChildren(item, item.parent_id, keys[i], store, records));
    // One change of the pool for all the copies, however many items they hold.
    store.pool.addItems(records);
  }

  /**
   * The records of a copy of `source` under `parentId` at `key` and of its
   * subtree (a parent before its children, children in their order),
   * appended to `out`. Gives the copy's id.
   */
  duplicateItemAndChildren(source: Item, parentId: string, key: string, store: RootStore, out: Partial<PlainItem>[]): string {
    const pool = store.pool;
    const copy = (item: Item, parent: string, position: string): string => {
      const id = createItemId();
      out.push({ id, text: item.text, finished: item.finished, finishedAt: item.finishedAt, parent_id: parent, position });
      return id;
    };

    // Depth first with a list of its own, so that deep trees cannot exhaust the stack.
    let rootId = '';
    const pending: { source: Item; parent: string; position: string }[] = [{ source, parent: parentId, position: key }];
    while (pending.length > 0) {
      const next = pending.pop()!;
      const copyId = copy(next.source, next.parent, next.position);
      if (rootId === '') rootId = copyId;
      const children = pool.getItemsByParentId(next.source.id);
      if (children.length === 0) continue;
      const childKeys = generatePositions(children.length);
      // Reversed, so that the first child comes off the list first.
      for (let i = children.length - 1; i >= 0; i--) {
        pending.push({ source: children[i], parent: copyId, position: childKeys[i] });
      }
    }
    return rootId;
  }
}
