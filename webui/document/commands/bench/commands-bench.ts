// Move, indent, duplicate and sort of a selection, and paste of a checklist,
// in documents of 10,000 and 100,000 items: time per operation, and per item
// of the selection, to show how each grows with the selection and with the
// document. The id generator's own cost is printed apart, since duplicate and
// paste make one id per new item.
// From webui/: node document/commands/bench/run.mjs

import { runInAction } from 'mobx';
import type { Command, CommandParams } from '../../command';
import type { PlainItem } from '../../document-file';
import { createItemId } from '../../identifiers';
import { generatePositions } from '../../positions';
import type { RootStore } from '../../root-store';
import { createTestStore } from '../../testing';
import { DocumentTriggers as Triggers } from '../../entries';
import { generateDocument } from '../../bench/generate';
import { PasteCommand } from '../clipboard/clipboard-commands';
import { DuplicateSelectionCommand } from '../editing/duplicate';
import { IndentCommand, MoveSelectionUpCommand } from '../moving/move-commands';
import { SortFinishedItemsInColumnCommand } from '../sorting/sort-commands';

const BENCH_FOLDER = 'benchfolder0000000000000';

/** A generated document with one more top-level folder of `columnSize` tasks, every other one finished. */
function makeStore(documentSize: number, columnSize: number): RootStore {
  const records: PlainItem[] = generateDocument(documentSize - columnSize - 1);
  const stamp = '2024-05-01T10:00:00.000Z';
  records.push({
    id: BENCH_FOLDER, parent_id: 'root', position: 'zz', text: 'bench', finished: false,
    finishedAt: null, createdAt: stamp, updatedAt: stamp,
  });
  const keys = generatePositions(columnSize);
  for (let i = 0; i < columnSize; i++) {
    records.push({
      id: createItemId(), parent_id: BENCH_FOLDER, position: keys[i], text: 'task ' + i, finished: i % 2 === 0,
      finishedAt: i % 2 === 0 ? stamp : null, createdAt: stamp, updatedAt: stamp,
    });
  }
  const store = createTestStore('/bench.vel');
  runInAction(() => store.pool.JSONToPool(JSON.stringify(records)));
  return store;
}

/** Selects the odd rows of the bench column: `count` items with gaps between them. */
function selectOddRows(store: RootStore, count: number): void {
  runInAction(() => {
    const rows = store.pool.getItemsByParentId(BENCH_FOLDER);
    store.ui.selectedItem(rows.filter((_, i) => i % 2 === 1).slice(0, count).map((item) => item.id));
  });
}

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Median time of `runs` runs of the command; each run is undone (untimed) before the next. */
async function measure(store: RootStore, make: () => Command<CommandParams>, prepare: () => void, runs: number, until?: () => Promise<void>): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    prepare();
    const before = store.history.undoStack.length;
    const start = performance.now();
    store.commands.executeCommand(make());
    if (until) await until();
    times.push(performance.now() - start);
    if (store.history.undoStack.length !== before + 1) throw new Error('the command recorded no step');
    await flush();
    store.history.undo();
    await flush();
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

function checklist(lines: number): string {
  const out: string[] = [];
  for (let i = 0; i < lines; i++) out.push('  '.repeat(i % 4) + (i % 3 === 0 ? '- [x] ' : '- [ ] ') + 'pasted line ' + i);
  return out.join('\n');
}

export async function main(): Promise<void> {
  // The commits log every transaction; the benchmark keeps the console for its table.
  console.info = () => undefined;
  console.warn = () => undefined;
  const print = console.log.bind(console);
  console.log = () => undefined;
  console.error = () => undefined;

  const idRuns = 5000;
  let start = performance.now();
  for (let i = 0; i < idRuns; i++) createItemId();
  const idCost = ((performance.now() - start) * 1000) / idRuns;

  const rows: string[][] = [['operation', 'document', 'items', 'ms/op', 'µs/item']];
  const add = (name: string, size: number, count: number, ms: number) =>
    rows.push([name, size.toLocaleString('en'), count.toLocaleString('en'), ms.toFixed(1), ((ms * 1000) / count).toFixed(1)]);

  for (const size of [10_000, 100_000]) {
    for (const count of [100, 1_000]) {
      const store = makeStore(size, 2 * count);
      const runs = 7;
      const select = () => selectOddRows(store, count);
      add('move up', size, count, await measure(store, () => new MoveSelectionUpCommand(Triggers.MoveSelectionUpWithKeyboard), select, runs));
      add('indent', size, count, await measure(store, () => new IndentCommand(Triggers.IndentSelectionWithKeyboard), select, runs));
      add('duplicate', size, count, await measure(store, () => new DuplicateSelectionCommand(Triggers.DuplicateSelectionWithKeyboard), select, runs));
      add('sort column', size, count, await measure(
        store,
        () => new SortFinishedItemsInColumnCommand(Triggers.SortFinishedItems, { columnId: BENCH_FOLDER }),
        select,
        runs,
      ));
    }
    for (const lines of [1_000, 5_000]) {
      const store = makeStore(size, 10);
      const text = checklist(lines);
      // A clipboard that answers at once.
      const { setHost } = await import('../../../host/host');
      const { FakeHost } = await import('../../../host/fake-host');
      const fake = new FakeHost();
      fake.clipboard = text;
      setHost(fake);
      add('paste', size, lines, await measure(
        store,
        () => new PasteCommand(Triggers.PasteWithMouse, { columnId: BENCH_FOLDER }),
        () => runInAction(() => store.ui.selectedItem(BENCH_FOLDER)),
        5,
        () => store.transactions.whenIdle().then(flush).then(() => store.transactions.whenIdle()),
      ));
      setHost(undefined);
    }
  }

  const widths = rows[0].map((_, c) => Math.max(...rows.map((r) => r[c].length)));
  for (const row of rows) print(row.map((cell, c) => (c === 0 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join('  '));
  print(`createItemId alone: ${idCost.toFixed(1)} µs per id (duplicate and paste make one per new item)`);
}
