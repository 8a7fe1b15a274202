// What the host keeps of the open document: the records of its last
// confirmed save, under a revision the host gave. A save then sends only the
// records that differ and where the kept ones go, and the host writes the
// whole file from its copy, byte for byte what the whole text would be.
//
// The page keeps the same list of record texts and the insertions and
// removals of the pool's item list since. At a save it maps each record of
// the document now to the kept record at its place (by those splices) and
// sends every record whose text is not exactly the kept one: whatever the
// splices say, the host's result is the document's text now. Anything that
// is not known for sure (no revision, another file, too many splices, too
// much changed) sends the whole text; so does any refusal of the host.

import { observe, type IArrayDidChange, type IObservableArray } from 'mobx';
import type { RecordChanges } from '../host/commands';
import type { Item } from './item';

/** More splices than this since the kept save, and the whole text goes. */
const MAX_SPLICES = 256;

interface Splice {
  at: number;
  removed: number;
  added: number;
}

/** A save's text, as taken when the save was asked for. */
export interface RecordsSnapshot {
  /** The record texts of the document, in file order. */
  readonly texts: string[];
  /** The splices recorded before it was taken. */
  readonly spliceCount: number;
  /** The text to send: the whole document, or (with `changes`) the records sent. */
  readonly content: string;
  readonly changes: RecordChanges | null;
}

export function wholeText(texts: readonly string[]): string {
  return '[' + texts.join(',') + ']';
}

export class KeptRecords {
  private revision: string | null = null;
  private path: string | null = null;
  private texts: readonly string[] = [];
  /** The splices counted since the start; `splices[0]` is number `firstSplice`. */
  private spliceCount = 0;
  private firstSplice = 0;
  private splices: Splice[] = [];
  /** The count of splices when the kept texts were taken. */
  private keptAt = 0;

  constructor(private readonly items: IObservableArray<Item>) {
    observe(items, (change: IArrayDidChange<Item>) => this.recordChange(change));
  }

  private recordChange(change: IArrayDidChange<Item>): void {
    if (change.type === 'splice') this.splices.push({ at: change.index, removed: change.removedCount, added: change.addedCount });
    else this.splices.push({ at: change.index, removed: 1, added: 1 });
    this.spliceCount++;
    // Splices nobody can use any more are dropped.
    if (this.splices.length > MAX_SPLICES * 2) {
      const drop = this.splices.length - MAX_SPLICES;
      this.splices.splice(0, drop);
      this.firstSplice += drop;
    }
  }

  /** Whether the host keeps records of `filePath` that a save can build on. */
  canSendChanges(filePath: string): boolean {
    return this.revision !== null && this.path === filePath && this.keptAt >= this.firstSplice && this.spliceCount - this.keptAt <= MAX_SPLICES;
  }

  /**
   * The document as it is now: the records that changed against the kept
   * ones when `changes` is asked and the host keeps records of `filePath`,
   * else the whole text.
   */
  snapshot(filePath: string, changes: boolean): RecordsSnapshot {
    const items = this.items.slice();
    const texts = new Array<string>(items.length);
    for (let i = 0; i < items.length; i++) texts[i] = items[i].fileRecordText();
    const delta = changes && this.canSendChanges(filePath) ? this.changesFor(texts) : null;
    if (delta) return { texts, spliceCount: this.spliceCount, content: delta.content, changes: delta.changes };
    return { texts, spliceCount: this.spliceCount, content: wholeText(texts), changes: null };
  }

  /** The whole text of a snapshot, to send when its changes were refused. */
  whole(snapshot: RecordsSnapshot): RecordsSnapshot {
    return snapshot.changes ? { ...snapshot, content: wholeText(snapshot.texts), changes: null } : snapshot;
  }

  private changesFor(texts: string[]): { content: string; changes: RecordChanges } | null {
    const kept = this.texts;
    // Where each record now was among the kept ones (-1: not there).
    let order: number[] = new Array<number>(kept.length);
    for (let i = 0; i < kept.length; i++) order[i] = i;
    for (let s = this.keptAt - this.firstSplice; s < this.splices.length; s++) {
      const { at, removed, added } = this.splices[s];
      if (at > order.length || at + removed > order.length) return null;
      const fresh = new Array<number>(added).fill(-1);
      if (added < 4096) order.splice(at, removed, ...fresh);
      else order = order.slice(0, at).concat(fresh, order.slice(at + removed));
    }
    if (order.length !== texts.length) return null;
    const runs: number[] = [];
    const sent: string[] = [];
    for (let i = 0; i < texts.length; i++) {
      const from = order[i];
      const last = runs.length - 2;
      if (from >= 0 && kept[from] === texts[i]) {
        if (last >= 0 && runs[last] !== 0 && runs[last] + runs[last + 1] === from + 1) runs[last + 1]++;
        else runs.push(from + 1, 1);
      } else {
        sent.push(texts[i]);
        if (last >= 0 && runs[last] === 0) runs[last + 1]++;
        else runs.push(0, 1);
      }
    }
    // Most of the document changed: the whole text is as cheap.
    if (sent.length * 2 > texts.length) return null;
    return { content: wholeText(sent), changes: { base: this.revision!, runs, count: texts.length } };
  }

  /** The host wrote `snapshot` to `filePath` and keeps its records under `revision` (null: keeps none). */
  confirm(filePath: string, snapshot: RecordsSnapshot, revision: string | null): void {
    if (revision === null) return this.forget();
    this.revision = revision;
    this.path = filePath;
    this.texts = snapshot.texts;
    this.keptAt = snapshot.spliceCount;
    const drop = Math.max(0, Math.min(this.keptAt - this.firstSplice, this.splices.length));
    this.splices.splice(0, drop);
    this.firstSplice += drop;
  }

  /** The host's copy is not known (another document, a failure): the next save sends the whole text. */
  forget(): void {
    this.revision = null;
    this.path = null;
    this.texts = [];
  }
}
