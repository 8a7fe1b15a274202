// Heap held by a loaded document, per item, at 100 and 100,000 items, beside
// the document text's size; then what a shown column of 10,000 rows adds per
// row, observed as the column view observes it (its list and positions, and
// the state of the rows drawn). Run from webui/:
//   node --expose-gc document/bench/run.mjs heap-bench

import { autorun, runInAction } from 'mobx';
import { createItemId } from '../identifiers';
import { KeptRecords } from '../kept-records';
import { generatePositions } from '../positions';
import { createTestStore } from '../testing';
import { generateDocument } from './generate';

function heap(): number {
  const gc = (globalThis as { gc?: () => void }).gc;
  if (!gc) throw new Error('run node with --expose-gc');
  for (let i = 0; i < 4; i++) gc();
  const node = (globalThis as { process?: { memoryUsage(): { heapUsed: number } } }).process;
  return node!.memoryUsage().heapUsed;
}

export function main(): void {
  const rows: string[][] = [['items', 'file MB', 'heap MB', 'bytes/item', 'heap/file']];
  for (const size of [100, 100_000]) {
    const text = JSON.stringify(generateDocument(size));
    const before = heap();
    const store = createTestStore();
    store.pool.JSONToPool(text);
    // What the autosave keeps of a save the host confirmed is part of the cost.
    const kept = new KeptRecords(store.pool.items);
    kept.confirm('/bench.vel', kept.snapshot('/bench.vel', false), 'bench');
    const used = heap() - before;
    if (!kept.canSendChanges('/bench.vel')) throw new Error('no records kept');
    rows.push([
      String(size),
      (text.length / 1e6).toFixed(2),
      (used / 1e6).toFixed(2),
      (used / size).toFixed(0),
      (used / text.length).toFixed(2) + 'x',
    ]);
    if (store.pool.items.length !== size) throw new Error('document not loaded');
  }
  const widths = rows[0].map((_, c) => Math.max(...rows.map((r) => r[c].length)));
  for (const row of rows) console.log(row.map((cell, c) => cell.padStart(widths[c])).join('  '));
  shownColumn(10_000, 40);
}

function shownColumn(rows: number, drawn: number): void {
  const folder = createItemId();
  const records = [{ id: folder, parent_id: 'root', position: 'a0', text: 'Column' }];
  for (const position of generatePositions(rows)) records.push({ id: createItemId(), parent_id: folder, position, text: 'row' });
  const store = createTestStore();
  store.pool.JSONToPool(JSON.stringify(records));
  const column = runInAction(() => store.columns.getOrCreateColumn(folder));
  const before = heap();
  const stop = autorun(() => {
    const entries = column.columnItems;
    void column.indexOf(folder);
    for (const entry of entries.slice(0, drawn)) void entry.state;
  });
  const used = heap() - before;
  stop();
  console.log(`a shown column of ${rows.toLocaleString('en')} rows (${drawn} drawn): ${(used / rows).toFixed(0)} bytes a row`);
}
