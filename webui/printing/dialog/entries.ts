// Opening the print dialog: its key, the command menu's rows and the context
// menu's "Print" entries.

import { bound, commandOf, EMPTY_PARAMS, scopeMenuRows, type CommandEntry } from '../../document/command-registry';
import { at, keys } from '../../document/triggers/table';
import { OpenPrintDialogCommand } from './print-commands';

// prettier-ignore
export const OpenPrintDialogWithKeyboard = at(57, keys('OpenPrintDialogWithKeyboard', 'ctrl+p', 'meta+p', ['selection'], 'Open the print dialog.', true, true, 'file_management'));

const trigger = OpenPrintDialogWithKeyboard.trigger;

export const printingEntries = [
  {
    id: 'open-print-dialog',
    create: commandOf(OpenPrintDialogCommand),
    keys: [bound(OpenPrintDialogWithKeyboard, { preventDefault: true, params: EMPTY_PARAMS })],
    menus: [
      ...scopeMenuRows(
        {
          firstColumn: ['print-first-column', 'Print First Column'],
          selection: ['print-current-selection', 'Print Current Selection'],
          column: ['print-current-column', 'Print Current Column'],
        },
        'print',
        trigger,
        19,
      ),
      {
        menu: 'context-item',
        order: 12,
        group: 6,
        label: 'Print',
        icon: 'print',
        shows: trigger,
        preview: 'selection',
        closeFirst: true,
        trigger,
        params: () => ({ forceSelection: true }),
      },
      {
        menu: 'context-column',
        order: 2,
        group: 2,
        label: 'Print',
        icon: 'print',
        shows: trigger,
        preview: 'column',
        closeFirst: true,
        trigger,
        params: ({ columnId }) => ({ parentId: columnId }),
      },
    ],
  },
] as const satisfies readonly CommandEntry[];
