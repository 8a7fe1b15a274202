// Siblings that share one order key, as a file written elsewhere may hold
// them: they are shown in one order (key, then id) everywhere, every command
// that places items beside them works, and the first change in their list
// gives them keys of their own.

import { runInAction } from 'mobx';
import { describe, expect, test } from 'vitest';
import { FakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';
import type { Command, CommandParams } from '../command';
import { compareByPosition } from '../positions';
import { createTestStore, type TestStore } from '../testing';
import { documentText, record } from '../test-fixtures';
import { DocumentTriggers as Triggers } from '../entries';
import { CreateItemCommand } from './editing/editing-commands';
import { IndentCommand, MoveSelectionDownCommand, UnindentCommand } from './moving/move-commands';
import { act, DOC_PATH, id, installCommandTestHooks, read, run, select } from './testing';

installCommandTestHooks();

// Four siblings in file order d, b, c, a: b, c and d share "a1".
const RECORDS = [
  record('d', 'root', 'a1'),
  record('b', 'root', 'a1'),
  record('c', 'root', 'a1'),
  record('a', 'root', 'a0'),
  record('z', 'root', 'a5'),
];

function open(records = RECORDS): TestStore {
  setHost(new FakeHost());
  const store = createTestStore(DOC_PATH);
  runInAction(() => store.pool.JSONToPool(documentText(records), DOC_PATH));
  return store;
}

const names = (store: TestStore, parent = 'root') =>
  read(() => store.pool.getItemsByParentId(parent).map((item) => item.id.replace(/0+$/, '')));
const shownInColumn = (store: TestStore, column = 'root') =>
  read(() => store.columns.getColumnById(column)!.columnItems.map((entry) => entry.item.id.replace(/0+$/, '')));
const keys = (store: TestStore, parent = 'root') => read(() => store.pool.getItemsByParentId(parent).map((item) => item.position));

describe('siblings that share an order key', () => {
  test('are ordered by key, then id, in the pool, the column and every sort', () => {
    const store = open();
    expect(names(store)).toEqual(['a', 'b', 'c', 'd', 'z']);
    expect(shownInColumn(store)).toEqual(['a', 'b', 'c', 'd', 'z']);
    const shuffled = read(() => ['d', 'z', 'c', 'a', 'b'].map((name) => store.pool.getItemById(id(name))!));
    expect(shuffled.sort(compareByPosition).map((item) => item.text)).toEqual(['a', 'b', 'c', 'd', 'z']);
    // Loading changes nothing in the file.
    expect(read(() => store.pool.poolToJSON())).toBe(documentText(RECORDS));
  });

  type Case = [string, string, () => Command<CommandParams>, string[], string];
  const cases: Case[] = [
    ['Enter creates the new item right below the item', 'b', () => new CreateItemCommand(Triggers.CreateItemWithKeyboard, {}), ['a', 'b', 'new', 'c', 'd', 'z'], 'root'],
    ['Tab indents under the row shown above', 'c', () => new IndentCommand(Triggers.IndentSelectionWithKeyboard), ['a', 'b', 'd', 'z'], 'b'],
    ['moving down passes the row shown below', 'b', () => new MoveSelectionDownCommand(Triggers.MoveSelectionDownWithKeyboard), ['a', 'c', 'b', 'd', 'z'], 'root'],
  ];
  test.each(cases)('%s, in one undo step that gives the list keys of its own', (_name, selected, make, rootAfter, opened) => {
    const store = open();
    select(store, selected);
    run(store, make());
    const after = names(store).map((name) => (name.length > 1 ? 'new' : name));
    expect(after).toEqual(rootAfter);
    if (opened !== 'root') expect(names(store, id(opened))).toEqual([selected]);
    expect(new Set(keys(store)).size).toBe(keys(store).length);
    expect(read(() => store.history.undoStack.length)).toBe(1);
    act(() => store.history.undo());
    expect(names(store)).toEqual(['a', 'b', 'c', 'd', 'z']);
    expect(read(() => store.pool.poolToJSON())).toBe(documentText(RECORDS));
  });

  test('unindenting behind a parent that shares its key with the next sibling', () => {
    const store = open([
      record('p', 'root', 'a1'),
      record('q', 'root', 'a1'),
      record('pchild', 'p', 'a0'),
    ]);
    act(() => store.ui.openFolder(id('p')));
    select(store, 'pchild');
    run(store, new UnindentCommand(Triggers.UnindentSelectionWithKeyboard));
    expect(names(store)).toEqual(['p', 'pchild', 'q']);
  });

  test('the trash keeps the keys its items share', () => {
    const store = open([record('a', 'root', 'a0'), record('t', 'trash', 'a0')]);
    act(() => store.transactions.transaction(() => store.pool.trashItemById(id('a'))));
    expect(keys(store, 'trash')).toEqual(['a0', 'a0']);
  });
});
