// Undo and redo: their keys, which also act inside text fields.

import { bound, commandOf, type CommandEntry } from '../../command-registry';
import { at, keys } from '../../triggers/table';
import { RedoCommand, UndoCommand } from './history-commands';

// prettier-ignore
export const UndoWithKeyboard = at(35, keys('UndoWithKeyboard', 'ctrl+z', 'meta+z', ['selection', 'edition'], 'Undo the last action.', true, true, 'actions'));
// prettier-ignore
export const RedoWithKeyboard = at(36, keys('RedoWithKeyboard', 'ctrl+y', 'meta+shift+z', ['selection', 'edition'], 'Redo the last undone action.', true, true, 'actions'));

export const historyEntries = [
  { id: 'undo', create: commandOf(UndoCommand), keys: [bound(UndoWithKeyboard, { preventDefault: true, editable: true })] },
  { id: 'redo', create: commandOf(RedoCommand), keys: [bound(RedoWithKeyboard, { preventDefault: true, editable: true })] },
] as const satisfies readonly CommandEntry[];
