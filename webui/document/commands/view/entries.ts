// The help, the command menu, the search dialog and the view toggles: keys
// and the command menu's rows.

import { bound, commandOf, type CommandEntry } from '../../command-registry';
import { at, keys, Triggers } from '../../triggers/table';
import {
  OpenCommandMenuCommand,
  OpenSearchDialogCommand,
  ToggleColumnHeadersCommand,
  ToggleConnectorsCommand,
  ToggleFooterCommand,
  ToggleHelpCommand,
} from './view-commands';

// prettier-ignore
export const ToggleHelpWithKeyboard = at(10, keys('ToggleHelpWithKeyboard', 'f1', 'f1', ['none', 'selection'], 'Toggle help display.', false, true, 'system'));
// prettier-ignore
export const OpenCommandMenuWithKeyboard = at(69, keys('OpenCommandMenuWithKeyboard', 'ctrl+k', 'meta+k', ['none', 'selection', 'nofile'], 'Open command menu', true, true, 'system'));
// prettier-ignore
export const OpenSearchDialogWithKeyboard = at(70, keys('OpenSearchDialogWithKeyboard', 'ctrl+f', 'meta+f', ['none', 'selection'], 'Search tasks', true, true, 'system'));

const SHOWN = ['selection', 'none'] as const;

export const viewEntries = [
  {
    id: 'toggle-help',
    create: commandOf(ToggleHelpCommand),
    keys: [bound(ToggleHelpWithKeyboard, { preventDefault: true })],
    menus: [
      { menu: 'command', id: 'toggle-help', order: 17, label: 'Toggle Help', icon: 'question-circle', trigger: ToggleHelpWithKeyboard.trigger },
    ],
  },
  {
    id: 'open-command-menu',
    create: commandOf(OpenCommandMenuCommand),
    keys: [bound(OpenCommandMenuWithKeyboard, { preventDefault: true })],
  },
  {
    id: 'open-search-dialog',
    create: commandOf(OpenSearchDialogCommand),
    keys: [bound(OpenSearchDialogWithKeyboard, { preventDefault: true })],
  },
  {
    id: 'toggle-column-headers',
    create: commandOf(ToggleColumnHeadersCommand),
    menus: [
      {
        menu: 'command',
        id: 'toggle-column-headers',
        order: 35,
        label: 'Toggle Column Headers',
        icon: 'table-columns',
        trigger: Triggers.ToggleColumnHeaders,
        when: SHOWN,
      },
    ],
  },
  {
    id: 'toggle-connectors',
    create: commandOf(ToggleConnectorsCommand),
    menus: [
      {
        menu: 'command',
        id: 'toggle-connectors',
        order: 36,
        label: 'Toggle Connectors',
        icon: 'link-slash',
        trigger: Triggers.ToggleConnectors,
        when: SHOWN,
      },
    ],
  },
  {
    id: 'toggle-footer',
    create: commandOf(ToggleFooterCommand),
    menus: [
      {
        menu: 'command',
        id: 'toggle-footer',
        order: 37,
        label: 'Toggle Footer',
        icon: 'window-minimize',
        trigger: Triggers.ToggleFooter,
        when: SHOWN,
      },
    ],
  },
] as const satisfies readonly CommandEntry[];
