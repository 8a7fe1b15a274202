// Moving the selection, the opened path and the edited item with the keyboard
// and the mouse. None of these change the document: they run without a
// transaction and leave no undo step. Lookups that find nothing (no
// selection, a column that is not shown, no neighbour, an id the pool does
// not hold) end the command without a change.

import { eventBus } from '../../event-bus';
import type { Column } from '../../columns';
import type { RootStore } from '../../root-store';
import { idParam, inContexts, InterfaceCommand, KeyOnlyCommand, later, resolveGroup } from '../shared';

export interface ItemIdParams extends Record<string, unknown> {
  itemId?: string;
}

/** The column that shows the first selected item. */
function anchorColumn(store: RootStore): Column | undefined {
  const first = store.ui.selection[0];
  return first === undefined ? undefined : store.columns.getColumnByChildId(first);
}

/** The pressed item, when the pool holds it. */
function pressedItem(store: RootStore, params: ItemIdParams | undefined): string | undefined {
  const id = idParam(params?.itemId);
  return id !== undefined && store.pool.getItemById(id) ? id : undefined;
}

/** A plain press on a row: selects the item alone. */
export class SelectCommand extends InterfaceCommand<ItemIdParams> {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['none', 'selection']);
  }

  execute(store: RootStore): void {
    console.log('SelectCommand', store.ui.context);
    const id = pressedItem(store, this.params);
    if (id !== undefined) store.ui.selectedItem(id);
  }
}

/** Ctrl-click (Cmd-click): adds a sibling of the selection. */
export class AddToSelectionCommand extends InterfaceCommand<ItemIdParams> {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['none', 'selection']);
  }

  execute(store: RootStore): void {
    const id = pressedItem(store, this.params);
    if (id === undefined) return;
    if (store.ui.selection.length === 0) store.ui.selectedItem(id);
    else store.ui.addItemToSelection(id);
  }
}

/** Shift-click: selects the range from the anchor to the pressed item. */
export class ExtendSelectionCommand extends InterfaceCommand<ItemIdParams> {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['none', 'selection']);
  }

  execute(store: RootStore): void {
    const ui = store.ui;
    const target = pressedItem(store, this.params);
    if (target === undefined) return;
    if (ui.selection.length === 0) {
      ui.selectedItem(target);
      return;
    }
    const anchor = ui.selection[0];
    const column = anchorColumn(store);
    if (!column) return;
    const rows = column.columnItems;
    const from = column.indexOf(anchor);
    const to = column.indexOf(target);
    if (from < 0 || to < 0) return;
    // The anchor first, then outward to the pressed item.
    const step = to >= from ? 1 : -1;
    const range: string[] = [];
    for (let i = from; ; i += step) {
      range.push(rows[i].item.id);
      if (i === to) break;
    }
    ui.selectedItem(range);
  }
}

/** A press into the text of another item while editing: the edit moves there. */
export class ChangeEditCaretCommand extends InterfaceCommand<ItemIdParams> {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['edition']);
  }

  execute(store: RootStore): void {
    const id = pressedItem(store, this.params);
    if (id === undefined) return;
    store.ui.setEditingItemId(id);
    eventBus.emit('startEditing', { itemId: id, trigger: 'CHANGE_ITEM_CARET' });
  }
}

/** Adds every item of the selection's column, in column order. */
export class SelectAllCommand extends InterfaceCommand {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['selection']);
  }

  execute(store: RootStore): void {
    const column = anchorColumn(store);
    if (!column) return;
    const rows = column.columnItems;
    if (rows.length === 0) return;
    store.ui.addItemsToSelection(rows.map((row) => row.item.id));
  }
}

export class SelectFirstCommand extends InterfaceCommand {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['selection']);
  }

  execute(store: RootStore): void {
    const first = anchorColumn(store)?.getFirstItem();
    if (first) store.ui.selectedItem(first.item.id);
  }
}

export class SelectLastCommand extends InterfaceCommand {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['selection']);
  }

  execute(store: RootStore): void {
    const last = anchorColumn(store)?.getLastItem();
    if (last) store.ui.selectedItem(last.item.id);
  }
}

/** Selects alone the item below the lowest selected one (or keeps the lowest). */
export class NavigateDownCommand extends KeyOnlyCommand {
  execute(store: RootStore): void {
    const column = anchorColumn(store);
    if (!column) return;
    const selection = store.ui.selection.slice();
    const next = column.getNextItemFromList(selection);
    if (next) {
      store.ui.selectedItem(next.item.id);
      return;
    }
    const group = resolveGroup(store, selection);
    if (group.length > 0) store.ui.selectedItem(group[group.length - 1].id);
  }
}

/** Selects alone the item above the topmost selected one (or keeps the topmost). */
export class NavigateUpCommand extends KeyOnlyCommand {
  execute(store: RootStore): void {
    const column = anchorColumn(store);
    if (!column) return;
    const selection = store.ui.selection.slice();
    const previous = column.getPreviousItemFromList(selection);
    if (previous) {
      store.ui.selectedItem(previous.item.id);
      return;
    }
    const group = resolveGroup(store, selection);
    if (group.length > 0) store.ui.selectedItem(group[0].id);
  }
}

/** Selects the parent of the opened item. */
export class NavigateLeftCommand extends KeyOnlyCommand {
  execute(store: RootStore): void {
    const path = store.ui.path;
    const parent = path.length >= 2 ? path[path.length - 2] : undefined;
    if (parent !== undefined && store.pool.getItemById(parent)) store.ui.selectedItem(parent);
  }
}

/** Selects the first child of the first selected item. */
export class NavigateRightCommand extends KeyOnlyCommand {
  execute(store: RootStore): void {
    const first = store.ui.selection[0];
    if (first === undefined) return;
    const child = store.columns.getColumnById(first)?.getFirstItem();
    if (child) store.ui.selectedItem(child.item.id);
  }
}

/**
 * Shift+Down: grows the range downward while the moving end stands at or below
 * the anchor, and shrinks it from above otherwise.
 */
export class ExtendSelectionDownCommand extends KeyOnlyCommand {
  execute(store: RootStore): void {
    extendSelection(store, 1);
  }
}

/** Shift+Up: the mirror of `ExtendSelectionDownCommand`. */
export class ExtendSelectionUpCommand extends KeyOnlyCommand {
  execute(store: RootStore): void {
    extendSelection(store, -1);
  }
}

function extendSelection(store: RootStore, direction: 1 | -1): void {
  const selection = store.ui.selection;
  if (selection.length === 0) return;
  const anchor = selection[0];
  const end = selection[selection.length - 1];
  const column = anchorColumn(store);
  if (!column) return;
  const rows = column.columnItems;
  const anchorAt = column.indexOf(anchor);
  const endAt = column.indexOf(end);
  if (anchorAt < 0 || endAt < 0) return;
  if (endAt === anchorAt || Math.sign(endAt - anchorAt) === direction) {
    // Grow at the moving end.
    const neighbour = rows[endAt + direction];
    if (!neighbour || selection.includes(neighbour.item.id)) return;
    selection.push(neighbour.item.id);
  } else {
    // Shrink toward the anchor.
    selection.pop();
  }
}

/** Alt+Left (Cmd+Left) while editing: the edit moves to the parent. */
export class NavigateLeftFromEditCommand extends KeyOnlyCommand {
  execute(store: RootStore): void {
    if (!store.ui.editingItemId) return;
    const path = store.ui.path;
    const parent = path.length >= 2 ? path[path.length - 2] : undefined;
    if (parent === undefined || !store.pool.getItemById(parent)) return;
    store.ui.selectedItem(parent);
    editLater(store, parent);
  }
}

/** Alt+Right (Cmd+Right) while editing: the edit moves to the first child. */
export class NavigateRightFromEditCommand extends KeyOnlyCommand {
  execute(store: RootStore): void {
    const editing = store.ui.editingItemId;
    if (!editing) return;
    const child = store.columns.getColumnById(editing)?.getFirstItem();
    if (!child) return;
    store.ui.selectedItem(child.item.id);
    editLater(store, child.item.id);
  }
}

// The edited item changes one turn later; the editor losing the focus saves its text.
function editLater(store: RootStore, itemId: string): void {
  later(0, () => {
    if (!store.pool.getItemById(itemId)) return;
    store.ui.setEditingItemId(itemId);
    eventBus.emit('startEditing', { itemId, trigger: 'ENTER_SELECTED_ITEM' });
  });
}

/** Escape during a drag, and every mouse release: ends or drops the drag. */
export class CancelDragCommand extends InterfaceCommand {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['drag', 'selection']);
  }

  execute(store: RootStore): void {
    store.ui.setDragging(null);
  }
}
