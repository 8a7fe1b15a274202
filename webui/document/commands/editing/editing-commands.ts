// Creating empty items and opening them for edit, entering and leaving the
// edit of an item, moving the edit to a neighbour, storing an item's text and
// finishing or reopening items. The item editor answers the events sent here
// ("startEditing", "endEditing").

import { Command } from '../../command';
import { eventBus, type EditingTrigger } from '../../event-bus';
import { createItemId } from '../../identifiers';
import { generatePositionsAfter } from '../../positions';
import type { RootStore } from '../../root-store';
import { Triggers } from '../../triggers';
import { generatePositionsAfterChildren, generatePositionsAfterLastItem } from '../moving/order-keys';
import { afterCommand, hasChildren, idParam, inContexts, InterfaceCommand, isBlank, nothingToDo, removeFromPath } from '../shared';

/** Delay between the edit state and the editor's start for a double click. */
export const MOUSE_EDIT_DELAY_MS = 100;

export interface CreateChildParams extends Record<string, unknown> {
  parentId?: string;
}

export interface CreateItemParams extends Record<string, unknown> {
  afterItemId?: string;
}

export interface EnterEditParams extends Record<string, unknown> {
  itemId?: string;
  /** The editing trigger handed on to the editor. */
  trigger?: EditingTrigger;
}

export interface CaretParams extends Record<string, unknown> {
  itemId: string;
  caretPosition?: number;
}

export interface ChangeTextParams extends Record<string, unknown> {
  itemId: string;
  value: string;
}

export interface ChangeFinishedParams extends Record<string, unknown> {
  itemId: string;
  value: boolean;
}

/** Adds an empty item and, once the command has returned, selects, opens and edits it. */
function addEmptyItemAndEdit(store: RootStore, parentId: string, position: string): void {
  const item = store.pool.addItem({
    id: createItemId(),
    text: '',
    parent_id: parentId,
    position,
    finished: false,
    finishedAt: null,
  });
  const id = item.id;
  // Runs after the creation's transaction has been committed, and before
  // the next frame: the new row shows edited in the frame that first shows
  // it, where a timer let a frame show it first unselected.
  afterCommand(() => {
    if (!store.pool.getItemById(id)) return;
    store.ui.setEditingItemId(id);
    store.ui.selectedItem(id);
    store.ui.openFolder(id);
    eventBus.emit('startEditing', { itemId: id, trigger: 'ENTER_NEW_ITEM' });
  });
}

/** A new empty child at the end of the parent's column. */
export class CreateChildCommand extends Command<CreateChildParams> {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['edition', 'selection', 'dialog-contextmenu', 'none']);
  }

  execute(store: RootStore): void {
    const parentId = idParam(this.params?.parentId) ?? store.ui.selection[0];
    const column = parentId === undefined ? undefined : store.columns.getColumnById(parentId);
    if (!column) return nothingToDo(store);
    const [key] = generatePositionsAfterLastItem(column, 1);
    addEmptyItemAndEdit(store, column.columnId, key);
  }
}

/** A new empty sibling right after the item. */
export class CreateItemCommand extends Command<CreateItemParams> {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['edition', 'selection', 'dialog-contextmenu']);
  }

  execute(store: RootStore): void {
    const referenceId = idParam(this.params?.afterItemId) ?? store.ui.selection[0];
    const row = referenceId === undefined ? undefined : store.columns.getColumnItemByItemId(referenceId);
    if (!row) return nothingToDo(store);
    const next = row.getNextItem();
    const [key] = next
      ? store.pool.keysBetween(row.item, next.item, 1)
      : generatePositionsAfter(row.item.position, 1);
    addEmptyItemAndEdit(store, row.column.columnId, key);
  }
}

/** A new empty top-level item after the last one. */
export class CreateRootItemCommand extends Command {
  canExecute(store: RootStore): boolean {
    return store.ui.context === 'none' && store.file.currentFile !== null;
  }

  execute(store: RootStore): void {
    if (!this.canExecute(store)) return nothingToDo(store);
    const [key] = generatePositionsAfterChildren(store.pool.childrenOf('root'), 1);
    addEmptyItemAndEdit(store, 'root', key);
  }
}

/** The item becomes the edited item; its editor opens at once, or after a short delay for the mouse. */
export class EnterEditCommand extends InterfaceCommand<EnterEditParams> {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['selection', 'dialog-contextmenu', 'none']);
  }

  execute(store: RootStore): void {
    const itemId = idParam(this.params?.itemId) ?? store.ui.selection[0];
    if (itemId === undefined || !store.pool.getItemById(itemId)) return;
    store.ui.setEditingItemId(itemId);
    const payload = {
      ...this.params,
      itemId,
      trigger: this.params?.trigger ?? ('ENTER_SELECTED_ITEM' as EditingTrigger),
    };
    if (this.trigger.name === Triggers.EnterEditWithMouse.name) {
      setTimeout(() => eventBus.emit('startEditing', payload), MOUSE_EDIT_DELAY_MS);
    } else {
      eventBus.emit('startEditing', payload);
    }
  }
}

/**
 * Ends the edit. The editor first saves what it holds (its save joins this
 * transaction); an edited item left blank and without children is then
 * removed, in the same undo step. The edit always ends.
 */
export class ExitEditCommand extends Command {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['edition']);
  }

  execute(store: RootStore): void {
    const ui = store.ui;
    const editing = ui.editingItemId;
    if (editing) eventBus.emit('endEditing', { itemId: editing });
    const item = editing ? store.pool.getItemById(editing) : undefined;
    const column = item ? store.columns.getColumnByChildId(item.id) : undefined;
    if (item && column && isBlank(item.text) && !hasChildren(store, item)) {
      const above = column.getPreviousItemFromList([item.id]);
      store.pool.removeItemById(item.id);
      removeFromPath(store, item.id);
      ui.selection.clear();
      if (above) ui.selectedItem(above.item.id);
      else if (column.columnId !== 'root' && store.pool.getItemById(column.columnId)) ui.selectedItem(column.columnId);
    } else {
      // Leaving the edit of an item with text records nothing of its own.
      nothingToDo(store);
    }
    ui.setEditingItemId(null);
  }
}

/** Moves the edit to the next (or previous) item of the column; the editor has already saved. */
abstract class MoveEditCommand extends InterfaceCommand<CaretParams> {
  protected abstract readonly direction: 1 | -1;

  canExecute(store: RootStore): boolean {
    return inContexts(store, ['edition']);
  }

  execute(store: RootStore): void {
    const itemId = idParam(this.params?.itemId);
    const row = itemId === undefined ? undefined : store.columns.getColumnItemByItemId(itemId);
    if (!row) return;
    const target = this.direction === 1 ? row.getNextItem() : row.getPreviousItem();
    if (!target) return;
    const id = target.item.id;
    store.ui.setEditingItemId(id);
    store.ui.selectedItem(id);
    store.ui.openFolder(id);
    eventBus.emit('startEditing', {
      itemId: id,
      trigger: this.direction === 1 ? 'ARROW_DOWN' : 'ARROW_UP',
      caretPosition: this.params?.caretPosition,
    });
  }
}

export class ChangeEditCaretDownCommand extends MoveEditCommand {
  protected readonly direction = 1 as const;
}

export class ChangeEditCaretUpCommand extends MoveEditCommand {
  protected readonly direction = -1 as const;
}

/** Stores an item's text. An unchanged text or a vanished item records nothing. */
export class ChangeTextCommand extends Command<ChangeTextParams> {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['edition']);
  }

  execute(store: RootStore): void {
    const itemId = idParam(this.params?.itemId);
    const item = itemId === undefined ? undefined : store.pool.getItemById(itemId);
    const value = this.params?.value;
    if (!item || item.text === value) return nothingToDo(store);
    item.updateText(value as string);
  }
}

/** Sets an item's finished flag. The same flag again keeps its finish time. */
export class ChangeFinishedCommand extends Command<ChangeFinishedParams> {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['selection', 'none', 'edition']);
  }

  execute(store: RootStore): void {
    const itemId = idParam(this.params?.itemId);
    const item = itemId === undefined ? undefined : store.pool.getItemById(itemId);
    const value = this.params?.value;
    if (!item || item.finished === value) return nothingToDo(store);
    item.updateFinished(value as boolean);
  }
}

/**
 * Finishes every selected item when any of them is unfinished, and reopens
 * them all otherwise. Items already in the target state keep their times.
 */
export class ToggleFinishedCommand extends Command {
  canExecute(store: RootStore): boolean {
    return inContexts(store, ['selection']);
  }

  execute(store: RootStore): void {
    const items = store.ui.selection.map((id) => store.pool.getItemById(id)).filter((item) => item !== undefined);
    if (items.length === 0) return nothingToDo(store);
    const target = items.some((item) => !item.finished);
    // Every item is set, those already in the target state too: finishing a
    // mixed selection stamps them all with the time of this finish.
    for (const item of items) item.updateFinished(target);
  }
}
