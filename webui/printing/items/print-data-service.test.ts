import { describe, expect, test } from 'vitest';
import { generatePositions } from '../../document/positions';
import { id, storeWith, type Row } from '../testing/documents';
import { PrintDataService } from './print-data-service';
import type { PrintItem, PrintOption } from './print-item';

// Project (folder)
//   Write, Review (finished), Sub (folder: Draft),
//   Done (finished folder: Old), Empty (folder of folders: Deep (folder: Bottom))
// Loose (a top-level task)
const tree: Row[] = [
  ['project', 'root', 'a0', 'Project'],
  ['loose', 'root', 'a1', 'Loose'],
  ['write', 'project', 'a0', 'Write'],
  ['review', 'project', 'a1', 'Review', true],
  ['sub', 'project', 'a2', 'Sub'],
  ['draft', 'sub', 'a0', 'Draft'],
  ['done', 'project', 'a3', 'Done', true],
  ['old', 'done', 'a0', 'Old'],
  ['empty', 'project', 'a4', 'Empty'],
  ['deep', 'empty', 'a0', 'Deep'],
  ['bottom', 'deep', 'a0', 'Bottom'],
];

/** A ticket as text: title, [checklist], <breadcrumb. */
const show = (t: PrintItem) =>
  t.title + (t.checklist.length ? `[${t.checklist.join(',')}]` : '') + (t.breadcrumb.length ? ` <${t.breadcrumb.join('/')}` : '');

const withoutBreadcrumbs = (shown: string[]) => shown.map((s) => s.replace(/ <.*$/, ''));

// Expected tickets with breadcrumbs on, for finished tasks included and left out.
const expected: Record<PrintOption, { all: string[]; unfinished: string[] }> = {
  individual: { all: ['Loose'], unfinished: ['Loose'] },
  individual_recursive: {
    all: ['Write <Project', 'Review <Project', 'Draft <Project/Sub', 'Old <Project/Done', 'Bottom <Project/Empty/Deep', 'Loose'],
    unfinished: ['Write <Project', 'Draft <Project/Sub', 'Old <Project/Done', 'Bottom <Project/Empty/Deep', 'Loose'],
  },
  folder_or_task: {
    all: ['Project[Write,Review]', 'Loose'],
    unfinished: ['Project[Write,Review]', 'Loose'],
  },
  folder_or_task_recursive: {
    all: ['Project[Write,Review]', 'Sub[Draft] <Project', 'Done[Old] <Project', 'Deep[Bottom] <Project/Empty', 'Loose'],
    unfinished: ['Project[Write,Review]', 'Sub[Draft] <Project', 'Deep[Bottom] <Project/Empty', 'Loose'],
  },
};

const cases = (Object.keys(expected) as PrintOption[]).flatMap((printOption) =>
  [true, false].flatMap((includeBreadcrumb) =>
    [true, false].map((includeFinishedTasks) => ({ printOption, includeBreadcrumb, includeFinishedTasks })),
  ),
);

describe('PrintDataService.generatePrintItems', () => {
  const service = new PrintDataService(storeWith(tree));

  test.each(cases)('$printOption, breadcrumb $includeBreadcrumb, finished $includeFinishedTasks', (options) => {
    // The ids in the reverse of their position order.
    const tickets = service.generatePrintItems({ ...options, itemIds: [id('loose'), id('project'), id('nothing')] });
    const want = expected[options.printOption][options.includeFinishedTasks ? 'all' : 'unfinished'];
    expect(tickets.map(show)).toEqual(options.includeBreadcrumb ? want : withoutBreadcrumbs(want));
    for (const ticket of tickets) expect(ticket.id).toBe(id(ticket.title.toLowerCase()));
  });

  test('an unknown option, no ids or only unknown ids give nothing', () => {
    const base = { includeBreadcrumb: true, includeFinishedTasks: true };
    expect(service.generatePrintItems({ ...base, printOption: 'everything', itemIds: [id('loose')] })).toEqual([]);
    expect(service.generatePrintItems({ ...base, printOption: 'individual', itemIds: [] })).toEqual([]);
    expect(service.generatePrintItems({ ...base, printOption: 'individual', itemIds: ['nope'] })).toEqual([]);
  });

  test('a folder and a leaf inside it give that leaf two equal tickets', () => {
    const tickets = service.generatePrintItems({
      printOption: 'individual_recursive',
      includeBreadcrumb: true,
      includeFinishedTasks: false,
      itemIds: [id('sub'), id('draft')],
    });
    expect(tickets).toHaveLength(2);
    expect(tickets[0]).toEqual(tickets[1]);
    expect(tickets[0]).toEqual({ id: id('draft'), title: 'Draft', checklist: [], breadcrumb: ['Project', 'Sub'] });
  });

  test('items of different parents come in the order of their position texts', () => {
    // Write (a0 under Project) before Loose (a1 at the top level), though Loose lies further left.
    const tickets = service.generatePrintItems({
      printOption: 'individual',
      includeBreadcrumb: false,
      includeFinishedTasks: true,
      itemIds: [id('loose'), id('write')],
    });
    expect(tickets.map((t) => t.title)).toEqual(['Write', 'Loose']);
  });
});

describe('the cap of 1000 tickets', () => {
  const positions = generatePositions(1200);
  const bigFolder = (finished: (i: number) => boolean): Row[] => [
    ['big', 'root', 'a0', 'Big'],
    ...positions.map((p, i): Row => [`leaf${String(i).padStart(4, '0')}`, 'big', p, `Leaf ${i}`, finished(i)]),
  ];
  const collect = (rows: Row[], includeFinishedTasks: boolean) =>
    new PrintDataService(storeWith(rows)).generatePrintItems({
      printOption: 'individual_recursive',
      includeBreadcrumb: false,
      includeFinishedTasks,
      itemIds: [id('big')],
    });

  test('1200 leaves give the first 1000 in position order', () => {
    const tickets = collect(bigFolder(() => false), false);
    expect(tickets).toHaveLength(1000);
    expect(tickets[0].title).toBe('Leaf 0');
    expect(tickets[999].title).toBe('Leaf 999');
  });

  test('finished leaves do not take places under the cap', () => {
    // Every fourth of the first 1200 finished: 300 in all, all among the first 1200.
    const rows = bigFolder((i) => i % 4 === 0);
    const unfinished = collect(rows, false);
    expect(unfinished).toHaveLength(900);
    expect(unfinished.some((t) => Number(t.title.slice(5)) % 4 === 0)).toBe(false);
    expect(unfinished[899].title).toBe('Leaf 1199');
    // With finished tasks included the cap applies as before.
    expect(collect(rows, true)).toHaveLength(1000);
  });

  test('the first 300 finished: the unfinished leaves after them are printed', () => {
    const tickets = collect(bigFolder((i) => i < 300), false);
    expect(tickets).toHaveLength(900);
    expect(tickets[0].title).toBe('Leaf 300');
  });

  test('below the cap the result is unchanged', () => {
    const small: Row[] = [['f', 'root', 'a0', 'F'], ...positions.slice(0, 10).map((p, i): Row => [`l${i}`, 'f', p, `L${i}`, i < 3])];
    const tickets = new PrintDataService(storeWith(small)).generatePrintItems({
      printOption: 'individual_recursive',
      includeBreadcrumb: false,
      includeFinishedTasks: false,
      itemIds: [id('f')],
    });
    expect(tickets.map((t) => t.title)).toEqual(['L3', 'L4', 'L5', 'L6', 'L7', 'L8', 'L9']);
  });

  test('the flat rules stop at 1000 as well', () => {
    const rows: Row[] = positions.map((p, i): Row => [`top${String(i).padStart(4, '0')}`, 'root', p, `Top ${i}`]);
    const tickets = new PrintDataService(storeWith(rows)).generatePrintItems({
      printOption: 'folder_or_task',
      includeBreadcrumb: false,
      includeFinishedTasks: true,
      itemIds: rows.map(([name]) => id(name)),
    });
    expect(tickets).toHaveLength(1000);
  });
});

describe('PrintDataService.getBreadcrumb', () => {
  const service = new PrintDataService(
    storeWith([
      ['a', 'root', 'a0', 'A'],
      ['b', 'a', 'a0', 'B'],
      ['c', 'b', 'a0', 'C'],
      ['t', 'trash', 'a0', 'Trashed'],
      ['u', 't', 'a0', 'Under'],
      ['v', 'u', 'a0', 'Deeper'],
      ['orphan', 'missing', 'a0', 'Orphan'],
      ['child', 'orphan', 'a0', 'Child'],
    ]),
  );

  test.each([
    ['c', ['A', 'B']],
    ['a', []],
    ['v', ['Trashed', 'Under']],
    ['child', ['Orphan']],
    ['nothing', []],
  ])('%s', (name, path) => {
    expect(service.getBreadcrumb(id(name))).toEqual(path);
  });

  test('an empty folder of folders is skipped under "folder_or_task"', () => {
    const tickets = service.generatePrintItems({
      printOption: 'folder_or_task',
      includeBreadcrumb: true,
      includeFinishedTasks: true,
      itemIds: [id('a')],
    });
    expect(tickets).toEqual([]);
  });
});
