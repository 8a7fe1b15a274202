// The main menu behind the "bars" button of the first column's header: the
// document-level actions. Every entry runs one command through the executor;
// the command itself decides whether it may run now.

import { Menu } from '@base-ui/react/menu';
import { runInAction } from 'mobx';
import { memo } from 'react';
import type { Command } from '../../document/command';
import { CloseCurrentFileCommand, NewFileCommand, OpenFileCommand } from '../../document/file-store';
import type { RootStore } from '../../document/root-store';
import { commandRegistry } from '../../document/command-registry';
import { DocumentTriggers } from '../../document/entries';
import { useStore } from '../../document/store-context';
import { MenuIconTrigger, MenuItem, MenuPopup, MenuSeparator } from '../widgets';
import { OpenSettingsDialogCommand, OpenTemplateDialogCommand, OpenTrashMenuCommand } from './dialog-commands';
import { OpenSettingsDialogWithKeyboard, OpenTemplateDialogWithKeyboard } from './entries';
import { openSupportPage } from './support';

/** "Print" opens the print dialog on the whole column of the first selected item. */
export function printFromMenu(store: RootStore): Command | null {
  const print = (params: { parentId?: string }) =>
    commandRegistry().command('open-print-dialog', DocumentTriggers.OpenPrintDialogWithMouse, params);
  const first = store.ui.selection[0];
  if (first === undefined) return print({});
  const column = store.columns.getColumnByChildId(first);
  return column ? print({ parentId: column.columnId }) : null;
}

// Takes nothing from its parent: the column header drawn again leaves it alone.
export const FileMenu = memo(function FileMenu() {
  const store = useStore();
  const T = DocumentTriggers;
  const run = (make: () => Command | null) =>
    runInAction(() => {
      const command = make();
      if (command) store.commands.executeCommand(command);
    });
  return (
    <Menu.Root>
      <MenuIconTrigger iconName="bars" />
      <MenuPopup className="file-menu">
        <MenuItem text="New File" iconName="file" trigger={T.NewFileWithKeyboard} onClick={() => run(() => new NewFileCommand(T.NewFileWithMouse))} />
        <MenuItem
          text="New from Template"
          iconName="file-plus"
          trigger={OpenTemplateDialogWithKeyboard.trigger}
          onClick={() => run(() => new OpenTemplateDialogCommand(T.OpenTemplateDialogWithMouse))}
        />
        <MenuItem text="Open File" iconName="folder" trigger={T.OpenFileWithKeyboard} onClick={() => run(() => new OpenFileCommand(T.OpenFileWithMouse, {}))} />
        <MenuItem
          text="Close File"
          iconName="file-circle-xmark"
          trigger={T.CloseCurrentFileWithKeyboard}
          onClick={() => run(() => new CloseCurrentFileCommand(T.CloseCurrentFileWithMouse))}
        />
        <MenuSeparator className="file-menu__separator" />
        <MenuItem text="Print" iconName="print" trigger={commandRegistry().trigger('OpenPrintDialogWithKeyboard')} onClick={() => run(() => printFromMenu(store))} />
        <MenuItem text="Trash" iconName="trash-undo" onClick={() => run(() => new OpenTrashMenuCommand(T.OpenTrashMenu))} />
        <MenuSeparator className="file-menu__separator" />
        <MenuItem
          text="Settings"
          iconName="cog"
          trigger={OpenSettingsDialogWithKeyboard.trigger}
          onClick={() => run(() => new OpenSettingsDialogCommand(T.OpenSettingsDialogWithMouse))}
        />
        <MenuItem text="Check for Updates" iconName="download" onClick={() => run(() => commandRegistry().command('check-for-updates', T.CheckForUpdatesWithMouse))} />
        <MenuItem text="Help & Support" iconName="question-circle" onClick={() => void openSupportPage()} />
      </MenuPopup>
    </Menu.Root>
  );
});
