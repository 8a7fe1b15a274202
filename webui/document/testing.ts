// The store of the document tests: the interface's real root store, with the
// open document's path set and the settings record at hand.

import { configure, runInAction } from 'mobx';
import type { ModalContext } from './contexts';
import { DialogPart, type DialogRecord } from './dialog-part';
import { RootStore } from './root-store';
import type { Configuration } from './settings/schema';

// The interface runs MobX in its strict configuration; the tests do as well.
configure({
  enforceActions: 'always',
  computedRequiresReaction: true,
  reactionRequiresObservable: true,
  observableRequiresReaction: true,
  disableErrorBoundaries: true,
});

export class TestStore extends RootStore {
  /** The settings record itself (observable); tests change settings through it. */
  get settings(): Configuration {
    return this.configuration.config;
  }
}

export function createTestStore(currentFile: string | null = null): TestStore {
  const store = new TestStore();
  runInAction(() => store.file.setCurrentFile(currentFile));
  return store;
}

let nextStandInRank = 1000;

/**
 * A dialog for a feature's modal context, for the tests below the features:
 * it opens, closes and sets the context as the feature's own part does. The
 * rank, unless given, comes after every real one.
 */
export function standInDialog(store: RootStore, context: ModalContext, rank = nextStandInRank++): DialogPart<DialogRecord> {
  return new DialogPart<DialogRecord>(store, { context, rank }, { isOpen: false });
}
