// Observable atoms per key, made when a view or computed value first reads a
// key and dropped again once nothing observes it, so that keys read once
// leave no trace.

import { createAtom, _isComputingDerivation, type IAtom } from 'mobx';

export class KeyAtoms<K = string> {
  private readonly atoms = new Map<K, IAtom>();

  constructor(private readonly name: string) {}

  observe(key: K): void {
    if (!_isComputingDerivation()) return;
    let atom = this.atoms.get(key);
    if (!atom) {
      const created: IAtom = createAtom(this.name, undefined, () => {
        if (this.atoms.get(key) === created) this.atoms.delete(key);
      });
      this.atoms.set(key, created);
      atom = created;
    }
    atom.reportObserved();
  }

  changed(key: K): void {
    this.atoms.get(key)?.reportChanged();
  }

  /** Tells every reader of every key. */
  changedAll(): void {
    for (const atom of [...this.atoms.values()]) atom.reportChanged();
  }
}
