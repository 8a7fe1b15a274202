// Switches of the view settings and the openers of the command menu and the
// search dialog. They change no item and record nothing for undo.

import type { RootStore } from '../../root-store';
import type { Configuration } from '../../settings/schema';
import { InterfaceCommand, KeyOnlyCommand } from '../shared';

type ViewSwitch = 'hideColumnHeaders' | 'hideConnectors' | 'hideFloatingActionMenu' | 'showHelp';

abstract class ToggleSettingCommand extends InterfaceCommand {
  protected abstract readonly key: ViewSwitch;

  canExecute(): boolean {
    return true;
  }

  execute(store: RootStore): void {
    const current = store.configuration.get(this.key) as Configuration[ViewSwitch];
    store.configuration.set(this.key, !current);
  }
}

export class ToggleColumnHeadersCommand extends ToggleSettingCommand {
  protected readonly key = 'hideColumnHeaders';
}

export class ToggleConnectorsCommand extends ToggleSettingCommand {
  protected readonly key = 'hideConnectors';
}

export class ToggleFooterCommand extends ToggleSettingCommand {
  protected readonly key = 'hideFloatingActionMenu';
}

export class ToggleHelpCommand extends ToggleSettingCommand {
  protected readonly key = 'showHelp';
}

export class OpenCommandMenuCommand extends KeyOnlyCommand {
  execute(store: RootStore): void {
    store.ui.setCommandMenu({ isOpen: true });
  }
}

export class OpenSearchDialogCommand extends KeyOnlyCommand {
  execute(store: RootStore): void {
    store.ui.openModal('dialog-searchmenu');
  }
}
