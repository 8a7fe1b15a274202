// The settings, template and trash dialogs and the support page: keys and
// the command menu's rows.

import { bound, commandOf, type CommandEntry } from '../../document/command-registry';
import { at, keys, Triggers } from '../../document/triggers/table';
import { OpenSettingsDialogCommand, OpenTemplateDialogCommand, OpenTrashMenuCommand } from './dialog-commands';
import { openSupportPage } from './support';

// prettier-ignore
export const OpenSettingsDialogWithKeyboard = at(65, keys('OpenSettingsDialogWithKeyboard', 'ctrl+,', 'meta+,', ['none', 'selection'], 'Open settings dialog', true, true, 'system'));
// prettier-ignore
export const OpenTemplateDialogWithKeyboard = at(133, keys('OpenTemplateDialogWithKeyboard', 'ctrl+shift+n', 'meta+shift+n', ['selection', 'nofile', 'none'], 'Open template dialog.', true, true, 'file_management'));

const SHOWN = ['selection', 'none'] as const;

export const dialogEntries = [
  {
    id: 'open-settings',
    create: commandOf(OpenSettingsDialogCommand),
    keys: [bound(OpenSettingsDialogWithKeyboard, { preventDefault: true })],
    menus: [{ menu: 'command', id: 'open-settings', order: 15, label: 'Settings', icon: 'gear', trigger: OpenSettingsDialogWithKeyboard.trigger }],
  },
  {
    id: 'open-trash',
    create: commandOf(OpenTrashMenuCommand),
    menus: [
      { menu: 'command', id: 'open-trash', order: 16, label: 'Open Trash', icon: 'trash-undo', trigger: Triggers.OpenTrashMenu, when: SHOWN },
    ],
  },
  {
    id: 'new-from-template',
    create: commandOf(OpenTemplateDialogCommand),
    // The menus show the key beside "New from Template"; it does what the caption says.
    keys: [bound(OpenTemplateDialogWithKeyboard, { preventDefault: true })],
    menus: [
      {
        menu: 'command',
        id: 'new-from-template',
        order: 26,
        label: 'New from Template',
        icon: 'file-plus',
        trigger: OpenTemplateDialogWithKeyboard.trigger,
      },
    ],
  },
  {
    id: 'help-support',
    perform: () => void openSupportPage(),
    menus: [{ menu: 'command', id: 'help-support', order: 39, label: 'Help & Support', icon: 'life-ring', when: SHOWN }],
  },
] as const satisfies readonly CommandEntry[];
