// The selection and navigation commands: their keys, and their rows in the
// command menu.

import { bound, commandOf, type CommandEntry } from '../../command-registry';
import { at, keys } from '../../triggers/table';
import {
  CancelDragCommand,
  ExtendSelectionDownCommand,
  ExtendSelectionUpCommand,
  NavigateDownCommand,
  NavigateLeftCommand,
  NavigateLeftFromEditCommand,
  NavigateRightCommand,
  NavigateRightFromEditCommand,
  NavigateUpCommand,
  SelectAllCommand,
  SelectFirstCommand,
  SelectLastCommand,
} from './selection-commands';

// prettier-ignore
export const SelectAllWithKeyboard = at(11, keys('SelectAllWithKeyboard', 'ctrl+a', 'meta+a', ['selection'], 'Select all items in a column.', true, true, 'selection'));
// prettier-ignore
export const NavigateUpWithKeyboard = at(23, keys('NavigateUpWithKeyboard', 'arrowup', 'arrowup', ['selection'], 'Select the item above.', true, true, 'selection'));
// prettier-ignore
export const NavigateDownWithKeyboard = at(24, keys('NavigateDownWithKeyboard', 'arrowdown', 'arrowdown', ['selection'], 'Select the item below.', true, true, 'selection'));
// prettier-ignore
export const NavigateLeftWithKeyboard = at(25, keys('NavigateLeftWithKeyboard', 'arrowleft', 'arrowleft', ['selection'], 'Select the item to the left.', true, true, 'selection'));
// prettier-ignore
export const NavigateRightWithKeyboard = at(26, keys('NavigateRightWithKeyboard', 'arrowright', 'arrowright', ['selection'], 'Select the item to the right.', true, true, 'selection'));
// prettier-ignore
export const ExtendSelectionUpWithKeyboard = at(27, keys('ExtendSelectionUpWithKeyboard', 'shift+arrowup', 'shift+arrowup', ['selection'], 'Extend the selection upward.', true, true, 'selection'));
// prettier-ignore
export const ExtendSelectionDownWithKeyboard = at(28, keys('ExtendSelectionDownWithKeyboard', 'shift+arrowdown', 'shift+arrowdown', ['selection'], 'Extend the selection downward.', true, true, 'selection'));
// prettier-ignore
export const SelectFirstWithKeyboard = at(29, keys('SelectFirstWithKeyboard', 'home', 'home', ['selection'], 'Select the first item in the column.', true, true, 'selection'));
// prettier-ignore
export const SelectLastWithKeyboard = at(30, keys('SelectLastWithKeyboard', 'end', 'end', ['selection'], 'Select the last item in the column.', true, true, 'selection'));
// prettier-ignore
export const CancelDragWithEsc = at(41, keys('CancelDragWithEsc', 'esc', 'esc', ['drag'], 'Cancel the drag action.', true, true, 'drag_drop'));
// prettier-ignore
export const NavigateLeftFromEditWithKeyboard = at(48, keys('NavigateLeftFromEditWithKeyboard', 'alt+arrowleft', 'meta+arrowleft', ['edition'], 'Navigate to parent item.', true, true, 'editing'));
// prettier-ignore
export const NavigateRightFromEditWithKeyboard = at(49, keys('NavigateRightFromEditWithKeyboard', 'alt+arrowright', 'meta+arrowright', ['edition'], 'Navigate to first child item.', true, true, 'editing'));

export const selectionEntries = [
  {
    id: 'select-all',
    create: commandOf(SelectAllCommand),
    keys: [bound(SelectAllWithKeyboard)],
    menus: [{ menu: 'command', id: 'select-all', order: 3, label: 'Select All', icon: 'list-check', trigger: SelectAllWithKeyboard.trigger }],
  },
  {
    id: 'select-first',
    create: commandOf(SelectFirstCommand),
    keys: [bound(SelectFirstWithKeyboard, { scrollsItself: true })],
    menus: [{ menu: 'command', id: 'select-first', order: 1, label: 'Select First Item', icon: 'angles-up', trigger: SelectFirstWithKeyboard.trigger }],
  },
  {
    id: 'select-last',
    create: commandOf(SelectLastCommand),
    keys: [bound(SelectLastWithKeyboard, { scrollsItself: true })],
    menus: [{ menu: 'command', id: 'select-last', order: 2, label: 'Select Last Item', icon: 'angles-down', trigger: SelectLastWithKeyboard.trigger }],
  },
  { id: 'navigate-down', create: commandOf(NavigateDownCommand), keys: [bound(NavigateDownWithKeyboard, { scrollsItself: true })] },
  { id: 'navigate-up', create: commandOf(NavigateUpCommand), keys: [bound(NavigateUpWithKeyboard, { scrollsItself: true })] },
  { id: 'navigate-right', create: commandOf(NavigateRightCommand), keys: [bound(NavigateRightWithKeyboard)] },
  { id: 'navigate-left', create: commandOf(NavigateLeftCommand), keys: [bound(NavigateLeftWithKeyboard)] },
  { id: 'extend-selection-down', create: commandOf(ExtendSelectionDownCommand), keys: [bound(ExtendSelectionDownWithKeyboard, { scrollsItself: true })] },
  { id: 'extend-selection-up', create: commandOf(ExtendSelectionUpCommand), keys: [bound(ExtendSelectionUpWithKeyboard, { scrollsItself: true })] },
  {
    id: 'cancel-drag',
    create: commandOf(CancelDragCommand),
    keys: [bound(CancelDragWithEsc)],
    menus: [{ menu: 'command', id: 'cancel-drag', order: 18, label: 'Cancel Drag', icon: 'xmark', trigger: CancelDragWithEsc.trigger }],
  },
  {
    id: 'navigate-left-from-edit',
    create: commandOf(NavigateLeftFromEditCommand),
    keys: [bound(NavigateLeftFromEditWithKeyboard, { preventDefault: true, editable: true })],
  },
  {
    id: 'navigate-right-from-edit',
    create: commandOf(NavigateRightFromEditCommand),
    keys: [bound(NavigateRightFromEditWithKeyboard, { preventDefault: true, editable: true })],
  },
] as const satisfies readonly CommandEntry[];
