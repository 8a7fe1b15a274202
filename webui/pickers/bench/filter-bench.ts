// The tree filters per keystroke over 100,000 active items (the move
// picker's and the search dialog's), for a query that matches nothing (one
// full pass) and one that matches everything (stops at the hundredth match);
// and the time to build the trash dialog's list for a trashed subtree of
// 5,000 items. The goal for a keystroke is one 16 ms frame.

import { autorun, runInAction } from 'mobx';
import type { PlainItem } from '../../document/document-file';
import { generatePositions } from '../../document/positions';
import { createTestStore, type TestStore } from '../../document/testing';
import { buildTrashNodes } from '../../trash/trash-nodes';
import { buildSearchNodes, buildTreeNodes, filterSearchNodes, filterTreeNodes } from '../tree-nodes';

let serial = 0;
/** Ids of the documents' form, made quickly (the real generator hashes each one). */
function nextId(): string {
  serial += 1;
  return 'b' + serial.toString(36).padStart(23, '0');
}

/** `size` items under `top`: folders of ten, five levels deep, breadth first. */
function tree(size: number, top: string): PlainItem[] {
  const items: PlainItem[] = [];
  const queue = [{ id: top, depth: 0 }];
  const words = ['buy milk', 'call the bank', 'draft report', 'fix printer', 'plan trip', 'review slides'];
  while (items.length < size && queue.length > 0) {
    const parent = queue.shift()!;
    const count = Math.min(parent.depth === 0 ? 100 : 10, size - items.length);
    const keys = generatePositions(count);
    for (let i = 0; i < count; i++) {
      const id = nextId();
      items.push({
        id,
        parent_id: parent.id,
        position: keys[i],
        text: `task ${items.length}: ${words[items.length % words.length]}`,
        finished: false,
        finishedAt: null,
        createdAt: '2024-05-01T10:00:00.000Z',
        updatedAt: '2024-05-01T10:00:00.000Z',
      });
      if (parent.depth < 5) queue.push({ id, depth: parent.depth + 1 });
    }
  }
  return items;
}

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

function load(store: TestStore, records: PlainItem[]): void {
  runInAction(() => store.pool.JSONToPool(JSON.stringify(records)));
}

const ms = (value: number) => value.toFixed(2).padStart(9) + ' ms';

export function main(): void {
  console.info = () => undefined;
  const store = createTestStore('/bench.vel');
  load(store, tree(100_000, 'root'));
  const moveWhole = runInAction(() => buildTreeNodes(store, []));
  const searchWhole = runInAction(() => buildSearchNodes(store));

  const cases: [string, string][] = [
    ['nothing', 'zz-no-such-text'],
    ['everything', 'task'],
  ];
  const rows: string[] = [];
  const measure = (label: string) => {
    for (const [kind, query] of cases) {
      const move = median(() => runInAction(() => filterTreeNodes(moveWhole, query, store, [])), 15);
      const search = median(() => runInAction(() => filterSearchNodes(searchWhole, query, store)), 15);
      rows.push(`${label.padEnd(30)} ${kind.padEnd(10)} move picker ${ms(move)}   search ${ms(search)}`);
    }
  };
  // Without an observer the pool derives its list of active items anew for
  // every query; the open dialogs keep it.
  measure('100,000 items, list derived');
  const keep = autorun(() => void store.pool.activeItems.length);
  measure('100,000 items, list kept open');
  keep();

  const trashStore = createTestStore('/bench.vel');
  const folder = nextId();
  load(trashStore, [
    {
      id: folder,
      parent_id: 'trash',
      position: 'a0',
      text: 'trashed folder',
      finished: false,
      finishedAt: null,
      createdAt: null,
      updatedAt: null,
    },
    ...tree(5_000, folder),
  ]);
  const trash = median(() => runInAction(() => buildTrashNodes(trashStore)), 9);

  console.log('Tree filters per keystroke (median), goal 16 ms:');
  for (const row of rows) console.log('  ' + row);
  console.log(`Trash dialog list for a trashed subtree of 5,001 items (median): ${ms(trash)}`);
}
