// Documents handed over by the host (named at start, or by a second start of
// the program). A document is opened as soon as the interface allows it: at
// once when nothing else is going on, else when the edit, drag, dialog or
// local stack that kept it waiting has ended. Only the latest waiting
// document is kept: each would replace the one before.

import { reaction, runInAction, type IReactionDisposer } from 'mobx';
import { OpenFileCommand } from '../document/file-store';
import type { RootStore } from '../document/root-store';
import { Triggers } from '../document/triggers';

export class DocumentHandOver {
  private pending: string | null = null;
  private watch: IReactionDisposer | null = null;

  constructor(private readonly store: RootStore) {}

  /** The document waiting for the interface, if any. */
  get waiting(): string | null {
    return this.pending;
  }

  /** Opens the document now, or as soon as the interface is free while the hand-over is started. */
  open(path: string): void {
    console.log('🎉 Opening file:', path);
    this.pending = path;
    if (!this.flush()) console.info('⏳ The interface is busy; the document opens when it is free:', path);
  }

  /** Follows the interface so that a waiting document opens when it can. */
  start(): void {
    if (this.watch !== null) return;
    this.watch = reaction(
      () => this.accepts(),
      (free) => {
        if (free) this.flush();
      },
    );
    this.flush();
  }

  stop(): void {
    this.watch?.();
    this.watch = null;
  }

  private accepts(): boolean {
    return new OpenFileCommand(Triggers.OpenRecentFileWithCli, { path: '' }).canExecute(this.store);
  }

  /** Opens the waiting document when the interface allows it; false when it still waits. */
  private flush(): boolean {
    const path = this.pending;
    if (path === null) return true;
    if (!runInAction(() => this.accepts())) return false;
    this.pending = null;
    this.store.commands.executeCommand(new OpenFileCommand(Triggers.OpenRecentFileWithCli, { path }));
    return true;
  }
}
