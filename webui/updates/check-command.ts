// The manual update check, run from the main menu and the command menu. It
// asks the updater that the main layout publishes on the page.

import { AsyncCommand } from '../document/command';

type PublishedCheck = (manual: boolean) => Promise<void>;

export class CheckForUpdatesCommand extends AsyncCommand {
  override inTransaction = false;

  canExecute(): boolean {
    return true;
  }

  async execute(): Promise<void> {
    console.log('Check for updates command triggered (manual check)');
    const check = (globalThis as { __checkForUpdates?: PublishedCheck }).__checkForUpdates;
    if (typeof check === 'function') await check(true);
    else console.warn('Update checker not initialized');
  }
}
