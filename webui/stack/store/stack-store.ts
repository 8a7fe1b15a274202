// The root store's part for stacks: the settings that the stack dialog edits
// and the one local run, with the operations that start, steer and stop it.
// Both records are replaced whole on every change; completing or reopening a
// task can also finish or unfinish its item in the document, in one undoable
// transaction after the run's state has changed.

import { action, computed, makeObservable, observableRef, runInAction, when } from 'mobx';
import type { RootStore } from '../../document/root-store';
import { Triggers } from '../../document/triggers';
import {
  DEFAULT_STACK_CONFIGURATION,
  IDLE_LOCAL_STACK,
  type LocalStackState,
  type StackConfiguration,
  type StackMode,
  type StackTask,
} from '../types';

/** The index of the first unfinished task; the last index when all are finished; 0 for none. */
export function findFirstUnfinishedIndex(tasks: readonly StackTask[]): number {
  if (tasks.length === 0) return 0;
  const index = tasks.findIndex((task) => !task.finished);
  return index === -1 ? tasks.length - 1 : index;
}

function withFinished(tasks: readonly StackTask[], taskId: string, finished: boolean): StackTask[] {
  return tasks.map((task) => (task.id === taskId ? { ...task, finished } : task));
}

const parts = new WeakMap<RootStore, StackStore>();

/** The stack part of a root store: the composition root creates one with the store. */
export function stackOf(store: RootStore): StackStore {
  const stack = parts.get(store);
  if (!stack) throw new Error('This root store has no stack part');
  return stack;
}

export class StackStore {
  readonly store: RootStore;
  configuration: StackConfiguration = DEFAULT_STACK_CONFIGURATION;
  localStack: LocalStackState = IDLE_LOCAL_STACK;

  constructor(store: RootStore) {
    this.store = store;
    parts.set(store, this);
    makeObservable<StackStore, 'syncItem'>(this, {
      configuration: observableRef,
      localStack: observableRef,
      currentTask: computed,
      totalTasks: computed,
      completedTasks: computed,
      isAllDone: computed,
      taskProgressPercent: computed,
      setMode: action,
      updateConfiguration: action,
      resetConfiguration: action,
      startLocalStack: action,
      stopLocalStack: action,
      setCurrentIndex: action,
      markTaskComplete: action,
      markTaskIncomplete: action,
      syncItem: action,
    });
    // A running local stack outranks every dialog.
    store.ui.registerModal({ context: 'local-stack', rank: 10, isOpen: () => this.localStack.isRunning });
    // The stored mode replaces the default once the settings have loaded.
    when(
      () => store.configuration.isConfigLoaded,
      () => {
        const mode = store.configuration.get('stackMode');
        runInAction(() => {
          this.configuration = { ...this.configuration, mode: mode === 'remote' ? 'remote' : 'local' };
        });
      },
    );
  }

  // ---------------------------------------------------------------- configuration

  /** Sets the mode and keeps it in the settings ("stackMode"). */
  setMode(mode: StackMode): void {
    this.configuration = { ...this.configuration, mode };
    this.store.configuration.set('stackMode', mode);
  }

  /** Merges the given fields; a `timer` given as undefined removes the timer. */
  updateConfiguration(fields: Partial<StackConfiguration>): void {
    const next: StackConfiguration = { ...this.configuration, ...fields };
    if ('timer' in fields && fields.timer === undefined) delete next.timer;
    this.configuration = next;
  }

  /** Back to the defaults, mode included; the stored mode is left alone. */
  resetConfiguration(): void {
    this.configuration = DEFAULT_STACK_CONFIGURATION;
  }

  // ---------------------------------------------------------------- local run

  startLocalStack(tasks: StackTask[] = []): void {
    this.localStack = {
      isRunning: true,
      tasks,
      currentIndex: findFirstUnfinishedIndex(tasks),
      timerStartTime: Date.now(),
    };
  }

  stopLocalStack(): void {
    this.localStack = IDLE_LOCAL_STACK;
  }

  setCurrentIndex(index: number): void {
    if (!Number.isInteger(index) || index < 0 || index >= this.localStack.tasks.length) return;
    this.localStack = { ...this.localStack, currentIndex: index };
  }

  findFirstUnfinishedIndex(tasks: readonly StackTask[]): number {
    return findFirstUnfinishedIndex(tasks);
  }

  markTaskComplete(taskId: string): void {
    const tasks = withFinished(this.localStack.tasks, taskId, true);
    this.localStack = { ...this.localStack, tasks, currentIndex: findFirstUnfinishedIndex(tasks) };
    this.syncItem(taskId, true);
  }

  markTaskIncomplete(taskId: string): void {
    const tasks = withFinished(this.localStack.tasks, taskId, false);
    this.localStack = { ...this.localStack, tasks };
    this.syncItem(taskId, false);
  }

  // One transaction, only when the item exists and its flag differs.
  private syncItem(taskId: string, finished: boolean): void {
    if (!this.configuration.syncFinishedStatus) return;
    const item = this.store.pool.getItemById(taskId);
    if (!item || item.finished === finished) return;
    const transactions = this.store.transactions;
    transactions.transaction(() => item.updateFinished(finished), Triggers.StackSyncStatus, 'transaction');
    // The strip can be closed at any moment, the window with it: the flag goes
    // to the file now rather than after the autosave's delay.
    void this.store.autosave.flushPendingSave().catch(() => undefined);
  }

  // ---------------------------------------------------------------- derived

  get currentTask(): StackTask | undefined {
    const { tasks, currentIndex } = this.localStack;
    return tasks[currentIndex];
  }

  get totalTasks(): number {
    return this.localStack.tasks.length;
  }

  get completedTasks(): number {
    return this.localStack.tasks.filter((task) => task.finished).length;
  }

  get isAllDone(): boolean {
    return this.totalTasks > 0 && this.completedTasks === this.totalTasks;
  }

  get taskProgressPercent(): number {
    return this.totalTasks === 0 ? 0 : (this.completedTasks / this.totalTasks) * 100;
  }
}
