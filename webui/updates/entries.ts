// The manual update check: its (empty) key and the command menu's row.

import { bound, commandOf, type CommandEntry } from '../document/command-registry';
import { at, keys } from '../document/triggers/table';
import { CheckForUpdatesCommand } from './check-command';

// prettier-ignore
export const CheckForUpdatesWithKeyboard = at(67, keys('CheckForUpdatesWithKeyboard', '', '', ['none', 'edition', 'selection'], 'Check for application updates', false, false, 'system'));

export const updateEntries = [
  {
    id: 'check-for-updates',
    create: commandOf(CheckForUpdatesCommand),
    // The empty text matches no press.
    keys: [bound(CheckForUpdatesWithKeyboard, { preventDefault: true })],
    menus: [
      {
        menu: 'command',
        id: 'check-for-updates',
        order: 38,
        label: 'Check for Updates',
        icon: 'download',
        trigger: CheckForUpdatesWithKeyboard.trigger,
      },
    ],
  },
] as const satisfies readonly CommandEntry[];
