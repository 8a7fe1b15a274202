// What the host keeps of the open document: the records of its last
// confirmed save, under a revision the host gave. A save then sends only the
// records that differ and where the kept ones go, and the host writes the
// whole file from its copy, byte for byte what the whole text would be.
//
// The page keeps no record texts: it keeps the items of that save, in file
// order, the count of record changes then (see `recordChangeCount`), and the
// insertions and removals of the pool's item list since. At a save it maps
// each item of the document now to the kept one at its place (by those
// splices); a record goes as kept only when that is the same item and it has
// not changed since, so every other record is sent as its text now. Anything
// that is not known for sure (no revision, another file, too many splices,
// too much changed) sends the whole text; so does any refusal of the host.

import { observe, type IArrayDidChange, type IObservableArray } from 'mobx';
import type { RecordChanges } from '../host/commands';
import { recordChangeCount, type Item } from './item';

/** More splices than this since the kept save, and the whole text goes. */
const MAX_SPLICES = 256;

interface Splice {
  at: number;
  removed: number;
  added: number;
}

/** A save's text, as taken when the save was asked for. */
export interface RecordsSnapshot {
  /** The items of the document, in file order. */
  readonly items: readonly Item[];
  /** The count of record changes when it was taken. */
  readonly changeCount: number;
  /** The splices recorded before it was taken. */
  readonly spliceCount: number;
  /** The text to send: the whole document, or (with `changes`) the records sent. */
  readonly content: string;
  readonly changes: RecordChanges | null;
}

export function wholeText(texts: readonly string[]): string {
  return '[' + texts.join(',') + ']';
}

/** The document text of `items`, in their order: each record's compact JSON. */
export function documentTextOf(items: readonly Item[]): string {
  const texts = new Array<string>(items.length);
  for (let i = 0; i < items.length; i++) texts[i] = items[i].fileRecordText();
  return wholeText(texts);
}

export class KeptRecords {
  private revision: string | null = null;
  private path: string | null = null;
  private keptItems: readonly Item[] = [];
  /** The count of record changes when the kept records were taken. */
  private keptChanges = 0;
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
    const taken = { items, changeCount: recordChangeCount(), spliceCount: this.spliceCount };
    const delta = changes && this.canSendChanges(filePath) ? this.changesFor(items) : null;
    if (delta) return { ...taken, content: delta.content, changes: delta.changes };
    return { ...taken, content: documentTextOf(items), changes: null };
  }

  /**
   * The whole text to send when the changes of `snapshot` were refused: the
   * same document state when nothing changed since, else the document as it
   * is now (the records of that state are no longer known).
   */
  whole(snapshot: RecordsSnapshot): RecordsSnapshot {
    if (!snapshot.changes) return snapshot;
    if (recordChangeCount() === snapshot.changeCount && this.spliceCount === snapshot.spliceCount)
      return { ...snapshot, content: documentTextOf(snapshot.items), changes: null };
    return this.snapshot('', false);
  }

  private changesFor(items: readonly Item[]): { content: string; changes: RecordChanges } | null {
    const kept = this.keptItems;
    const since = this.keptChanges;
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
    if (order.length !== items.length) return null;
    const runs: number[] = [];
    const sent: string[] = [];
    for (let i = 0; i < items.length; i++) {
      const from = order[i];
      const last = runs.length - 2;
      const item = items[i];
      if (from >= 0 && kept[from] === item && item.recordStamp <= since) {
        if (last >= 0 && runs[last] !== 0 && runs[last] + runs[last + 1] === from + 1) runs[last + 1]++;
        else runs.push(from + 1, 1);
      } else {
        // Most of the document changed: the whole text is as cheap.
        if ((sent.length + 1) * 2 > items.length) return null;
        sent.push(item.fileRecordText());
        if (last >= 0 && runs[last] === 0) runs[last + 1]++;
        else runs.push(0, 1);
      }
    }
    return { content: wholeText(sent), changes: { base: this.revision!, runs, count: items.length } };
  }

  /** The host wrote `snapshot` to `filePath` and keeps its records under `revision` (null: keeps none). */
  confirm(filePath: string, snapshot: RecordsSnapshot, revision: string | null): void {
    if (revision === null) return this.forget();
    this.revision = revision;
    this.path = filePath;
    this.keptItems = snapshot.items;
    this.keptChanges = snapshot.changeCount;
    this.keptAt = snapshot.spliceCount;
    const drop = Math.max(0, Math.min(this.keptAt - this.firstSplice, this.splices.length));
    this.splices.splice(0, drop);
    this.firstSplice += drop;
  }

  /** The host's copy is not known (another document, a failure): the next save sends the whole text. */
  forget(): void {
    this.revision = null;
    this.path = null;
    this.keptItems = [];
  }
}
