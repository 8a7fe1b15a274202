// Every user action is a command object made with the trigger that caused it.
// The executor asks the command whether it may run and, for commands that
// change the document, runs it inside a transaction.

import { runInAction } from 'mobx';
import type { DocumentRootStore } from './store';
import type { Trigger } from './trigger';

export type CommandParams = Record<string, unknown> | undefined;

export abstract class Command<P extends CommandParams = CommandParams> {
  params: P | undefined;
  trigger: Trigger;
  /** Run `execute` inside a transaction. */
  inTransaction = true;
  source: string | undefined;
  /** True for classes whose `execute` completes later. */
  readonly isAsync: boolean = false;

  constructor(trigger: Trigger, params?: P, source?: string) {
    this.trigger = trigger;
    this.params = params;
    this.source = source;
  }

  abstract execute(store: DocumentRootStore): void | Promise<void>;
  abstract canExecute(store: DocumentRootStore): boolean;
}

/** Base of commands whose `execute` waits for something (dialog, clipboard, host). */
export abstract class AsyncCommand<P extends CommandParams = CommandParams> extends Command<P> {
  override readonly isAsync: boolean = true;
  abstract override execute(store: DocumentRootStore): Promise<void>;
}

export class CommandExecutor {
  constructor(readonly store: DocumentRootStore) {}

  /** Runs the command when it accepts the present state; does not wait for it. */
  executeCommand(command: Command<CommandParams>, source?: string): void {
    if (source !== undefined) command.source = source;
    const store = this.store;
    if (!runInAction(() => command.canExecute(store))) return;
    const transactions = store.transactions;

    if (!command.inTransaction) {
      const running = runInAction(() => command.execute(store));
      if (command.isAsync && running) {
        running.catch((error: unknown) => console.error('Error during command execution:', error));
      }
      return;
    }

    // A transaction that has to wait for an open asynchronous one runs later;
    // by then the command may no longer apply, so it asks again.
    let deferred = false;
    const run = () => {
      if (deferred && !runInAction(() => command.canExecute(store))) {
        transactions.cancelCurrentTransactionFromExecution();
        return;
      }
      return command.execute(store);
    };

    if (command.isAsync) {
      transactions
        .transactionAsync(run, command.trigger, 'transaction', command.source)
        .catch((error: unknown) =>
          console.error("Erreur lors de l'exécution de la commande asynchrone en transaction:", error),
        );
    } else {
      transactions.transaction(run, command.trigger, 'transaction', command.source);
    }
    deferred = true;
  }
}
