// Opening the stack dialog: its keys, the command menu's rows and the context
// menu's "Stack".

import { bound, commandOf, EMPTY_PARAMS, scopeMenuRows, type CommandEntry } from '../../document/command-registry';
import { at, keys, Triggers } from '../../document/triggers/table';
import { OpenStackDialogCommand } from './open-stack-dialog-command';

// prettier-ignore
export const OpenStackDialogWithKeyboard = at(60, keys('OpenStackDialogWithKeyboard', 'ctrl+l', 'meta+l', ['selection'], 'Open the stack dialog.', true, true, 'file_management'));
// The local and remote keys are listed in the help; no press is bound to them.
// prettier-ignore
export const OpenLocalStackWithKeyboard = at(62, keys('OpenLocalStackWithKeyboard', 'ctrl+shift+l', 'meta+shift+l', ['selection'], 'Open the local stack dialog.', true, true, 'file_management'));
// prettier-ignore
export const OpenRemoteStackWithKeyboard = at(64, keys('OpenRemoteStackWithKeyboard', 'ctrl+alt+l', 'meta+alt+l', ['selection'], 'Open the remote stack dialog.', true, true, 'file_management'));

const trigger = OpenStackDialogWithKeyboard.trigger;

export const stackEntries = [
  {
    id: 'open-stack-dialog',
    create: commandOf(OpenStackDialogCommand),
    keys: [bound(OpenStackDialogWithKeyboard, { preventDefault: true, params: EMPTY_PARAMS }), OpenLocalStackWithKeyboard, OpenRemoteStackWithKeyboard],
    menus: [
      ...scopeMenuRows(
        {
          firstColumn: ['launch-stack-first-column', 'Launch Stack First Column'],
          selection: ['launch-stack-current-selection', 'Launch Stack Current Selection'],
          column: ['launch-stack-current-column', 'Launch Stack Current Column'],
        },
        'layer-group',
        trigger,
        22,
      ),
      {
        menu: 'context-item',
        order: 13,
        group: 6,
        label: 'Stack',
        icon: 'layer-group',
        shows: trigger,
        preview: 'selection',
        closeFirst: true,
        trigger: Triggers.OpenStackDialogWithMouse,
        params: () => ({ forceSelection: true }),
      },
    ],
  },
] as const satisfies readonly CommandEntry[];
