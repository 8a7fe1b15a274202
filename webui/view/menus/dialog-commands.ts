// The three commands that open the settings, template and trash dialogs.
// They change only the interface state: no transaction, no undo step.

import { Command } from '../../document/command';
import type { UIContext } from '../../document/contexts';
import type { RootStore } from '../../document/root-store';

abstract class OpenDialogCommand extends Command {
  override inTransaction = false;
  protected abstract readonly contexts: readonly UIContext[];

  canExecute(store: RootStore): boolean {
    return this.contexts.includes(store.ui.context);
  }
}

/** Opens the settings dialog on the tab it showed last. */
export class OpenSettingsDialogCommand extends OpenDialogCommand {
  protected readonly contexts: readonly UIContext[] = ['none', 'selection', 'dialog-contextmenu'];

  execute(store: RootStore): void {
    store.ui.setSettingsDialog({ isOpen: true });
  }
}

export class OpenTemplateDialogCommand extends OpenDialogCommand {
  protected readonly contexts: readonly UIContext[] = ['none', 'selection', 'nofile'];

  execute(store: RootStore): void {
    store.ui.openModal('dialog-templatemenu');
  }
}

export class OpenTrashMenuCommand extends OpenDialogCommand {
  protected readonly contexts: readonly UIContext[] = ['none', 'selection', 'dialog-contextmenu'];

  execute(store: RootStore): void {
    store.ui.openModal('dialog-trashmenu');
  }
}
