// A map whose reads are observable per key, built for large documents: the
// entries live in a plain Map and an observable atom exists only for keys that
// some view or computed value is reading at the moment.
//
// An owner that folds its changes in late (`settle`) reports a change of a
// key when it happens (`touch`) and writes the value itself, unreported, when
// the key is next read (`write`): many changes of one entry then cost one
// rebuild of it.

import { createAtom, type IAtom } from 'mobx';
import { KeyAtoms } from './key-atoms';

export class ReactiveIndex<K, V> {
  private data: Map<K, V>;
  private readonly keyAtoms = new KeyAtoms<K>('index entry');
  private readonly shape: IAtom;

  constructor(
    name: string,
    entries?: Iterable<readonly [K, V]>,
    /** Brings the entry of a key (every entry, for undefined) up to date before it is read. */
    private readonly settle?: (key: K | undefined) => void,
  ) {
    this.data = new Map(entries);
    this.shape = createAtom(name);
  }

  private changed(key: K): void {
    this.keyAtoms.changed(key);
    this.shape.reportChanged();
  }

  get(key: K): V | undefined {
    this.keyAtoms.observe(key);
    this.settle?.(key);
    return this.data.get(key);
  }

  has(key: K): boolean {
    this.keyAtoms.observe(key);
    this.settle?.(key);
    return this.data.has(key);
  }

  get size(): number {
    this.shape.reportObserved();
    this.settle?.(undefined);
    return this.data.size;
  }

  keys(): IterableIterator<K> {
    this.shape.reportObserved();
    this.settle?.(undefined);
    return this.data.keys();
  }

  values(): IterableIterator<V> {
    this.shape.reportObserved();
    this.settle?.(undefined);
    return this.data.values();
  }

  entries(): IterableIterator<[K, V]> {
    this.shape.reportObserved();
    this.settle?.(undefined);
    return this.data.entries();
  }

  [Symbol.iterator](): IterableIterator<[K, V]> {
    return this.entries();
  }

  forEach(fn: (value: V, key: K) => void): void {
    this.shape.reportObserved();
    this.settle?.(undefined);
    this.data.forEach((v, k) => fn(v, k));
  }

  set(key: K, value: V): this {
    const had = this.data.has(key);
    if (had && this.data.get(key) === value) return this;
    this.data.set(key, value);
    this.changed(key);
    return this;
  }

  /** Tells the readers of `key` that its entry changes; the owner writes it when it is read. */
  touch(key: K): void {
    this.changed(key);
  }

  /** The entry as the owner settled it (undefined: none), unreported: its change was touched. */
  write(key: K, value: V | undefined): void {
    if (value === undefined) this.data.delete(key);
    else this.data.set(key, value);
  }

  /** The entry as it stands, unsettled and unobserved (for the owner). */
  peek(key: K): V | undefined {
    return this.data.get(key);
  }

  /** Sets every entry given, with one change of the whole index. */
  setMany(entries: readonly (readonly [K, V])[]): void {
    let changed = false;
    for (const [key, value] of entries) {
      if (this.data.has(key) && this.data.get(key) === value) continue;
      this.data.set(key, value);
      this.keyAtoms.changed(key);
      changed = true;
    }
    if (changed) this.shape.reportChanged();
  }

  delete(key: K): boolean {
    if (!this.data.delete(key)) return false;
    this.changed(key);
    return true;
  }

  clear(): void {
    if (this.data.size === 0) return;
    this.data.clear();
    this.keyAtoms.changedAll();
    this.shape.reportChanged();
  }

  /** Replaces every entry in one change; the index takes the map over. */
  replace(entries: Map<K, V>): void {
    this.data = entries;
    this.keyAtoms.changedAll();
    this.shape.reportChanged();
  }
}
