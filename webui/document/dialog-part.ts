// A dialog that a feature shows: its open record, which the feature keeps,
// and its modal context, which the part registers with the interface state
// when it is made. The interface state learns of the dialog only through
// that registration, so it needs to know no feature.

import { action, makeObservable, observable } from 'mobx';
import type { ModalContext } from './contexts';
import type { RootStore } from './root-store';

export interface DialogRecord {
  isOpen: boolean;
}

/** The dialog's context, and its rank among the modal contexts (the lower rank outranks). */
export interface DialogModal {
  readonly context: ModalContext;
  readonly rank: number;
}

export class DialogPart<R extends DialogRecord> {
  state: R;

  constructor(store: RootStore, modal: DialogModal, closed: R) {
    this.state = closed;
    makeObservable(this, { state: observable, set: action });
    store.ui.registerModal({
      ...modal,
      isOpen: () => this.state.isOpen,
      open: (record) => this.set({ ...record, isOpen: true } as unknown as R),
    });
  }

  get isOpen(): boolean {
    return this.state.isOpen;
  }

  /** Replaces the record: the keys not given are dropped. */
  set(record: R): void {
    this.state = { ...record };
  }
}

/**
 * The dialog's part of each root store, made on first use. The composition
 * root makes every feature's part with the store, so the context is
 * registered before anything reads it.
 */
export function dialogPart<R extends DialogRecord>(modal: DialogModal): (store: RootStore) => DialogPart<R> {
  const parts = new WeakMap<RootStore, DialogPart<R>>();
  return (store) => {
    let part = parts.get(store);
    if (!part) {
      part = new DialogPart<R>(store, modal, { isOpen: false } as R);
      parts.set(store, part);
    }
    return part;
  };
}
