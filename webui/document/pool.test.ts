import { observe } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setHost } from '../host/host';
import { createTestStore, type TestStore } from './testing';
import { documentText, id, record, sampleDocument } from './test-fixtures';
import type { Item } from './item';
import { generatePositions } from './positions';

const names = (items: Item[]) => items.map((i) => i.text);

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('pool', () => {
  let store: TestStore;
  const t = <T>(fn: () => T) => store.transactions.transaction(fn);

  beforeEach(() => {
    setHost(undefined);
    store = createTestStore();
    store.pool.JSONToPool(documentText(sampleDocument()));
  });

  test('loading indexes by id and by parent, records nothing, empties the stacks', () => {
    const pool = store.pool;
    expect(pool.items.length).toBe(7);
    expect(pool.getItemById(id('atwo'))!.text).toBe('atwo');
    expect(names(pool.getItemsByParentId('root'))).toEqual(['a', 'b']);
    expect(names(pool.getItemsByParentId(id('a')))).toEqual(['aone', 'atwo']);
    expect(pool.hasActiveItems && pool.hasTrashedItems).toBe(true);
    expect(store.transactions.currentOperations.length).toBe(0);
    t(() => pool.getItemById(id('a'))!.updateText('A'));
    expect(store.history.undoStack.length).toBe(1);
    pool.JSONToPool('[]');
    expect(store.history.canUndo || store.history.canRedo).toBe(false);
    expect(pool.items.length).toBe(0);
    expect(pool.itemsById.size + pool.itemsByParentId.size).toBe(0);
  });

  test('getItemsRecursively lists children, then each child\'s subtree in turn', () => {
    expect(names(store.pool.activeItems)).toEqual(['a', 'b', 'aone', 'atwo', 'atwox', 'bone']);
    expect(names(store.pool.trashedItems)).toEqual(['t']);
  });

  test('trashing moves the subtree; activeItems no longer lists any of it', () => {
    t(() => store.pool.trashItemById(id('a')));
    // Siblings with one key are ordered by id.
    expect(names(store.pool.trashedItems)).toEqual(['a', 't', 'aone', 'atwo', 'atwox']);
    expect(names(store.pool.activeItems)).toEqual(['b', 'bone']);
    expect(store.pool.getItemById(id('atwox'))!.isInTrash).toBe(true);
    expect(store.pool.getItemById(id('a'))!.position).toBe('a0');
    const [transaction] = store.history.undoStack;
    expect(transaction.operations.map((o) => o.type === 'update' && o.property)).toEqual(['parent_id', 'updatedAt']);
  });

  test('removing a folder leaves its children in the pool and in the document, out of the tree', () => {
    t(() => store.pool.removeItemById(id('a')));
    expect(store.pool.getItemById(id('aone'))).toBeDefined();
    expect(names(store.pool.activeItems)).toEqual(['b', 'bone']);
    expect(store.pool.getItemById(id('aone'))!.isInTrash).toBe(false);
    expect(JSON.parse(store.pool.poolToJSON()).map((r: { text: string }) => r.text)).toEqual(
      ['b', 'aone', 'atwo', 'atwox', 'bone', 't'],
    );
    expect(() => t(() => store.pool.removeItemById(id('gone')))).toThrow('Item with id ' + id('gone') + ' not found');
    expect(() => t(() => store.pool.trashItemById(id('gone')))).toThrow('not found');
  });

  test('addItem stamps both times, appends, records an "add"', () => {
    const item = t(() => store.pool.addItem({ ...record('c', 'root', 'a2'), createdAt: 'old', updatedAt: 'old' }))!;
    const added = store.pool.getItemById(id('c'))!;
    expect(added.createdAt).toBeInstanceOf(Date);
    expect(added.updatedAt).toBe(added.createdAt);
    expect(store.pool.items[store.pool.items.length - 1]).toBe(added);
    expect(item.operations).toEqual([{ type: 'add', itemId: id('c'), itemData: added.toPlain() }]);
  });

  test('addItems appends in one change, indexes every parent, records an "add" per item, undoes as one step', () => {
    const pool = store.pool;
    const records = [record('c', 'root', 'a2'), record('cone', id('c'), 'a0'), record('aend', id('a'), 'a5'), record('ctwo', id('c'), 'a1')];
    const changes: number[] = [];
    const stop = observe(pool.items, (change) => changes.push(change.type === 'splice' ? change.addedCount : -1));
    const transaction = t(() => pool.addItems(records.map((r) => ({ ...r, createdAt: 'old' }))))!;
    stop();
    expect(changes).toEqual([4]);
    expect(pool.items.slice(-4).map((item) => item.text)).toEqual(['c', 'cone', 'aend', 'ctwo']);
    expect(names(pool.getItemsByParentId('root'))).toEqual(['a', 'b', 'c']);
    expect(names(pool.getItemsByParentId(id('c')))).toEqual(['cone', 'ctwo']);
    expect(names(pool.getItemsByParentId(id('a')))).toEqual(['aone', 'atwo', 'aend']);
    const stamps = new Set(pool.items.slice(-4).map((item) => item.createdAt));
    expect(stamps.size).toBe(1);
    expect([...stamps][0]).toBeInstanceOf(Date);
    expect(transaction.operations.map((o) => o.type + ':' + o.itemId)).toEqual(records.map((r) => 'add:' + r.id));
    store.history.undo();
    expect(pool.items.length).toBe(7);
    expect(names(pool.getItemsByParentId(id('a')))).toEqual(['aone', 'atwo']);
    expect(pool.getItemsByParentId(id('c'))).toEqual([]);
  });

  test('clear records one "remove" per item, in list order, and empties the indexes without taking the items out one by one', () => {
    const pool = store.pool;
    const work = [vi.spyOn(pool.itemsById, 'delete'), vi.spyOn(pool, 'removeFromParentIndex'), vi.spyOn(pool.progress, 'childRemoved')];
    const transaction = t(() => pool.clear())!;
    expect(transaction.operations.map((o) => o.type + ':' + o.itemId)).toEqual(
      sampleDocument().map((r) => 'remove:' + r.id),
    );
    expect(transaction.operations.map((o) => (o.type === 'remove' ? o.itemData : null))).toEqual(sampleDocument().map((r) => expect.objectContaining({ id: r.id, text: r.text })));
    expect(pool.itemsById.size + pool.itemsByParentId.size).toBe(0);
    expect(work.map((spy) => spy.mock.calls.length)).toEqual([0, 0, 0]);
  });

  test('a clear taken back puts every item and both indexes back', () => {
    const pool = store.pool;
    const before = { document: pool.poolToJSON(), rootChildren: names([...pool.childrenOf('root')]), a: names([...pool.childrenOf(id('a'))]) };
    expect(() =>
      t(() => {
        pool.clear();
        throw new Error('stopped');
      }),
    ).toThrow('stopped');
    expect({ document: pool.poolToJSON(), rootChildren: names([...pool.childrenOf('root')]), a: names([...pool.childrenOf(id('a'))]) }).toEqual(before);
    expect(pool.getItemById(id('a'))?.text).toBe('a');
  });

  test('changes outside a transaction are made, then refused with "Not in transaction"', () => {
    const a = store.pool.getItemById(id('a'))!;
    expect(() => a.updateParentId(id('b'))).toThrow('Not in transaction');
    // A shares its key with bone: siblings with one key are ordered by id.
    expect(names(store.pool.getItemsByParentId(id('b')))).toEqual(['a', 'bone']);
    expect(() => store.pool.addItem(record('d', 'root', 'a5'))).toThrow('Not in transaction');
    expect(store.pool.getItemById(id('d'))).toBeDefined();
  });

  test('children stay in document order through adds, key changes, moves and removals; a list given out never changes', () => {
    const pool = store.pool;
    // Loaded out of order, with two siblings sharing a key (ordered by id).
    pool.JSONToPool(documentText([record('z', 'root', 'a3'), record('c', 'root', 'a1'), record('y', 'root', 'a1'), record('b', 'root', 'a0')]));
    const loaded = pool.childrenOf('root');
    expect(names([...loaded])).toEqual(['b', 'c', 'y', 'z']);
    t(() => pool.addItems([record('x', 'root', 'a2'), record('w', 'root', 'Zz'), record('v', 'root', 'a4')]));
    expect(names(pool.getItemsByParentId('root'))).toEqual(['w', 'b', 'c', 'y', 'x', 'z', 'v']);
    t(() => pool.getItemById(id('w'))!.updatePosition('a5'));
    t(() => pool.getItemById(id('z'))!.updateParentId(id('b')));
    expect(names(pool.getItemsByParentId('root'))).toEqual(['b', 'c', 'y', 'x', 'v', 'w']);
    expect(names(pool.getItemsByParentId(id('b')))).toEqual(['z']);
    const changes: number[] = [];
    const stop = observe(pool.items, (change) => changes.push(change.type === 'splice' ? change.removedCount : -1));
    t(() => pool.removeItems(['c', 'y', 'v', 'w'].map((name) => pool.getItemById(id(name))!)));
    stop();
    expect(changes).toEqual([2, 2]);
    expect(names(pool.getItemsByParentId('root'))).toEqual(['b', 'x']);
    expect(names([...loaded])).toEqual(['b', 'c', 'y', 'z']);
    store.history.undo();
    expect(names(pool.getItemsByParentId('root'))).toEqual(['b', 'c', 'y', 'x', 'v', 'w']);
  });

  // Each sibling list is written once for a change of many siblings, for
  // its undo and for its redo, not once for each sibling.
  test.each([
    ['trashed one by one', (items: Item[]) => items.forEach((item) => item.updateParentId('trash'))],
    ['moved one by one to another folder', (items: Item[]) => items.forEach((item) => item.updateParentId(id('b')))],
    ['given new keys one by one, in reverse order', (items: Item[]) => {
      const keys = generatePositions(items.length);
      items.forEach((item, i) => item.updatePosition(keys[items.length - 1 - i]));
    }],
    ['removed for good', (items: Item[]) => store.pool.removeItems(items)],
  ])('%s: the change, its undo and its redo write each sibling list once', (_name, change) => {
    const pool = store.pool;
    const keys = generatePositions(300);
    pool.JSONToPool(documentText([record('a', 'root', 'a0'), record('b', 'root', 'a1'), ...keys.map((key, i) => record('c' + String(1000 + i), 'a', key))]));
    const listed = () => ['root', 'trash', id('a'), id('b')].map((parent) => names(pool.getItemsByParentId(parent)));
    const before = listed();
    const writes = vi.spyOn(pool.itemsByParentId, 'set');
    const quiet = vi.spyOn(pool.itemsByParentId, 'write');
    const listWrites = (step: () => void) => {
      writes.mockClear();
      quiet.mockClear();
      step();
      const after = listed();
      return { count: writes.mock.calls.length + quiet.mock.calls.length, after };
    };
    const changed = listWrites(() => t(() => change([...pool.childrenOf(id('a'))])));
    expect(changed.count).toBeLessThanOrEqual(3);
    expect(changed.after).not.toEqual(before);
    const undone = listWrites(() => store.history.undo());
    expect(undone.count).toBeLessThanOrEqual(3);
    expect(undone.after).toEqual(before);
    const redone = listWrites(() => store.history.redo());
    expect(redone.count).toBeLessThanOrEqual(3);
    expect(redone.after).toEqual(changed.after);
  });

  test.each([
    ['a removal of many items', (pool: TestStore['pool']) => pool.removeItems(pool.items.filter((item) => item.parent_id !== 'root'))],
    ['an addition of many items', (pool: TestStore['pool']) => pool.addItems(['n', 'o', 'p', 'q', 'r'].map((name, i) => record(name, 'b', 'a' + (i + 2))))],
  ])('the undo and the redo of %s each change the item list once, and keep the order of the file', (_name, change) => {
    const pool = store.pool;
    const order = () => pool.items.map((item) => item.id);
    const before = order();
    t(() => change(pool));
    const changed = order();
    const splices = (step: () => void) => {
      const counts: number[] = [];
      const stop = observe(pool.items, (c) => counts.push(c.type === 'splice' ? c.addedCount + c.removedCount : -1));
      step();
      stop();
      return counts;
    };
    expect(splices(() => store.history.undo())).toEqual([5]);
    expect(order().sort()).toEqual([...before].sort());
    expect(names(pool.activeItems)).toEqual(['a', 'b', 'aone', 'atwo', 'atwox', 'bone']);
    expect(splices(() => store.history.redo())).toEqual([5]);
    expect(order()).toEqual(changed);
    store.history.undo();
    expect(names(pool.activeItems)).toEqual(['a', 'b', 'aone', 'atwo', 'atwox', 'bone']);
  });

  test('an item under a missing parent is not in the trash; one under a trashed item is', () => {
    store.pool.JSONToPool(documentText([record('x', 'ghost', 'a0'), record('y', 'trash', 'a0'), record('z', 'y', 'a0')]));
    expect(store.pool.getItemById(id('x'))!.isInTrash).toBe(false);
    expect(store.pool.getItemById(id('z'))!.isInTrash).toBe(true);
  });
});

describe('item', () => {
  let store: TestStore;
  const t = <T>(fn: () => T) => store.transactions.transaction(fn)!;
  const a = () => store.pool.getItemById(id('a'))!;

  beforeEach(() => {
    setHost(undefined);
    store = createTestStore();
    store.pool.JSONToPool(documentText(sampleDocument()));
  });

  test.each([
    ['updateText with the present text', () => a().updateText('a'), ['updatedAt']],
    ['updateText', () => a().updateText('x'), ['text', 'updatedAt']],
    ['updateFinished(true) on an unfinished item', () => a().updateFinished(true), ['finished', 'finishedAt', 'updatedAt']],
    ['updateFinished(false) on an unfinished item', () => a().updateFinished(false), ['updatedAt']],
    ['updateFinished(true) on a finished item', () => store.pool.getItemById(id('atwo'))!.updateFinished(true), ['finishedAt', 'updatedAt']],
    ['toggleFinished', () => a().toggleFinished(), ['finished', 'finishedAt', 'updatedAt']],
    ['updatePosition', () => a().updatePosition('a5'), ['position', 'updatedAt']],
    ['updateParentId', () => a().updateParentId('trash'), ['parent_id', 'updatedAt']],
  ])('%s records %j', (_name, change, properties) => {
    const { operations } = t(change);
    expect(operations.map((o) => (o.type === 'update' ? o.property : o.type))).toEqual(properties);
  });

  test('updateFinished uses one time for finishedAt and updatedAt', () => {
    t(() => a().updateFinished(true));
    expect(a().finishedAt).toBe(a().updatedAt);
    t(() => a().updateFinished(false));
    expect(a().finishedAt).toBeNull();
  });

  test.each([
    ['updateParentId with a text that is no id', () => a().updateParentId('not an id')],
    ['updatePosition with a number', () => a().updatePosition(5 as never)],
    ['updateText with null', () => a().updateText(null as never)],
    ['updateFinished with a text', () => a().updateFinished('yes' as never)],
  ])('%s fails validation and changes nothing', (_name, change) => {
    const before = JSON.stringify(a().toPlain());
    expect(() => t(change)).toThrow(/^Validation failed: /);
    expect(JSON.stringify(a().toPlain())).toBe(before);
    expect(store.history.undoStack.length).toBe(0);
  });

  test('progression by level and by task count', () => {
    // f: task done, and folder g of three tasks with one done.
    store.pool.JSONToPool(
      documentText([
        record('f', 'root', 'a0'),
        record('done', 'f', 'a0', { finished: true }),
        record('g', 'f', 'a1'),
        record('gone', 'g', 'a0', { finished: true }),
        record('gtwo', 'g', 'a1'),
        record('gthree', 'g', 'a2'),
        record('h', 'root', 'a1', { finished: true }),
        record('hone', 'h', 'a0'),
      ]),
    );
    const f = store.pool.getItemById(id('f'))!;
    const h = store.pool.getItemById(id('h'))!;
    expect(f.progression).toBeCloseTo(2 / 3);
    expect(h.progression).toBe(0);
    store.settings.progressionMode = 'by_task_count';
    expect(f.progression).toBeCloseTo(1 / 2);
    expect(h.progression).toBe(0);
    expect(f.hasChildren).toBe(true);
    expect(store.pool.getItemById(id('done'))!.hasChildren).toBe(false);
  });
});
