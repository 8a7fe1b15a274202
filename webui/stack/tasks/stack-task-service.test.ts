import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { autorun, runInAction } from 'mobx';
import type { PlainItem } from '../../document/document-file';
import { generatePositions } from '../../document/positions';
import { id, record, stackDocument, storeWith } from '../testing/fixtures';
import { MAX_STACK_TASKS, StackTaskService } from './stack-task-service';

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

function serviceFor(records: PlainItem[]) {
  const store = storeWith(records, null);
  return { store, service: new StackTaskService(store) };
}

const names = (tasks: { text: string }[]) => tasks.map((t) => t.text);

describe('generateStackTasks', () => {
  const { service } = serviceFor([
    ...stackDocument(),
    record('deep', 'qaone', 'a0'),
    record('tr', 'trash', 'a0'),
    record('trchild', 'qb', 'a0'),
  ]);
  // After the fixture: qaone holds "deep"; qb's only child is... (qb gets a child, so it is a folder)

  test.each([
    ['no ids', 'individual', [], false, []],
    ['unknown ids', 'individual', ['nothere'], false, []],
    ['individual over folders only', 'individual', ['p', 'q'], false, []],
    ['individual over a column, finished left out', 'individual', ['pthree', 'pone', 'ptwo'], false, ['pone', 'pthree']],
    ['individual with finished tasks', 'individual', ['pone', 'ptwo', 'pthree'], true, ['pone', 'ptwo', 'pthree']],
    ['recursive, depth first, position order', 'individual_recursive', ['q', 'p'], false, ['pone', 'pthree', 'deep', 'qatwo', 'trchild']],
    ['an unknown stack option', 'other', ['pone'], false, []],
  ])('%s', (_name, stackOption, names_, includeFinishedTasks, expected) => {
    const tasks = service.generateStackTasks({
      stackOption,
      includeBreadcrumb: false,
      includeFinishedTasks,
      itemIds: names_.map(id),
    });
    expect(names(tasks)).toEqual(expected);
    expect(tasks.every((t) => t.finished === false && !('breadcrumb' in t))).toBe(true);
  });

  test('a folder whose children are all in the trash is a leaf', () => {
    const { service: s } = serviceFor([record('f', 'root', 'a0'), record('gone', 'trash', 'a0')]);
    runInAction(() => undefined);
    expect(names(s.generateStackTasks({ stackOption: 'individual', includeBreadcrumb: false, includeFinishedTasks: false, itemIds: [id('f')] }))).toEqual(['f']);
  });

  test('breadcrumbs run from the top level down; a top-level leaf has an empty one', () => {
    const tasks = service.generateStackTasks({
      stackOption: 'individual_recursive',
      includeBreadcrumb: true,
      includeFinishedTasks: false,
      itemIds: [id('r'), id('qa')],
    });
    expect(tasks).toEqual([
      { id: id('deep'), text: 'deep', finished: false, breadcrumb: ['q', 'qa', 'qaone'] },
      { id: id('qatwo'), text: 'qatwo', finished: false, breadcrumb: ['q', 'qa'] },
      { id: id('r'), text: 'r', finished: false, breadcrumb: [] },
    ]);
    expect(service.getBreadcrumb('nothere')).toEqual([]);
  });

  test('reading the pool does not subscribe the caller', () => {
    const { store, service: s } = serviceFor(stackDocument());
    let runs = 0;
    const stop = autorun(() => {
      runs += 1;
      s.generateStackTasks({ stackOption: 'individual', includeBreadcrumb: true, includeFinishedTasks: false, itemIds: [id('pone')] });
    });
    store.transactions.transaction(() => store.pool.getItemById(id('pone'))!.updateText('changed'), null);
    stop();
    expect(runs).toBe(1);
  });
});

describe('the cap of 1000', () => {
  function leaves(finished: number, unfinished: number, folder = false): PlainItem[] {
    const total = finished + unfinished;
    const keys = generatePositions(total);
    const parent = folder ? 'box' : 'root';
    const list: PlainItem[] = folder ? [record('box', 'root', 'a0')] : [];
    for (let i = 0; i < total; i += 1) {
      list.push(record(leaf(i), parent, keys[i], i < finished ? { finished: true } : {}));
    }
    return list;
  }
  const leaf = (i: number) => `l${String(i).padStart(5, '0')}`;
  const ids = (count: number) => Array.from({ length: count }, (_, i) => id(leaf(i)));

  test.each([
    ['individual', false],
    ['individual_recursive', true],
  ] as const)('%s: 1000 finished then 10 unfinished leaves give the 10 unfinished ones', (stackOption, folder) => {
    const { service } = serviceFor(leaves(1000, 10, folder));
    const itemIds = folder ? [id('box')] : ids(1010);
    const without = service.generateStackTasks({ stackOption, includeBreadcrumb: false, includeFinishedTasks: false, itemIds });
    expect(names(without)).toEqual(Array.from({ length: 10 }, (_, i) => leaf(1000 + i)));
    const withFinished = service.generateStackTasks({ stackOption, includeBreadcrumb: false, includeFinishedTasks: true, itemIds });
    expect(withFinished).toHaveLength(MAX_STACK_TASKS);
    expect(withFinished.every((t) => !t.finished)).toBe(true);
    expect(withFinished.at(-1)!.text).toBe(leaf(999));
  });

  test('1500 unfinished leaves give exactly the first 1000, in order', () => {
    const { service } = serviceFor(leaves(0, 1500, true));
    const tasks = service.generateStackTasks({ stackOption: 'individual_recursive', includeBreadcrumb: false, includeFinishedTasks: false, itemIds: [id('box')] });
    expect(tasks).toHaveLength(1000);
    expect(names(tasks)).toEqual(Array.from({ length: 1000 }, (_, i) => leaf(i)));
  });
});
