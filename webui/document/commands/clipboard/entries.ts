// Copy, cut and paste: their keys and their rows in the context menu.

import { bound, commandOf, EMPTY_PARAMS, type CommandEntry } from '../../command-registry';
import { at, keys, Triggers } from '../../triggers/table';
import { CopyCommand, CutCommand, PasteCommand } from './clipboard-commands';

// prettier-ignore
export const CopyWithKeyboard = at(14, keys('CopyWithKeyboard', 'ctrl+c', 'meta+c', ['selection'], 'Copy the selection.', true, true, 'actions'));
// prettier-ignore
export const CutWithKeyboard = at(16, keys('CutWithKeyboard', 'ctrl+x', 'meta+x', ['selection'], 'Cut the selection.', true, true, 'actions'));
// prettier-ignore
export const PasteWithKeyboard = at(18, keys('PasteWithKeyboard', 'ctrl+v', 'meta+v', ['selection'], 'Paste items.', true, true, 'actions'));

export const clipboardEntries = [
  {
    id: 'copy',
    create: commandOf(CopyCommand),
    keys: [bound(CopyWithKeyboard, { preventDefault: true })],
    menus: [
      {
        menu: 'context-item',
        order: 4,
        group: 3,
        label: 'Copy',
        icon: 'clipboard',
        shows: CopyWithKeyboard.trigger,
        preview: 'selection',
        closeFirst: false,
        trigger: Triggers.CopyWithMouse,
      },
    ],
  },
  {
    id: 'cut',
    create: commandOf(CutCommand),
    keys: [bound(CutWithKeyboard, { preventDefault: true })],
    menus: [
      {
        menu: 'context-item',
        order: 5,
        group: 3,
        label: 'Cut',
        icon: 'cut',
        shows: CutWithKeyboard.trigger,
        preview: 'selection',
        closeFirst: false,
        trigger: Triggers.CutWithMouse,
      },
    ],
  },
  {
    id: 'paste',
    create: commandOf(PasteCommand),
    keys: [bound(PasteWithKeyboard, { preventDefault: true, params: EMPTY_PARAMS })],
    menus: [
      {
        menu: 'context-item',
        order: 6,
        group: 3,
        label: 'Paste',
        icon: 'paste',
        shows: PasteWithKeyboard.trigger,
        preview: 'after-item',
        closeFirst: false,
        trigger: Triggers.PasteWithMouse,
        params: ({ itemId, columnId }) => ({ columnId, afterItemId: itemId }),
      },
      {
        // After the column's last row (none in an empty column).
        menu: 'context-column',
        order: 3,
        group: 3,
        label: 'Paste',
        icon: 'paste',
        shows: PasteWithKeyboard.trigger,
        preview: 'end-of-column',
        closeFirst: false,
        trigger: Triggers.PasteWithMouse,
        params: ({ columnId }, last) => (last !== undefined ? { columnId, afterItemId: last } : { columnId }),
      },
    ],
  },
] as const satisfies readonly CommandEntry[];
