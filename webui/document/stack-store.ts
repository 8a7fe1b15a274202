// The root store's part for stacks. Only what the interface state needs of it
// lives here for now: the mode read from the settings and whether a local
// stack runs (the interface context is then "local-stack").

import { action, makeObservable, observable, runInAction } from 'mobx';
import type { RootStore } from './root-store';

export type StackMode = 'local' | 'remote';

export interface LocalStackState {
  isRunning: boolean;
}

export interface StackConfiguration {
  mode: StackMode;
}

export class StackStore {
  readonly store: RootStore;
  configuration: StackConfiguration;
  localStack: LocalStackState = { isRunning: false };

  constructor(store: RootStore) {
    this.store = store;
    const mode = runInAction(() => store.configuration.get('stackMode'));
    this.configuration = { mode: mode === 'remote' ? 'remote' : 'local' };
    makeObservable(this, {
      configuration: observable,
      localStack: observable,
      startLocalStack: action,
      stopLocalStack: action,
    });
  }

  startLocalStack(): void {
    this.localStack = { isRunning: true };
  }

  stopLocalStack(): void {
    this.localStack = { isRunning: false };
  }
}
