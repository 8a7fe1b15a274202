// Per keystroke, the two tree filters over a document of 100,000 active items:
// the move picker's (`filterTreeNodes` on the list of `buildTreeNodes`) and
// the search dialog's (`filterSearchNodes` on the list of `buildSearchNodes`).
// Each query is typed one character at a time, and each keystroke is timed as
// the query field's change computes it: the filter, then the highlight rule
// on the new list (React's render of the rows comes on top; the in-app part of
// bench/pickers/run.sh measures that). The open dialogs keep the pool's list
// of active items computed, so the keystrokes here run with it kept as well.
// Then the trash dialog's open time with a trashed subtree of 5,000 items:
// building its rows and check-box sets, and opening the dialog rendered into
// jsdom (a DOM without layout or paint, so only a rough stand-in for the web
// view).
//
// From webui/: node bench/pickers/run.mjs   (or bench/pickers/run.sh at the top)
// TYPINGS=n and TRASH_RUNS=n change the repetitions (TRASH_RUNS=0 leaves the trash out).

import { Toast } from '@base-ui/react/toast';
import { autorun, runInAction } from 'mobx';
import { createElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import type { PlainItem } from '../../document/document-file';
import { generatePositions } from '../../document/positions';
import type { RootStore } from '../../document/root-store';
import { StoreContext } from '../../document/store-context';
import { createTestStore } from '../../document/testing';
import { generateDocument } from '../../document/bench/generate';
import {
  buildSearchNodes,
  buildTreeNodes,
  filterSearchNodes,
  filterTreeNodes,
  highlightForQuery,
  type TreeNode,
} from '../../view/pickers/tree-nodes';
import { TrashDialog } from '../../trash/TrashDialog';
import { buildTrashNodes, choiceSets } from '../../trash/trash-nodes';
import { trashMenuOf } from '../../trash/dialog-part';

const FRAME_MS = 16;
const DOCUMENT_SIZE = 100_000;
const TRASHED_SUBTREE = 5_000;

/** One item in every this many carries the word of the in-between query. */
const RARE_EVERY = 2_000;
const RARE_WORD = 'urgent';

interface Case {
  name: string;
  query: string;
}

// The generator's vocabulary has no "z"; every text begins with "Task"; and
// "ur" stands in no word but the rare one, so the in-between query matches
// many items on its first keystroke and some fifty from its second on.
const CASES: Case[] = [
  { name: 'matching nothing', query: 'zebra crossing' },
  { name: 'matching everything', query: 'task ' },
  { name: `in between (1 in ${RARE_EVERY.toLocaleString('en')})`, query: RARE_WORD },
];

interface Figures {
  median: number;
  p95: number;
  max: number;
  count: number;
}

function figures(samples: number[]): Figures {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
  return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1], count: sorted.length };
}

const ms = (value: number) => value.toFixed(2).padStart(8) + ' ms';

/** The generated document (ids and keys as the program makes them) with the texts the queries need. */
function activeDocument(): PlainItem[] {
  return generateDocument(DOCUMENT_SIZE).map((record, index) => ({
    ...record,
    text: 'Task ' + record.text + (index % RARE_EVERY === RARE_EVERY / 2 ? ' ' + RARE_WORD : ''),
  }));
}

/** A folder in the trash and 4,999 items below it, ten children a level deep. */
function trashedSubtree(): PlainItem[] {
  const stamp = '2024-05-01T10:00:00.000Z';
  const make = (id: string, parent: string, position: string, text: string): PlainItem => ({
    id, parent_id: parent, position, text, finished: false, finishedAt: null, createdAt: stamp, updatedAt: stamp,
  });
  const top = 'trashtop0000000000000000';
  const records = [make(top, 'trash', 'a0', 'Trashed project')];
  const queue = [top];
  let serial = 0;
  while (records.length < TRASHED_SUBTREE && queue.length > 0) {
    const parent = queue.shift()!;
    const count = Math.min(10, TRASHED_SUBTREE - records.length);
    const keys = generatePositions(count);
    for (let i = 0; i < count; i++) {
      serial += 1;
      const id = 'trashed' + serial.toString(36).padStart(17, '0');
      records.push(make(id, parent, keys[i], serial % 97 === 0 ? '' : `trashed task ${serial}`));
      queue.push(id);
    }
  }
  return records;
}

function loadStore(records: PlainItem[]): RootStore {
  const store = createTestStore('/bench.vel');
  runInAction(() => store.pool.JSONToPool(JSON.stringify(records)));
  return store;
}

type Filter = (query: string) => TreeNode[];

/** Types the query a character at a time, `typings` times; the time of every keystroke. */
function typeQuery(filter: Filter, query: string, typings: number): { samples: number[]; rows: number } {
  const samples: number[] = [];
  let rows = 0;
  for (let run = 0; run < typings; run++) {
    for (let length = 1; length <= query.length; length++) {
      const typed = query.slice(0, length);
      const start = performance.now();
      const nodes = runInAction(() => filter(typed));
      highlightForQuery(nodes, typed);
      samples.push(performance.now() - start);
      rows = nodes.length;
    }
  }
  return { samples, rows };
}

function timeOnce(fn: () => void): number {
  const start = performance.now();
  fn();
  return performance.now() - start;
}

export interface Verdict {
  label: string;
  met: boolean;
}

export interface Options {
  /** How many times each query is typed (after one untimed typing). */
  typings: number;
  /** How many times the trash dialog is opened (after one untimed opening); 0 leaves the trash out. */
  trashRuns: number;
  /** Given each document as it is made ("active", "trash"), for the in-app part to open. */
  save?: (name: string, records: PlainItem[]) => void;
}

function trashDocument(): PlainItem[] {
  return [...generateDocument(10_000, 7), ...trashedSubtree()];
}

export async function main({ typings, trashRuns, save }: Options): Promise<Verdict[]> {
  // Each commit logs a line; the benchmark keeps the console for its table.
  console.info = () => undefined;

  const verdicts: Verdict[] = [];
  const active = activeDocument();
  save?.('active', active);
  const store = loadStore(active);
  const top = runInAction(() => store.pool.getItemsByParentId('root'));
  // Moving one top-level folder from the middle of the document: its subtree is excluded.
  const moved = [top[Math.floor(top.length / 2)].id];
  const activeCount = runInAction(() => store.pool.activeItems.length);
  console.log(
    `\nTree filters per keystroke, ${activeCount.toLocaleString('en')} active items (${top.length} top-level), ` +
      `each query typed a character at a time ${typings} times after one untimed typing; ` +
      `filter + highlight rule per keystroke; goal: max <= ${FRAME_MS} ms (one frame)`,
  );

  // What the dialogs keep while open.
  const keep = autorun(() => void store.pool.activeItems.length);
  let moveWhole: TreeNode[] = [];
  let searchWhole: TreeNode[] = [];
  const moveOpen = timeOnce(() => (moveWhole = runInAction(() => buildTreeNodes(store, moved))));
  const searchOpen = timeOnce(() => (searchWhole = runInAction(() => buildSearchNodes(store))));
  const filters: [string, Filter][] = [
    ['move picker (filterTreeNodes)', (query) => filterTreeNodes(moveWhole, query, store, [...moved])],
    ['search dialog (filterSearchNodes)', (query) => filterSearchNodes(searchWhole, query, store)],
  ];

  for (const [filterName, filter] of filters) {
    console.log(`  ${filterName}`);
    for (const { name, query } of CASES) {
      typeQuery(filter, query, 1);
      const { samples, rows } = typeQuery(filter, query, typings);
      const f = figures(samples);
      const met = f.max <= FRAME_MS;
      verdicts.push({ label: `${filterName}, ${name}`, met });
      console.log(
        `    ${(name + ` "${query}"`).padEnd(40)} median ${ms(f.median)}  p95 ${ms(f.p95)}  max ${ms(f.max)}` +
          `  (${f.count} keystrokes, ${String(rows).padStart(3)} rows at the end)  ${met ? 'goal met' : 'GOAL MISSED'}`,
      );
    }
  }
  keep();
  console.log(
    `  for reference, once per opening: move picker list ${ms(moveOpen)}, search list ${ms(searchOpen)}; ` +
      `deriving the active items anew ${ms(timeOnce(() => runInAction(() => store.pool.activeItems.length)))}`,
  );

  // ------------------------------------------------------------------ trash
  if (trashRuns <= 0) return verdicts;
  const trashed = trashDocument();
  save?.('trash', trashed);
  const trashStore = loadStore(trashed);
  const trashedCount = runInAction(() => trashStore.pool.trashedItems.length);
  console.log(`\nTrash dialog open, ${trashedCount.toLocaleString('en')} trashed items in one subtree (10,000 active beside it), ${trashRuns} openings:`);
  const build: number[] = [];
  let rowCount = 0;
  for (let run = 0; run <= trashRuns; run++) {
    const time = timeOnce(() =>
      runInAction(() => {
        const nodes = buildTrashNodes(trashStore);
        choiceSets(trashStore, []);
        rowCount = nodes.length;
      }),
    );
    if (run > 0) build.push(time);
  }
  const b = figures(build);
  console.log(`  rows and check-box sets (${rowCount} rows)     median ${ms(b.median)}  max ${ms(b.max)}`);

  const rendered = await renderTrash(trashStore, trashRuns);
  const r = figures(rendered.samples);
  console.log(
    `  dialog opened in jsdom (${rendered.rows} rows)   median ${ms(r.median)}  max ${ms(r.max)}` +
      '  (build + React render + DOM commit; no layout or paint)',
  );
  return verdicts;
}

/** Opens and closes the rendered trash dialog; the time of each opening (the first one untimed). */
async function renderTrash(store: RootStore, trashRuns: number): Promise<{ samples: number[]; rows: number }> {
  const container = document.createElement('div');
  document.body.appendChild(container);
  const root = createRoot(container);
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  flushSync(() =>
    root.render(createElement(StoreContext.Provider, { value: store }, createElement(Toast.Provider, null, createElement(TrashDialog)))),
  );
  await settle();
  const samples: number[] = [];
  let rows = 0;
  for (let run = 0; run <= trashRuns; run++) {
    const start = performance.now();
    // The flag's reaction asks React for an update; flushSync renders and commits it at once.
    flushSync(() => runInAction(() => trashMenuOf(store).set({ isOpen: true })));
    const time = performance.now() - start;
    rows = document.querySelectorAll('.trash-dialog [data-index]').length;
    if (run > 0) samples.push(time);
    await settle();
    flushSync(() => runInAction(() => trashMenuOf(store).set({ isOpen: false })));
    await settle();
  }
  flushSync(() => root.unmount());
  container.remove();
  return { samples, rows };
}
