import { autorun, runInAction } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setHost } from '../host/host';
import { createTestStore, type TestStore } from './testing';
import { documentText, id, record } from './test-fixtures';
import type { Item } from './item';
import type { PlainItem } from './document-file';

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  setHost(undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
});

// A small generator of pseudo-random numbers, so that a failing run can be replayed.
function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The figures by a walk of the whole subtree, as the progress rule states them.
function byLevel(store: TestStore, item: Item): number {
  const children = store.pool.childrenOf(item.id);
  if (children.length === 0) return item.finished ? 1 : 0;
  let sum = 0;
  for (const child of children) sum += byLevel(store, child);
  return sum / children.length;
}

// Tasks and finished tasks below a folder, by the same walk.
function taskCounts(store: TestStore, item: Item): { total: number; completed: number } {
  const children = store.pool.childrenOf(item.id);
  if (children.length === 0) return { total: 1, completed: item.finished ? 1 : 0 };
  const counts = { total: 0, completed: 0 };
  for (const child of children) {
    const below = taskCounts(store, child);
    counts.total += below.total;
    counts.completed += below.completed;
  }
  return counts;
}

// A progression rounded far below what any ring shows, for comparing sums kept through changes with a walk.
const closeTo = (value: number) => Math.round(value * 1e9) / 1e9;

function expectFiguresOfAWalk(store: TestStore): void {
  for (const item of store.pool.items) {
    const figures = store.pool.progress.figuresOf(item.id);
    if (!item.hasChildren) {
      expect(figures).toBeUndefined();
      continue;
    }
    const counts = taskCounts(store, item);
    // The counts are exact; the level is a sum kept through the changes, exact at 0 and 1.
    expect({ id: item.text, ...figures, level: closeTo(figures!.level) }).toEqual({ id: item.text, tasks: counts.total, done: counts.completed, level: closeTo(byLevel(store, item)) });
    if (counts.completed === 0 || counts.completed === counts.total) expect(figures!.level).toBe(counts.completed === 0 ? 0 : 1);
  }
}

/** Three levels below the root: f0..f2, each with folders and tasks, some finished. */
function tree(): PlainItem[] {
  const out: PlainItem[] = [];
  for (let f = 0; f < 3; f++) {
    out.push(record(`f${f}`, 'root', `a${f}`));
    for (let g = 0; g < 3; g++) {
      out.push(record(`f${f}g${g}`, `f${f}`, `a${g}`));
      for (let t = 0; t < 3; t++) out.push(record(`f${f}g${g}t${t}`, `f${f}g${g}`, `a${t}`, { finished: (f + g + t) % 2 === 0 }));
    }
    out.push(record(`f${f}task`, `f${f}`, 'a9'));
  }
  return out;
}

describe('folder progress', () => {
  let store: TestStore;
  const t = <T>(fn: () => T) => store.transactions.transaction(fn);
  const item = (name: string) => store.pool.getItemById(id(name))!;

  beforeEach(() => {
    store = createTestStore();
    store.pool.JSONToPool(documentText(tree()));
  });

  test.each([24, 7, 99])('random commits, undo and redo keep every folder equal to a walk of its subtree, and the views hear of it (seed %i)', (seed) => {
    const next = random(seed);
    const pick = <T>(list: readonly T[]): T => list[Math.floor(next() * list.length)];
    const items = () => runInAction(() => store.pool.items.slice());
    // What a view shows: the top-level rings in the mode of the setting.
    let shown: number[] = [];
    const stop = autorun(() => {
      shown = store.pool.childrenOf('root').map((top) => top.progression);
    });
    const isBelow = (candidate: Item, ancestor: Item): boolean => {
      for (let at: Item | undefined = candidate; at; at = store.pool.getItemById(at.parent_id)) if (at === ancestor) return true;
      return false;
    };
    let made = 0;
    const changes: [string, () => void][] = [
      ['finish', () => t(() => pick(items()).toggleFinished())],
      ['move', () => {
        const moved = pick(items());
        const targets = items().filter((candidate) => !isBelow(candidate, moved));
        const target = next() < 0.2 || targets.length === 0 ? 'root' : pick(targets).id;
        t(() => {
          moved.updateParentId(target);
          moved.updatePosition('a' + Math.floor(next() * 10));
        });
      }],
      ['add', () => t(() => store.pool.addItem({ id: id(`new${made++}z`), parent_id: pick(items()).id, position: 'a5', text: 'new', finished: next() < 0.5 }))],
      ['add many', () => {
        const parent = pick(items()).id;
        t(() => store.pool.addItems([0, 1, 2].map((k) => ({ id: id(`many${made++}z`), parent_id: parent, position: 'a' + k, text: 'many', finished: k === 1 }))));
      }],
      ['trash', () => t(() => store.pool.trashItemByItem(pick(items())))],
      ['remove for good', () => t(() => store.pool.removeItemByItem(pick(items())))],
      ['undo', () => store.history.canUndo && store.history.undo()],
      ['redo', () => store.history.canRedo && store.history.redo()],
      ['switch the mode', () => runInAction(() => {
        store.settings.progressionMode = store.settings.progressionMode === 'by_task_count' ? 'by_level' : 'by_task_count';
      })],
    ];
    const log: string[] = [];
    for (let step = 0; step < 400; step++) {
      const [name, change] = pick(changes);
      log.push(name);
      change();
      runInAction(() => expectFiguresOfAWalk(store));
      const byCount = store.settings.progressionMode === 'by_task_count';
      const expected = runInAction(() => store.pool.childrenOf('root').map((top) => {
        if (!top.hasChildren) return top.finished ? 1 : 0;
        if (!byCount) return byLevel(store, top);
        const { total, completed } = taskCounts(store, top);
        return completed / total;
      }));
      // A failure names the last steps that led to it.
      expect({ steps: log.slice(-5), shown: shown.map(closeTo) }).toEqual({ steps: log.slice(-5), shown: expected.map(closeTo) });
    }
    stop();
  });

  test('a level reached through changes shows as the same level worked out afresh', () => runInAction(() => {
    // f0 holds f0g0..f0g2 (three tasks each) and a task: a third of f0g0 in
    // and out again, with a quarter of the way to 1 in f0g1 meanwhile.
    for (const name of ['f0g0t0', 'f0g0t1', 'f0g0t2', 'f0g1t0', 'f0g1t1', 'f0g1t2', 'f0g2t0', 'f0g2t1', 'f0g2t2']) t(() => item(name).updateFinished(false));
    t(() => store.pool.addItem({ id: id('f0g1t3'), parent_id: id('f0g1'), position: 'a3', text: 'fourth' }));
    const f = item('f0');
    void f.progression;
    t(() => item('f0g0t0').updateFinished(true));
    t(() => item('f0g1t0').updateFinished(true));
    t(() => item('f0g0t0').updateFinished(false));
    expect(f.progression).toBe(byLevel(store, f));
    expect(f.progression).toBe(0.0625);
  }));

  test('a folder takes the mean of its children by level, finished tasks over tasks by count', () => runInAction(() => {
    const f = item('f0');
    const counts = taskCounts(store, f);
    expect(closeTo(f.progression)).toBe(closeTo(byLevel(store, f)));
    store.settings.progressionMode = 'by_task_count';
    expect(f.progression).toBe(counts.completed / counts.total);
    // A folder's own flag does not count; a task's does.
    t(() => item('f0g0').updateFinished(true));
    expect(f.progression).toBe(counts.completed / counts.total);
    expect(item('f0task').progression).toBe(0);
    t(() => item('f0task').updateFinished(true));
    expect(item('f0task').progression).toBe(1);
    expect(f.progression).toBe((counts.completed + 1) / counts.total);
  }));

  // Counts of work: after a change, a read of every ring works out no folder
  // again from its children: the change adjusted the folders above it. Only a
  // task that becomes a folder is worked out, once.
  test.each<[string, () => void, number]>([
    ['a task finished three levels down', () => item('f1g2t0').toggleFinished(), 0],
    ['a task moved to another top-level folder', () => item('f1g2t0').updateParentId(id('f2g0')), 0],
    ['a folder moved to the root', () => item('f1g2').updateParentId('root'), 0],
    ['a task gets its first child', () => store.pool.addItem({ id: id('child'), parent_id: id('f0g0t0'), position: 'a0', text: 'child' }), 1],
    ['a hundred tasks added to one folder', () => store.pool.addItems(Array.from({ length: 100 }, (_, k) => ({ id: id('bulk' + k), parent_id: id('f2g1'), position: 'a' + (k % 10), text: 'bulk' }))), 0],
    ['the last child of a folder trashed', () => ['f0g1t0', 'f0g1t1', 'f0g1t2'].forEach((name) => item(name).updateParentId('trash')), 0],
  ])('%s: a read of every ring works out %i folders from their children', (_name, change, folders) => {
    const readAll = () => {
      runInAction(() => {
        for (const each of store.pool.items) void each.progression;
      });
    };
    readAll();
    const before = store.pool.progress.worked;
    t(change);
    readAll();
    expect(store.pool.progress.worked - before).toBe(folders);
    runInAction(() => expectFiguresOfAWalk(store));
  });
});
