// Loading (parse, check, index) and writing documents of 1,000, 10,000 and
// 100,000 items, each against the bare JSON.parse / JSON.stringify of the
// same text. Run from webui/: node document/bench/run.mjs

import { createTestStore } from '../testing';
import { generateDocument } from './generate';

function median(fn: () => void, runs: number): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    fn();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

export function main(): void {
  const rows: string[][] = [['items', 'MB', 'JSON.parse', 'JSONToPool', 'ratio', 'JSON.stringify', 'poolToJSON', 'ratio']];
  for (const size of [1_000, 10_000, 100_000]) {
    const text = JSON.stringify(generateDocument(size));
    const runs = size >= 100_000 ? 7 : size >= 10_000 ? 15 : 51;
    // Warm up every path once.
    const loaded = createTestStore();
    loaded.pool.JSONToPool(text);
    const parsed = JSON.parse(text);
    JSON.stringify(parsed);
    loaded.pool.poolToJSON();

    const parse = median(() => JSON.parse(text), runs);
    const load = median(() => createTestStore().pool.JSONToPool(text), runs);
    const stringify = median(() => JSON.stringify(parsed), runs);
    const write = median(() => loaded.pool.poolToJSON(), runs);
    if (loaded.pool.poolToJSON() !== text) throw new Error('round trip changed the document');
    rows.push([
      String(size),
      (text.length / 1e6).toFixed(1),
      parse.toFixed(2) + ' ms',
      load.toFixed(2) + ' ms',
      (load / parse).toFixed(2) + 'x',
      stringify.toFixed(2) + ' ms',
      write.toFixed(2) + ' ms',
      (write / stringify).toFixed(2) + 'x',
    ]);
  }
  const widths = rows[0].map((_, c) => Math.max(...rows.map((r) => r[c].length)));
  for (const row of rows) console.log(row.map((cell, c) => cell.padStart(widths[c])).join('  '));
}
