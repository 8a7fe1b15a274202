// The print that the dialog starts. It lives with the root store, not with
// the mounted dialog: a print goes on after the dialog is closed, so a dialog
// opened again meanwhile must still know that it runs (it shows "Printing..."
// and refuses a second start) and must receive its outcome. A start is also
// guarded by a plain flag set before anything is awaited, so that two starts
// within one render (a double click, a click and Enter) make one print.

import { action, makeObservable, observable, observableRef, runInAction, toJS } from 'mobx';
import type { RootStore } from '../../document/root-store';
import { Triggers } from '../../document/triggers';
import type { PrintItem } from '../items/print-item';
import { PrintService } from '../service/print-service';
import type { PrintingSettings } from '../service/printing-settings';
import { MarkPrintedAsFinishedCommand } from './print-commands';
import type { PrintError } from './types';
import { printDialogOf } from './dialog-part';

/** The text of a failure: itself when it is a text, its message when it is an error. */
export function printFailureMessage(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error && typeof failure.message === 'string' && failure.message !== '') return failure.message;
  return 'Unknown printing error';
}

export class PrintRun {
  isPrinting = false;
  error: PrintError | undefined = undefined;
  /** Set synchronously by a start, before any await. */
  private running = false;

  constructor(readonly store: RootStore) {
    makeObservable<PrintRun, 'setState' | 'stopPrinting'>(this, {
      isPrinting: observable,
      error: observableRef,
      clearError: action,
      setState: action,
      stopPrinting: action,
    });
  }

  clearError(): void {
    this.error = undefined;
  }

  private stopPrinting(): void {
    this.isPrinting = false;
  }

  private setState(isPrinting: boolean, error: PrintError | undefined): void {
    this.isPrinting = isPrinting;
    this.error = error;
  }

  /**
   * Prints the tickets and, when the settings ask for it, marks their tasks
   * finished; a successful print closes the dialog. Answers whether the
   * tickets were printed and marked; false also when a print is running.
   */
  async print(items: PrintItem[]): Promise<boolean> {
    if (this.running) return false;
    const store = this.store;
    const configuration = store.configuration;
    if (items.length === 0) {
      this.setState(false, { message: 'No items to print', code: 'NO_ITEMS' });
      return false;
    }
    const invalid = runInAction(() => configuration.validatePrintSettings());
    if (invalid) {
      this.setState(false, { message: invalid, code: 'INVALID_SETTINGS' });
      return false;
    }

    this.running = true;
    this.setState(true, undefined);
    let printed = false;
    try {
      // A plain copy: settings changed while the print runs do not reach it.
      const { printing, markAsFinished } = runInAction(() => ({
        printing: structuredClone(toJS(configuration.get('printing'))) as PrintingSettings,
        markAsFinished: configuration.get('printMarkAsFinished') === true,
      }));
      await new PrintService(store).printWithConfig(items, printing);
      printed = true;

      const itemIds = items.map((item) => item.id);
      const anyUnfinished = runInAction(() =>
        itemIds.some((id) => {
          const item = store.pool.getItemById(id);
          return item !== undefined && !item.finished;
        }),
      );
      if (markAsFinished && anyUnfinished) {
        runInAction(() =>
          store.commands.executeCommand(new MarkPrintedAsFinishedCommand(Triggers.MarkPrintedAsFinished, { itemIds })),
        );
      }
      this.setState(false, undefined);
      runInAction(() => printDialogOf(store).set({ isOpen: false }));
      return true;
    } catch (failure) {
      console.error('Print execution failed:', failure);
      const error: PrintError = { message: printFailureMessage(failure), code: 'PRINT_FAILED' };
      if (printed) error.printed = true;
      this.setState(false, error);
      return false;
    } finally {
      this.running = false;
      this.stopPrinting();
    }
  }
}

const runs = new WeakMap<RootStore, PrintRun>();

/** The print of this store's dialog (one per store). */
export function printRunOf(store: RootStore): PrintRun {
  let run = runs.get(store);
  if (!run) {
    run = new PrintRun(store);
    runs.set(store, run);
  }
  return run;
}
