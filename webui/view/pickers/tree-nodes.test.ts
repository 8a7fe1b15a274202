import { autorun, runInAction } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { PlainItem } from '../../document/document-file';
import { generatePositions } from '../../document/positions';
import { record } from '../../document/test-fixtures';
import { createTestStore, type TestStore } from '../../document/testing';
import {
  buildSearchNodes,
  buildTreeNodes,
  filterSearchNodes,
  filterTreeNodes,
  highlightForQuery,
  prepareSearch,
  type TreeNode,
} from './tree-nodes';

let store: TestStore;

/** A readable, collision-free name for item number n. */
const nameOf = (n: number) => 'it' + String(n).padStart(5, '0') + 'x';

function load(records: PlainItem[]): void {
  runInAction(() => store.pool.JSONToPool(JSON.stringify(records)));
}

/** `count` items under `parent`, texts "Item n", numbered from `first`. */
function children(parent: string, count: number, first: number, text = (n: number) => `Item ${n}`): PlainItem[] {
  const keys = generatePositions(count);
  return keys.map((key, i) => record(nameOf(first + i), parent, key, { text: text(first + i) }));
}

const read = <T>(fn: () => T): T => runInAction(fn);
const summary = (nodes: TreeNode[]) =>
  nodes.map((node) => [node.text, node.level, node.hasChildren, (node.isLastAtLevel ?? []).map(Number).join('')]);

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  store = createTestStore('/docs/list.vel');
});

afterEach(() => {
  vi.restoreAllMocks();
});

// a (a1, a2 (a2x)), b (b1), c; the trash holds t.
function smallTree(): PlainItem[] {
  return [
    record('a', 'root', 'a0'),
    record('b', 'root', 'a1'),
    record('c', 'root', 'a2'),
    record('aone', 'a', 'a0'),
    record('atwo', 'a', 'a1'),
    record('atwox', 'atwo', 'a0'),
    record('bone', 'b', 'a0'),
    record('t', 'trash', 'a0'),
  ];
}

describe('buildTreeNodes', () => {
  test('a document without active items gives the root row alone, without a stub', () => {
    load([record('t', 'trash', 'a0')]);
    expect(read(() => buildTreeNodes(store, []))).toEqual([
      { id: 'root', text: 'Root', isRoot: true, level: 0, hasChildren: false },
    ]);
  });

  test('the tree is listed depth first under the root row, with last-child flags', () => {
    load(smallTree());
    expect(summary(read(() => buildTreeNodes(store, [])))).toEqual([
      ['Root', 0, true, ''],
      ['a', 1, true, '0'],
      ['aone', 2, false, '00'],
      ['atwo', 2, true, '01'],
      ['atwox', 3, false, '011'],
      ['b', 1, true, '0'],
      ['bone', 2, false, '01'],
      ['c', 1, false, '1'],
    ]);
  });

  test('the items being moved and everything inside them are never offered', () => {
    load(smallTree());
    const nodes = read(() => buildTreeNodes(store, [idOfName('atwo'), idOfName('bone')]));
    expect(summary(nodes)).toEqual([
      ['Root', 0, true, ''],
      ['a', 1, true, '0'],
      ['aone', 2, false, '01'],
      // b's only child moves: it counts as a task in the whole list.
      ['b', 1, false, '0'],
      ['c', 1, false, '1'],
    ]);
    // In the filtered list it is a folder again.
    const filtered = read(() => filterTreeNodes(nodes, 'b', store, [idOfName('atwo'), idOfName('bone')]));
    expect(summary(filtered)).toEqual([
      ['Root', 0, true, ''],
      ['b', 1, true, '1'],
    ]);
  });

  test('150 items: the root row and the first 99; a query still finds the other 51', () => {
    load(children('root', 150, 1));
    const nodes = read(() => buildTreeNodes(store, []));
    expect(nodes).toHaveLength(100);
    expect(nodes[99].text).toBe('Item 99');
    const found = read(() => filterTreeNodes(nodes, 'Item 15', store, []));
    expect(found.map((node) => node.text)).toEqual(['Root', 'Item 15', ...range(150, 150).map((n) => `Item ${n}`)]);
    const late = read(() => filterTreeNodes(nodes, 'Item 1', store, []));
    expect(late.map((node) => node.text)).toContain('Item 149');
  });

  test('the walk stops at 100 rows even in the middle of a folder', () => {
    load([...children('root', 1, 1), ...children(nameOf(1), 200, 2)]);
    const nodes = read(() => buildTreeNodes(store, []));
    expect(nodes).toHaveLength(100);
    expect(nodes[1]).toMatchObject({ text: 'Item 1', hasChildren: true });
    expect(nodes[99]).toMatchObject({ text: 'Item 99', level: 2 });
  });

  test('moving every top-level item leaves the root row; any query then finds nothing', () => {
    load(smallTree());
    const moved = ['a', 'b', 'c'].map(idOfName);
    const nodes = read(() => buildTreeNodes(store, moved));
    expect(summary(nodes)).toEqual([['Root', 0, false, '']]);
    expect(read(() => filterTreeNodes(nodes, 'a', store, moved))).toEqual([]);
  });
});

function idOfName(name: string): string {
  return (name + '0'.repeat(24)).slice(0, 24);
}

function range(from: number, to: number): number[] {
  const out: number[] = [];
  for (let n = from; n <= to; n++) out.push(n);
  return out;
}

describe('filterTreeNodes', () => {
  test.each([
    ['', 'whole list'],
    ['   ', 'whole list'],
  ])('a blank query %j gives the given list itself', (query) => {
    load(smallTree());
    const nodes = read(() => buildTreeNodes(store, []));
    expect(read(() => filterTreeNodes(nodes, query, store, []))).toBe(nodes);
    expect(highlightForQuery(nodes, query)).toBe(0);
  });

  test('matches stand under their ancestors, which are shown though they do not match', () => {
    load(smallTree());
    const nodes = read(() => buildTreeNodes(store, []));
    expect(summary(read(() => filterTreeNodes(nodes, 'TWOX', store, [])))).toEqual([
      ['Root', 0, true, ''],
      ['a', 1, true, '1'],
      ['atwo', 2, true, '11'],
      ['atwox', 3, false, '111'],
    ]);
  });

  test('the query is used as typed: a leading blank must stand before the rest', () => {
    load([
      record('p', 'root', 'a0', { text: 'buy milk' }),
      record('q', 'root', 'a1', { text: 'milkshake' }),
    ]);
    const nodes = read(() => buildTreeNodes(store, []));
    expect(read(() => filterTreeNodes(nodes, ' milk', store, [])).map((node) => node.text)).toEqual(['Root', 'buy milk']);
  });

  test('"empty" does not find blank items, although their rows read "empty"', () => {
    load([record('p', 'root', 'a0', { text: '' }), record('q', 'root', 'a1', { text: 'empty box' })]);
    const nodes = read(() => buildTreeNodes(store, []));
    expect(read(() => filterTreeNodes(nodes, 'empty', store, [])).map((node) => node.id)).toEqual(['root', idOfName('q')]);
  });

  test.each(['.*', '(a', '[x]', '<b>', '\\d'])('%s is matched as plain text', (query) => {
    load([record('p', 'root', 'a0', { text: 'plain' }), record('q', 'root', 'a1', { text: `odd ${query} text` })]);
    const nodes = read(() => buildTreeNodes(store, []));
    expect(read(() => filterTreeNodes(nodes, query, store, [])).map((node) => node.id)).toEqual(['root', idOfName('q')]);
  });

  test('more than 100 matches: the first 100 in pool order, each under its ancestors', () => {
    // Three folders of 50 matching children each.
    const records = [
      ...children('root', 3, 1, (n) => `Folder ${n}`),
      ...children(nameOf(1), 50, 10),
      ...children(nameOf(2), 50, 100),
      ...children(nameOf(3), 50, 200),
    ];
    load(records);
    const nodes = read(() => buildTreeNodes(store, []));
    const filtered = read(() => filterTreeNodes(nodes, 'item', store, []));
    expect(filtered.filter((node) => node.text.startsWith('Item'))).toHaveLength(100);
    expect(filtered.map((node) => node.text).filter((text) => text.startsWith('Folder'))).toEqual(['Folder 1', 'Folder 2']);
    expect(filtered.at(-1)?.text).toBe('Item 149');
    // Ancestors that do not match are rows like any other.
    expect(filtered[1]).toMatchObject({ text: 'Folder 1', level: 1, hasChildren: true });
  });

  test('an item below an excluded one is never found, even when it matches', () => {
    load(smallTree());
    const nodes = read(() => buildTreeNodes(store, [idOfName('a')]));
    expect(read(() => filterTreeNodes(nodes, 'atwo', store, [idOfName('a')]))).toEqual([]);
  });
});

describe('highlightForQuery', () => {
  test('a query contained in "Root" highlights the root row even when items match', () => {
    load([record('p', 'root', 'a0', { text: 'roof' })]);
    const nodes = read(() => filterTreeNodes(buildTreeNodes(store, []), 'ro', store, []));
    expect(nodes.map((node) => node.text)).toEqual(['Root', 'roof']);
    expect(highlightForQuery(nodes, 'ro')).toBe(0);
    expect(highlightForQuery(nodes, 'oof')).toBe(1);
  });

  test('no row containing the query: row 0', () => {
    expect(highlightForQuery([{ id: 'x', text: 'abc', isRoot: false, level: 1, hasChildren: false }], 'zz')).toBe(0);
  });
});

describe('search nodes', () => {
  test('250 items: a blank query lists the first 100, a query searches all 250', () => {
    load(children('root', 250, 1));
    const nodes = read(() => buildSearchNodes(store));
    expect(nodes).toHaveLength(100);
    expect(nodes[0]).toMatchObject({ text: 'Item 1', level: 0, isRoot: false });
    expect(nodes[0].isLastAtLevel).toBeUndefined();
    expect(read(() => filterSearchNodes(nodes, 'Item 200', store)).map((node) => node.text)).toEqual(['Item 200']);
  });

  test('a match four levels deep stands under its three ancestors, top level at 0', () => {
    load([
      record('l0', 'root', 'a0', { text: 'Top' }),
      record('lx', 'root', 'a1', { text: 'Other' }),
      record('l1', 'l0', 'a0', { text: 'Middle' }),
      record('l2', 'l1', 'a0', { text: 'Lower' }),
      record('l3', 'l2', 'a0', { text: 'Needle' }),
      record('l3b', 'l2', 'a1', { text: 'Hay' }),
    ]);
    const whole = read(() => buildSearchNodes(store));
    expect(summary(read(() => filterSearchNodes(whole, 'needle', store)))).toEqual([
      ['Top', 0, true, ''],
      ['Middle', 1, true, '1'],
      ['Lower', 2, true, '11'],
      ['Needle', 3, false, '111'],
    ]);
    // In the whole list the flags count the siblings of the document.
    expect(summary(whole).slice(0, 5)).toEqual([
      ['Top', 0, true, ''],
      ['Middle', 1, true, '1'],
      ['Lower', 2, true, '11'],
      ['Needle', 3, false, '110'],
      ['Hay', 3, false, '111'],
    ]);
  });

  test('an empty document: both lists are empty; the trash is never searched', () => {
    load([record('t', 'trash', 'a0', { text: 'trashed' })]);
    expect(read(() => buildSearchNodes(store))).toEqual([]);
    expect(read(() => filterSearchNodes([], 'trashed', store))).toEqual([]);
  });

  test('items with a broken parent chain are neither listed nor found', () => {
    load([record('p', 'root', 'a0', { text: 'kept' }), record('q', 'gone', 'a0', { text: 'kept too' })]);
    expect(read(() => buildSearchNodes(store)).map((node) => node.text)).toEqual(['kept']);
    expect(read(() => filterSearchNodes([], 'kept', store)).map((node) => node.text)).toEqual(['kept']);
  });
});

// The dialogs keep the list of active items and the filter's preparation of
// it alive while open; a keystroke then searches the prepared texts.
describe('with the search kept prepared, as an open dialog keeps it', () => {
  const kept: (() => void)[] = [];
  const keepPrepared = (excluded: string[] = []) => kept.push(autorun(() => void prepareSearch(store, excluded)));
  afterEach(() => kept.splice(0).forEach((stop) => stop()));

  const ids = (nodes: TreeNode[]) => nodes.map((node) => node.id);

  test('a text changed while the dialog is open is matched as it now reads, also after undo', async () => {
    load([record('p', 'root', 'a0', { text: 'Plain' }), record('q', 'root', 'a1', { text: 'other' })]);
    keepPrepared();
    const p = read(() => store.pool.getItemById(idOfName('p'))!);
    expect(read(() => filterSearchNodes([], 'zeb', store))).toEqual([]);

    store.transactions.transaction(() => p.updateText('ZEBRA crossing'));
    expect(ids(read(() => filterSearchNodes([], 'zeb', store)))).toEqual([idOfName('p')]);
    expect(read(() => filterSearchNodes([], 'plain', store))).toEqual([]);

    store.history.undo();
    expect(read(() => filterSearchNodes([], 'zeb', store))).toEqual([]);
    expect(ids(read(() => filterSearchNodes([], 'plain', store)))).toEqual([idOfName('p')]);
    // The commits log once their after-state is taken, a turn later.
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

  test.each([
    ['item', 'more than 100 matches, some inside the moved folder'],
    ['ITEM 1', 'upper case in the query'],
    ['straße', 'non-ASCII text'],
    ['i̇', 'a capital whose lower case is longer'],
    ['x\u0000y', 'a query holding a NUL'],
    ['y', 'texts holding a NUL'],
    ['zebra', 'nothing'],
  ])('%j (%s) gives the lists of an unprepared pass', (query) => {
    const records = [
      ...children('root', 3, 1, (n) => `Folder ${n}`),
      ...children(nameOf(1), 60, 10),
      ...children(nameOf(2), 60, 100, (n) => (n % 3 === 0 ? `STRASSE straße ${n}` : `Item ${n} İ`)),
      ...children(nameOf(3), 60, 200, (n) => (n % 2 === 0 ? `x\u0000y ${n}` : `Item ${n}`)),
    ];
    const moved = [idOfName(nameOf(1))];
    load(records);
    // The same document in a second store whose list of active items nothing keeps.
    const plain = createTestStore('/docs/plain.vel');
    runInAction(() => plain.pool.JSONToPool(JSON.stringify(records)));
    keepPrepared(moved);

    const whole = read(() => buildTreeNodes(store, moved));
    const plainWhole = read(() => buildTreeNodes(plain, moved));
    for (const typed of [query.slice(0, 1), query]) {
      const summaryOf = (nodes: TreeNode[]) => nodes.map((node) => [node.id, node.level, node.hasChildren, node.isLastAtLevel]);
      expect(summaryOf(read(() => filterTreeNodes(whole, typed, store, moved)))).toEqual(
        summaryOf(read(() => filterTreeNodes(plainWhole, typed, plain, moved))),
      );
      expect(summaryOf(read(() => filterSearchNodes([], typed, store)))).toEqual(
        summaryOf(read(() => filterSearchNodes([], typed, plain))),
      );
    }
  });
});
