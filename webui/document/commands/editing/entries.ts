// Editing, creating and finishing items: their keys, the command menu's rows,
// the context menu's "Edit", "Create" and "Duplicate" and the floating menu's
// editing and creation buttons.

import { runInAction } from 'mobx';
import { bound, commandOf, EMPTY_PARAMS, type CommandEntry } from '../../command-registry';
import type { Command } from '../../command';
import type { RootStore } from '../../root-store';
import { at, keys, Triggers } from '../../triggers/table';
import { DuplicateSelectionCommand } from './duplicate';
import {
  CreateChildCommand,
  CreateItemCommand,
  CreateRootItemCommand,
  EnterEditCommand,
  ExitEditCommand,
  ToggleFinishedCommand,
} from './editing-commands';

// prettier-ignore
export const EnterEditWithKeyboard = at(1, keys('EnterEditWithKeyboard', 'enter', 'enter', ['selection'], 'Enter edit mode.', true, true, 'editing'));
// prettier-ignore
export const EnterEditWithKeyboardAlt = at(2, keys('EnterEditWithKeyboardAlt', 'f2', 'f2', ['selection'], 'Enter edit mode. (Alternative)', false, true, 'editing'));
// prettier-ignore
export const CreateRootItemAndEnterEditWithKeyboard = at(4, keys('CreateRootItemAndEnterEditWithKeyboard', 'enter', 'enter', ['none'], 'Create a new root item.', true, true, 'creation'));
// prettier-ignore
export const CreateItemWithKeyboard = at(5, keys('CreateItemWithKeyboard', 'shift+enter', 'shift+enter', ['selection'], 'Create a new item.', true, true, 'creation'));
// prettier-ignore
export const CreateChildWithKeyboard = at(6, keys('CreateChildWithKeyboard', 'ctrl+enter', 'meta+enter', ['selection'], 'Create a child item.', true, true, 'creation'));
// prettier-ignore
export const ToggleFinishedWithKeyboard = at(20, keys('ToggleFinishedWithKeyboard', 'space', 'space', ['selection'], 'Toggle the finished status.', true, true, 'status'));
// prettier-ignore
export const DuplicateSelectionWithKeyboard = at(21, keys('DuplicateSelectionWithKeyboard', 'ctrl+d', 'meta+d', ['selection'], 'Duplicate the selection.', true, true, 'actions'));
// prettier-ignore
export const CreateChildFromEditWithKeyboard = at(51, keys('CreateChildFromEditWithKeyboard', 'ctrl+enter', 'meta+enter', ['edition'], 'Create a child item.', true, true, 'editing'));

/** Editing starts on the first selected item, caret at the end. */
const SELECTED_ITEM = Object.freeze({ trigger: 'ENTER_SELECTED_ITEM' });

function execute(store: RootStore, command: Command): void {
  runInAction(() => store.commands.executeCommand(command));
}

export const editingEntries = [
  {
    id: 'enter-edit',
    create: commandOf(EnterEditCommand),
    keys: [
      bound(EnterEditWithKeyboard, { preventDefault: true, params: SELECTED_ITEM }),
      bound(EnterEditWithKeyboardAlt, { params: SELECTED_ITEM }),
    ],
    menus: [
      {
        menu: 'command',
        id: 'enter-edit',
        order: 4,
        label: 'Edit Item',
        icon: 'pen',
        trigger: EnterEditWithKeyboard.trigger,
        params: () => ({ trigger: 'ENTER_SELECTED_ITEM' }),
      },
      {
        menu: 'context-item',
        order: 1,
        group: 1,
        label: 'Edit',
        icon: 'pen-to-square',
        shows: Triggers.EnterEditWithMouse,
        preview: 'item',
        closeFirst: true,
        trigger: Triggers.EnterEditWithMouse,
        params: ({ itemId }) => ({ trigger: 'ENTER_SELECTED_ITEM', itemId }),
      },
      {
        menu: 'floating',
        order: 1,
        group: 1,
        when: ['selection'],
        label: 'Edit',
        icon: 'pen-to-square',
        perform: (store) => {
          const first = runInAction(() => (store.ui.selection.length > 0 ? store.ui.selection[0] : null));
          if (!first) return;
          execute(store, new EnterEditCommand(Triggers.EnterEditWithMouse, { trigger: 'ENTER_SELECTED_ITEM', itemId: first }));
        },
      },
    ],
  },
  {
    id: 'exit-edit',
    create: commandOf(ExitEditCommand),
    menus: [
      {
        menu: 'floating',
        order: 2,
        group: 1,
        when: ['edition'],
        label: 'Exit Edit Mode',
        icon: 'check',
        perform: (store) => execute(store, new ExitEditCommand(Triggers.ExitEditWithMouse)),
      },
    ],
  },
  {
    id: 'create-root-item',
    create: commandOf(CreateRootItemCommand),
    keys: [bound(CreateRootItemAndEnterEditWithKeyboard, { preventDefault: true })],
  },
  {
    id: 'create-item',
    create: commandOf(CreateItemCommand),
    keys: [bound(CreateItemWithKeyboard, { params: EMPTY_PARAMS })],
    menus: [
      {
        menu: 'command',
        id: 'create-item',
        order: 5,
        label: 'Create New Item',
        icon: 'plus',
        trigger: CreateItemWithKeyboard.trigger,
        params: () => ({}),
      },
      {
        menu: 'context-item',
        order: 2,
        group: 2,
        submenu: 'Create',
        label: 'Create Below',
        icon: 'diagram-next',
        shows: EnterEditWithKeyboard.trigger,
        preview: 'after-item',
        closeFirst: true,
        trigger: Triggers.CreateItemWithMenu,
        params: ({ itemId }) => ({ afterItemId: itemId }),
      },
      {
        // Over the empty part of a column: after its last row, or as the first child of an empty column.
        menu: 'context-column',
        order: 1,
        group: 1,
        label: 'Create New Item',
        icon: 'plus',
        shows: Triggers.CreateItemWithMenu,
        preview: 'end-of-column',
        closeFirst: true,
        trigger: Triggers.CreateItemWithMenu,
        perform: (store, { columnId }, last) => {
          store.ui.openFolder(columnId);
          if (last !== undefined) execute(store, new CreateItemCommand(Triggers.CreateItemWithMenu, { afterItemId: last }));
          else execute(store, new CreateChildCommand(Triggers.CreateItemWithColumnMenu, { parentId: columnId }));
        },
      },
      {
        menu: 'floating',
        order: 3,
        group: 2,
        when: ['selection', 'edition'],
        label: 'Create Below',
        icon: 'diagram-next',
        preview: 'after-item',
        perform: (store, target) => {
          if (target) execute(store, new CreateItemCommand(Triggers.CreateItemWithMenu, { afterItemId: target }));
        },
      },
    ],
  },
  {
    id: 'create-child',
    create: commandOf(CreateChildCommand),
    keys: [
      bound(CreateChildWithKeyboard, { params: EMPTY_PARAMS }),
      bound(CreateChildFromEditWithKeyboard, { params: EMPTY_PARAMS, editable: true }),
    ],
    menus: [
      {
        menu: 'command',
        id: 'create-child',
        order: 6,
        label: 'Create Child Item',
        icon: 'plus-circle',
        trigger: CreateChildWithKeyboard.trigger,
        params: () => ({}),
      },
      {
        menu: 'context-item',
        order: 3,
        group: 2,
        submenu: 'Create',
        label: 'Create Child',
        icon: 'diagram-subtask',
        shows: CreateChildWithKeyboard.trigger,
        preview: 'end-of-items-column',
        closeFirst: true,
        trigger: Triggers.CreateItemWithColumnMenu,
        perform: (store, { itemId }) => {
          if (itemId === null) return;
          store.ui.openFolder(itemId);
          execute(store, new CreateChildCommand(Triggers.CreateItemWithColumnMenu, { parentId: itemId }));
        },
      },
      {
        menu: 'floating',
        order: 4,
        group: 2,
        when: ['selection', 'edition'],
        label: 'Create Child',
        icon: 'diagram-subtask',
        preview: 'end-of-items-column',
        perform: (store, target) => {
          if (target) execute(store, new CreateChildCommand(CreateChildWithKeyboard.trigger, { parentId: target }));
        },
      },
    ],
  },
  {
    id: 'toggle-finished',
    create: commandOf(ToggleFinishedCommand),
    keys: [bound(ToggleFinishedWithKeyboard)],
    menus: [
      {
        menu: 'command',
        id: 'toggle-status',
        order: 7,
        label: 'Toggle Status',
        icon: 'check-circle',
        trigger: ToggleFinishedWithKeyboard.trigger,
      },
    ],
  },
  {
    id: 'duplicate',
    create: commandOf(DuplicateSelectionCommand),
    keys: [bound(DuplicateSelectionWithKeyboard, { preventDefault: true, editable: true })],
    menus: [
      {
        menu: 'command',
        id: 'duplicate',
        order: 8,
        label: 'Duplicate',
        icon: 'clone',
        trigger: DuplicateSelectionWithKeyboard.trigger,
      },
      {
        menu: 'context-item',
        order: 7,
        group: 4,
        label: 'Duplicate',
        icon: 'copy',
        shows: DuplicateSelectionWithKeyboard.trigger,
        preview: 'selection',
        closeFirst: false,
        trigger: Triggers.DuplicateSelectionWithMouse,
      },
    ],
  },
] as const satisfies readonly CommandEntry[];
