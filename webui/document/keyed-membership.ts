// Membership tests that are observable per id. A row that asks "is my item
// selected?" depends on its own id only: replacing the selection notifies the
// rows whose answer changed, not every row that asked. The sets follow their
// sources synchronously (an observer of the array or of the field), so every
// reader sees them up to date inside the action that made the change.

import { observe, runInAction, type IObservableArray } from 'mobx';
import { KeyAtoms } from './key-atoms';

/** The ids of an observable array as a set whose `has` is observed per id. */
export class KeyedSet {
  /** How often each id stands in the array (ids are meant to stand once, but nothing breaks if not). */
  private readonly counts = new Map<string, number>();
  private readonly atoms = new KeyAtoms('membership');

  constructor(source: IObservableArray<string>) {
    for (const id of runInAction(() => source.slice())) this.add(id);
    observe(source, (change) => {
      if (change.type === 'splice') {
        for (const id of change.removed) this.remove(id);
        for (const id of change.added) this.add(id);
      } else {
        this.remove(change.oldValue);
        this.add(change.newValue);
      }
    });
  }

  private add(id: string): void {
    const count = this.counts.get(id) ?? 0;
    this.counts.set(id, count + 1);
    if (count === 0) this.atoms.changed(id);
  }

  private remove(id: string): void {
    const count = this.counts.get(id) ?? 0;
    if (count <= 1) {
      if (this.counts.delete(id)) this.atoms.changed(id);
    } else {
      this.counts.set(id, count - 1);
    }
  }

  has(id: string): boolean {
    this.atoms.observe(id);
    return this.counts.has(id);
  }
}

/** Whether a nullable id field holds a given id, observed per id. */
export class KeyedValue {
  private current: string | null;
  private readonly atoms = new KeyAtoms('membership');

  constructor(target: object, field: string) {
    this.current = runInAction(() => (target as Record<string, unknown>)[field] as string | null) ?? null;
    observe(target, field as never, (change: { newValue: unknown }) => {
      const next = (change.newValue as string | null) ?? null;
      const previous = this.current;
      if (previous === next) return;
      this.current = next;
      if (previous !== null) this.atoms.changed(previous);
      if (next !== null) this.atoms.changed(next);
    });
  }

  is(id: string): boolean {
    this.atoms.observe(id);
    return this.current === id;
  }
}
