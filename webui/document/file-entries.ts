// The file commands: new, open, close and clearing the recent files, with
// their keys and the command menu's rows.

import { bound, commandOf, EMPTY_PARAMS, type CommandEntry } from './command-registry';
import { ClearRecentFilesCommand, CloseCurrentFileCommand, NewFileCommand, OpenFileCommand } from './file-store';
import { at, keys, Triggers } from './triggers/table';

// prettier-ignore
export const CloseCurrentFileWithKeyboard = at(75, keys('CloseCurrentFileWithKeyboard', 'ctrl+shift+w', 'meta+shift+w', ['selection', 'none'], 'Close the current file.', false, true, 'file_management'));
// prettier-ignore
export const NewFileWithKeyboard = at(77, keys('NewFileWithKeyboard', 'ctrl+n', 'meta+n', ['selection', 'nofile'], 'Create a new file.', true, true, 'file_management'));
// prettier-ignore
export const OpenFileWithKeyboard = at(79, keys('OpenFileWithKeyboard', 'ctrl+o', 'meta+o', ['selection', 'nofile'], 'Open a file.', true, true, 'file_management'));

export const fileEntries = [
  {
    id: 'new-file',
    create: commandOf(NewFileCommand),
    keys: [bound(NewFileWithKeyboard, { preventDefault: true })],
    menus: [{ menu: 'command', id: 'new-file', order: 25, label: 'New File', icon: 'file', trigger: NewFileWithKeyboard.trigger }],
  },
  {
    id: 'open-file',
    create: commandOf(OpenFileCommand),
    // Empty params: the command asks for the file.
    keys: [bound(OpenFileWithKeyboard, { preventDefault: true, params: EMPTY_PARAMS })],
    menus: [
      {
        menu: 'command',
        id: 'open-file',
        order: 27,
        label: 'Open File',
        icon: 'folder-open',
        trigger: OpenFileWithKeyboard.trigger,
        params: () => ({}),
      },
    ],
  },
  {
    id: 'close-file',
    create: commandOf(CloseCurrentFileCommand),
    keys: [bound(CloseCurrentFileWithKeyboard, { preventDefault: true })],
    menus: [
      { menu: 'command', id: 'close-file', order: 28, label: 'Close File', icon: 'xmark', trigger: CloseCurrentFileWithKeyboard.trigger },
    ],
  },
  {
    id: 'clear-recent-files',
    create: commandOf(ClearRecentFilesCommand),
    menus: [
      {
        menu: 'command',
        id: 'clear-recent-files',
        order: 29,
        label: 'Clear Recent Files',
        icon: 'trash-can-list',
        trigger: Triggers.ClearRecentFiles,
        when: ['none', 'nofile', 'selection'],
      },
    ],
  },
] as const satisfies readonly CommandEntry[];
