import { runInAction } from 'mobx';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import type { PlainItem } from '../document/document-file';
import { generatePositions } from '../document/positions';
import { id, record } from '../document/test-fixtures';
import { createTestStore, type TestStore } from '../document/testing';
import { Triggers } from '../document/triggers';
import { collectDescendants, EmptyTrashCommand } from './empty-trash';
import { buildTrashNodes, choiceSets, toggleChoice } from './trash-nodes';

let store: TestStore;
const read = <T>(fn: () => T): T => runInAction(fn);
const nameOf = (n: number) => 'dp' + String(n).padStart(5, '0') + 'x';

function load(records: PlainItem[]): void {
  runInAction(() => store.pool.JSONToPool(JSON.stringify(records)));
}

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  store = createTestStore('/docs/list.vel');
});

describe('the trash tree', () => {
  test('a trashed subtree of 5,000 items is listed in full, depth first', () => {
    // Fifty branches of a chain of 99 items each under one trashed folder.
    const records = [record(nameOf(0), 'trash', 'a0')];
    let n = 1;
    const keys = generatePositions(50);
    for (let branch = 0; branch < 50; branch++) {
      records.push(record(nameOf(n), nameOf(0), keys[branch]));
      for (let depth = 1; depth < 99; depth++, n++) records.push(record(nameOf(n + 1), nameOf(n), 'a0'));
      n++;
    }
    expect(records).toHaveLength(4951);
    load(records);
    const nodes = read(() => buildTrashNodes(store));
    expect(nodes).toHaveLength(4952);
    expect(nodes.slice(1, 4).map((node) => node.level)).toEqual([1, 2, 3]);
    expect(nodes[100]).toMatchObject({ level: 100, hasChildren: false, isLastAtLevel: [true, false, ...Array(98).fill(true)] });
    expect(nodes.at(-1)).toMatchObject({ level: 100 });
    expect(nodes.at(-1)!.isLastAtLevel!.slice(0, 2)).toEqual([true, true]);
    const collected = new Set<string>();
    read(() => collectDescendants(store, id(nameOf(0)), collected));
    expect(collected.size).toBe(4950);
  });

  test('items whose parent is gone are not under the trash and are left alone', () => {
    load([record('t', 'trash', 'a0'), record('orphan', 'missing', 'a0'), record('a', 'root', 'a0')]);
    expect(read(() => buildTrashNodes(store)).map((node) => node.text)).toEqual(['Trash', 't']);
    store.commands.executeCommand(new EmptyTrashCommand(Triggers.EmptyTrash));
    expect(read(() => store.pool.items.map((item) => item.text))).toEqual(['orphan', 'a']);
  });

  test('a toggle keeps the choice free of an item together with its descendant', () => {
    load([record('p', 'trash', 'a0'), record('c', 'p', 'a0'), record('g', 'c', 'a0'), record('q', 'trash', 'a1')]);
    const steps: [string, string[]][] = [
      ['g', ['g']],
      ['q', ['g', 'q']],
      ['p', ['q', 'p']],
      ['c', ['q', 'p']], // disabled below p
      ['trash', ['q', 'p']],
      ['p', ['q']],
    ];
    let choice: readonly string[] = [];
    for (const [name, expected] of steps) {
      choice = read(() => toggleChoice(store, choice, name === 'trash' ? 'trash' : id(name)));
      expect(choice, `after ${name}`).toEqual(expected.map(id));
    }
    const sets = read(() => choiceSets(store, [id('p')]));
    expect([...sets.checkedIds]).toEqual(['p', 'c', 'g'].map(id));
    expect([...sets.disabledIds]).toEqual(['c', 'g'].map(id));
  });
});
