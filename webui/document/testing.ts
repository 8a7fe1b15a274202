// A small document store for tests: the document core with plain stand-ins
// for the interface state, the file state and the settings.

import { configure, makeAutoObservable, observable } from 'mobx';
import { CommandExecutor } from './command';
import { Pool } from './pool';
import type { DocumentRootStore, DocumentUIState } from './store';
import { TransactionManager } from './transactions';

// The interface runs MobX in its strict configuration; the tests do as well.
configure({
  enforceActions: 'always',
  computedRequiresReaction: true,
  reactionRequiresObservable: true,
  observableRequiresReaction: true,
  disableErrorBoundaries: true,
});

export class TestUIState implements DocumentUIState {
  selection: string[] = observable.array<string>([]);
  path: string[] = observable.array<string>([]);
  editingItemId: string | null = null;
  columnOffset = 0;
  totalColumns = 1;
  maxDisplayedColumns = 3;

  constructor() {
    makeAutoObservable(this);
  }

  setEditingItemId(id: string | null): void {
    this.editingItemId = id;
  }

  openFolder(id: string): void {
    this.path.splice(0, this.path.length, id);
  }

  selectedItem(id: string | string[]): void {
    const ids = Array.isArray(id) ? id : [id];
    this.selection.splice(0, this.selection.length, ...ids);
  }
}

export interface TestStore extends DocumentRootStore {
  readonly ui: TestUIState;
  readonly settings: { progressionMode: string };
}

export function createTestStore(currentFile: string | null = null): TestStore {
  const settings = observable({ progressionMode: 'by_level' });
  const store = {} as { -readonly [K in keyof TestStore]: TestStore[K] };
  store.settings = settings;
  store.pool = new Pool(store);
  store.ui = new TestUIState();
  store.commands = new CommandExecutor(store);
  store.transactions = new TransactionManager(store);
  store.file = observable({ currentFile, lastUpdateDate: null as Date | null });
  store.configuration = { get: (key: 'progressionMode') => settings[key] };
  return store;
}
