// Deleting the selection and cleaning up the document: keys, the command
// menu's rows, the context menu's "Delete" and the floating menu's "Delete".

import { runInAction } from 'mobx';
import { bound, columnParams, commandOf, selectionColumnId, type CommandEntry } from '../../command-registry';
import type { RootStore } from '../../root-store';
import { at, keys, Triggers } from '../../triggers/table';
import { ExitEditCommand } from '../editing/editing-commands';
import {
  DeleteCommand,
  RemoveEmptyItemsCommand,
  TrashFinishedItemsCommand,
  TrashFinishedItemsInColumnCommand,
} from './delete-commands';

// prettier-ignore
export const DeleteWithKeyboard = at(12, keys('DeleteWithKeyboard', 'delete', 'delete', ['selection'], 'Delete the selection.', true, true, 'actions'));
// prettier-ignore
export const DeleteWithKeyboardAlt = at(13, keys('DeleteWithKeyboardAlt', 'backspace', 'backspace', ['selection'], 'Delete the selection. (Alternative)', true, true, 'actions'));

/** Deletes the selected items; while editing, ends the edit first and then deletes the edited item. */
export function deleteFromMenu(store: RootStore): void {
  const { context, editingId } = runInAction(() => ({ context: store.ui.context, editingId: store.ui.editingItemId }));
  const remove = () => runInAction(() => store.commands.executeCommand(new DeleteCommand(DeleteWithKeyboard.trigger)));
  if (context === 'edition') {
    runInAction(() => store.commands.executeCommand(new ExitEditCommand(Triggers.ExitEditWithMouse)));
    setTimeout(() => {
      // Ending the edit removes an item that was left blank: then nothing more goes.
      if (editingId && runInAction(() => store.pool.getItemById(editingId))) remove();
    }, 0);
    return;
  }
  remove();
}

export const deletingEntries = [
  {
    id: 'delete',
    create: commandOf(DeleteCommand),
    keys: [bound(DeleteWithKeyboard), bound(DeleteWithKeyboardAlt)],
    menus: [
      { menu: 'command', id: 'delete', order: 9, label: 'Delete', icon: 'trash', trigger: DeleteWithKeyboard.trigger },
      {
        menu: 'context-item',
        order: 14,
        group: 7,
        label: 'Delete',
        icon: 'trash',
        shows: DeleteWithKeyboard.trigger,
        preview: 'delete',
        closeFirst: false,
        trigger: DeleteWithKeyboard.trigger,
      },
      {
        menu: 'floating',
        order: 5,
        group: 3,
        when: ['selection', 'edition'],
        label: 'Delete',
        icon: 'trash',
        preview: 'delete',
        perform: (store) => deleteFromMenu(store),
      },
    ],
  },
  {
    id: 'remove-empty-items',
    create: commandOf(RemoveEmptyItemsCommand),
    menus: [
      {
        menu: 'command',
        id: 'remove-empty-items',
        order: 30,
        label: 'Remove Empty Items',
        icon: 'broom',
        trigger: Triggers.RemoveEmptyItems,
        when: ['selection', 'none'],
      },
    ],
  },
  {
    id: 'trash-finished-items',
    create: commandOf(TrashFinishedItemsCommand),
    menus: [
      {
        menu: 'command',
        id: 'trash-finished-items',
        order: 31,
        label: 'Delete Finished Items (All Data)',
        icon: 'check-double',
        trigger: Triggers.TrashFinishedItems,
        when: ['selection', 'none'],
      },
    ],
  },
  {
    id: 'trash-finished-items-in-column',
    create: commandOf(TrashFinishedItemsInColumnCommand),
    menus: [
      {
        menu: 'command',
        id: 'trash-finished-items-column',
        order: 32,
        label: 'Delete Finished Items (Current Column)',
        icon: 'check-double',
        trigger: Triggers.TrashFinishedItems,
        when: ['selection'],
        params: columnParams('columnId', selectionColumnId),
      },
    ],
  },
] as const satisfies readonly CommandEntry[];
