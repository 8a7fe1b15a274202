// Moving and indenting the selection: keys, the command menu's rows and the
// context menu's "Move" submenu.

import { bound, commandOf, type CommandEntry } from '../../command-registry';
import { at, keys, type Trigger } from '../../triggers/table';
import {
  IndentCommand,
  MoveSelectionDownCommand,
  MoveSelectionFirstCommand,
  MoveSelectionLastCommand,
  MoveSelectionUpCommand,
  UnindentCommand,
} from './move-commands';

// prettier-ignore
export const MoveSelectionUpWithKeyboard = at(31, keys('MoveSelectionUpWithKeyboard', 'ctrl+arrowup', 'meta+arrowup', ['selection'], 'Move the selection up.', true, true, 'move'));
// prettier-ignore
export const MoveSelectionDownWithKeyboard = at(32, keys('MoveSelectionDownWithKeyboard', 'ctrl+arrowdown', 'meta+arrowdown', ['selection'], 'Move the selection down.', true, true, 'move'));
// prettier-ignore
export const MoveSelectionFirstWithKeyboard = at(33, keys('MoveSelectionFirstWithKeyboard', 'ctrl+home', 'meta+home', ['selection'], 'Move the selection to the top of the column.', true, true, 'move'));
// prettier-ignore
export const MoveSelectionLastWithKeyboard = at(34, keys('MoveSelectionLastWithKeyboard', 'ctrl+end', 'meta+end', ['selection'], 'Move the selection to the bottom of the column.', true, true, 'move'));
// prettier-ignore
export const MoveToItemWithKeyboard = at(40, keys('MoveToItemWithKeyboard', 'ctrl+arrowleft', 'meta+arrowleft', ['selection'], 'Move selection to a new parent.', true, true, 'move'));
// prettier-ignore
export const IndentSelectionWithKeyboard = at(43, keys('IndentSelectionWithKeyboard', 'tab', 'tab', ['selection'], 'Indent selection as children of the previous item.', true, true, 'move'));
// prettier-ignore
export const UnindentSelectionWithKeyboard = at(44, keys('UnindentSelectionWithKeyboard', 'shift+tab', 'shift+tab', ['selection'], 'Unindent selection to parent level.', true, true, 'move'));
// prettier-ignore
export const IndentItemFromEditWithKeyboard = at(46, keys('IndentItemFromEditWithKeyboard', 'tab', 'tab', ['edition'], 'Indent(move) current selection as child of the previous item.', true, true, 'editing'));
// prettier-ignore
export const UnindentItemFromEditWithKeyboard = at(47, keys('UnindentItemFromEditWithKeyboard', 'shift+tab', 'shift+tab', ['edition'], 'Unindent(move) current selection to parent level.', true, true, 'editing'));

/** A row of the context menu's "Move" submenu: acts at once on the selection. */
function moveRow(order: number, label: string, icon: string, trigger: Trigger) {
  return {
    menu: 'context-item',
    order,
    group: 5,
    submenu: 'Move',
    label,
    icon,
    shows: trigger,
    preview: 'selection',
    closeFirst: false,
    trigger,
  } as const;
}

export const movingEntries = [
  {
    id: 'move-to',
    // The move picker, in its move mode: no command, no transaction.
    perform: (store) => store.ui.openModal('dialog-movemenu'),
    keys: [bound(MoveToItemWithKeyboard, { preventDefault: true })],
    menus: [
      {
        menu: 'command',
        id: 'move-to',
        order: 10,
        label: 'Move To ...',
        icon: 'arrow-right-arrow-left',
        trigger: MoveToItemWithKeyboard.trigger,
        showKeys: false,
        when: ['selection'],
      },
    ],
  },
  {
    id: 'move-up',
    create: commandOf(MoveSelectionUpCommand),
    keys: [bound(MoveSelectionUpWithKeyboard)],
    menus: [
      { menu: 'command', id: 'move-up', order: 11, label: 'Move Up', icon: 'arrow-up', trigger: MoveSelectionUpWithKeyboard.trigger },
      moveRow(9, 'Move Up', 'arrow-up', MoveSelectionUpWithKeyboard.trigger),
    ],
  },
  {
    id: 'move-down',
    create: commandOf(MoveSelectionDownCommand),
    keys: [bound(MoveSelectionDownWithKeyboard)],
    menus: [
      { menu: 'command', id: 'move-down', order: 12, label: 'Move Down', icon: 'arrow-down', trigger: MoveSelectionDownWithKeyboard.trigger },
      moveRow(10, 'Move Down', 'arrow-down', MoveSelectionDownWithKeyboard.trigger),
    ],
  },
  {
    id: 'move-first',
    create: commandOf(MoveSelectionFirstCommand),
    keys: [bound(MoveSelectionFirstWithKeyboard)],
    menus: [
      {
        menu: 'command',
        id: 'move-first',
        order: 13,
        label: 'Move to First Position',
        icon: 'angles-up',
        trigger: MoveSelectionFirstWithKeyboard.trigger,
      },
      moveRow(8, 'Move to Top', 'arrow-up-to-line', MoveSelectionFirstWithKeyboard.trigger),
    ],
  },
  {
    id: 'move-last',
    create: commandOf(MoveSelectionLastCommand),
    keys: [bound(MoveSelectionLastWithKeyboard)],
    menus: [
      {
        menu: 'command',
        id: 'move-last',
        order: 14,
        label: 'Move to Last Position',
        icon: 'angles-down',
        trigger: MoveSelectionLastWithKeyboard.trigger,
      },
      moveRow(11, 'Move to Bottom', 'arrow-down-to-line', MoveSelectionLastWithKeyboard.trigger),
    ],
  },
  {
    id: 'indent',
    create: commandOf(IndentCommand),
    keys: [
      bound(IndentSelectionWithKeyboard, { preventDefault: true }),
      bound(IndentItemFromEditWithKeyboard, { preventDefault: true, editable: true }),
    ],
  },
  {
    id: 'unindent',
    create: commandOf(UnindentCommand),
    keys: [
      bound(UnindentSelectionWithKeyboard, { preventDefault: true }),
      bound(UnindentItemFromEditWithKeyboard, { preventDefault: true, editable: true }),
    ],
  },
] as const satisfies readonly CommandEntry[];
