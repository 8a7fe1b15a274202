import { generateKeyBetween, generateNKeysBetween } from 'fractional-indexing';
import { autorun, getDependencyTree, runInAction, type IDependencyTree } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import type { ColumnItemState } from './columns';
import type { Item } from './item';
import { compareByPosition, isValidOrderKey } from './positions';
import { createTestStore, type TestStore } from './testing';
import { documentText, id, record, sampleDocument, testTrigger } from './test-fixtures';
import type { DragRecord } from './ui-store';

// a (aone, atwo (atwox)), b (bone), t in the trash.
let store: TestStore;
let warn: MockInstance;
const read = <T>(fn: () => T): T => runInAction(fn);
const act = (fn: () => void) => runInAction(fn);
const ids = () => read(() => store.columns.allColumns.map((column) => column.columnId));
const names = (columnId: string) =>
  read(() => store.columns.getOrCreateColumn(columnId).columnItems.map((entry) => entry.item.text));

/** Every visible row's state, by item text. */
function states(): Record<string, ColumnItemState> {
  return read(() => {
    const result: Record<string, ColumnItemState> = {};
    for (const column of store.columns.allColumns) {
      for (const entry of column.columnItems) result[entry.item.text] = entry.state;
    }
    return result;
  });
}

function drag(status: 'start' | 'drag'): DragRecord {
  return {
    status,
    isCopy: false,
    itemId: read(() => store.ui.selection[0]),
    mouseDownX: 0,
    mouseDownY: 0,
    cloneOffsetX: 0,
    cloneOffsetY: 0,
    cloneWidth: 100,
    cloneHeight: 20,
    selection: read(() => [...store.ui.selection]),
  };
}

function startDrag() {
  act(() => {
    store.ui.setDragging(drag('start'));
    store.ui.setDragging(drag('drag'));
  });
}

beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  store = createTestStore('/docs/list.vel');
  act(() => store.pool.JSONToPool(documentText(sampleDocument())));
});

afterEach(() => {
  const strictWarnings = warn.mock.calls.filter((call) => /mobx/i.test(String(call[0])));
  vi.restoreAllMocks();
  expect(strictWarnings).toEqual([]);
});

describe('allColumns', () => {
  test('nothing opened: the root column alone, listing the top level in order', () => {
    expect(ids()).toEqual(['root']);
    expect(names('root')).toEqual(['a', 'b']);
  });

  test('opening an item shows the column of its children last, empty for a task', () => {
    act(() => store.ui.selectedItem(id('aone')));
    expect(ids()).toEqual(['root', id('a'), id('aone')]);
    expect(names(id('aone'))).toEqual([]);
  });

  test('a selection outside the path adds the column of the first selected item', () => {
    act(() => {
      store.ui.path.replace([id('a')]);
      store.ui.selection.replace([id('b'), id('a')]);
    });
    expect(ids()).toEqual(['root', id('a'), id('b')]);
  });

  test('columns and their items keep their objects while they stay visible', () => {
    act(() => store.ui.selectedItem(id('atwo')));
    const first = read(() => [store.columns.allColumns[1], store.columns.allColumns[1].columnItems[0]]);
    act(() => store.ui.selectedItem(id('atwox')));
    const again = read(() => [store.columns.allColumns[1], store.columns.allColumns[1].columnItems[0]]);
    expect(again[0]).toBe(first[0]);
    expect(again[1]).toBe(first[1]);
  });

  test('an item that moves away leaves its old column and its cache; coming back it gets a new entry', () => {
    act(() => store.ui.selectedItem(id('aone')));
    const column = read(() => store.columns.getColumnById(id('a'))!);
    const old = read(() => column.columnItems.find((entry) => entry.item.id === id('atwo'))!);
    store.transactions.transaction(() => store.pool.getItemById(id('atwo'))!.updateParentId(id('b')), testTrigger('Move'));
    expect(names(id('a'))).toEqual(['aone']);
    expect(column.columnItemsCache.has(id('atwo'))).toBe(false);
    store.transactions.transaction(() => store.pool.getItemById(id('atwo'))!.updateParentId(id('a')), testTrigger('Move'));
    const back = read(() => column.columnItems.find((entry) => entry.item.id === id('atwo'))!);
    expect(back).not.toBe(old);
  });

  test('the columns of the items a selection passed through are forgotten once they are no longer shown', () => {
    act(() => store.ui.selectedItem(id('atwo')));
    const shown = read(() => store.columns.allColumns);
    const cached = () => [...store.columns.columnsCache.keys()].sort();
    for (const item of ['aone', 'atwox', 'atwo', 'aone', 'bone']) {
      act(() => store.ui.selectedItem(id(item)));
      expect(cached()).toEqual(ids().sort());
    }
    expect(cached()).toEqual(['root', id('b'), id('bone')].sort());
    // What stays shown keeps its object; a column shown again is a new one.
    act(() => store.ui.selectedItem(id('atwo')));
    const again = read(() => store.columns.allColumns);
    expect(again[0]).toBe(shown[0]);
    expect(again[1]).not.toBe(shown[1]);
    expect(again.map((column) => column.columnId)).toEqual(shown.map((column) => column.columnId));
  });

  test('clearCache keeps only the root column', () => {
    act(() => store.ui.selectedItem(id('atwox')));
    read(() => store.columns.allColumns);
    act(() => store.columns.clearCache());
    expect([...store.columns.columnsCache.keys()]).toEqual(['root']);
    expect(store.columns.columnsCache.get('root')).toBe(store.columns.rootColumn);
  });
});

describe('disabled columns', () => {
  test('the children column of the first of several selected items, in any context', () => {
    act(() => store.ui.selectedItem([id('aone'), id('atwo')]));
    expect(read(() => store.columns.allColumns.map((column) => column.disabled))).toEqual([false, false, true]);
    act(() => store.ui.setCommandMenu({ isOpen: true }));
    expect(read(() => store.columns.getColumnById(id('aone'))!.disabled)).toBe(true);
  });

  test('during a drag, the children column of a dragged item', () => {
    act(() => store.ui.selectedItem(id('atwo')));
    expect(read(() => store.columns.getColumnById(id('atwo'))!.disabled)).toBe(false);
    startDrag();
    expect(read(() => store.columns.allColumns.map((column) => column.disabled))).toEqual([false, false, true]);
  });
});

describe('lookups', () => {
  test('getColumnByChildId: the root column for a top-level item, nothing when the parent is not opened', () => {
    act(() => store.ui.selectedItem(id('b')));
    expect(read(() => store.columns.getColumnByChildId(id('a')))).toBe(store.columns.rootColumn);
    expect(read(() => store.columns.getColumnByChildId(id('aone')))).toBeUndefined();
    expect(read(() => store.columns.getColumnByChildId(id('nope')))).toBeUndefined();
    expect(read(() => store.columns.getColumnItemByItemId(id('bone'))?.column.columnId)).toBe(id('b'));
  });

  test('neighbours of a list, given in any order', () => {
    act(() => store.pool.JSONToPool(documentText(['p', 'q', 'r', 's'].map((n, i) => record(n, 'root', 'a' + i)))));
    const root = store.columns.rootColumn;
    const text = (entry: { item: { text: string } } | undefined) => entry?.item.text;
    expect(read(() => text(root.getFirstItemFromList([id('r'), id('q')])))).toBe('q');
    expect(read(() => text(root.getLastItemFromList([id('r'), id('q'), id('other')])))).toBe('r');
    expect(read(() => text(root.getPreviousItemFromList([id('r'), id('q')])))).toBe('p');
    expect(read(() => text(root.getNextItemFromList([id('r'), id('q')])))).toBe('s');
    expect(read(() => root.getPreviousItemFromList([id('s'), id('p')]))).toBeUndefined();
    expect(read(() => root.getNextItemFromList([id('q'), id('s')]))).toBeUndefined();
    expect(read(() => root.getFirstItemFromList([id('other')]))).toBeUndefined();
    expect(read(() => [text(root.getFirstItem()), text(root.getLastItem())])).toEqual(['p', 's']);
  });
});

describe('row states', () => {
  test('selection: the selected item, its opened ancestors "path", the rest "none"', () => {
    act(() => store.ui.selectedItem(id('atwox')));
    expect(states()).toEqual({ a: 'path', b: 'none', aone: 'none', atwo: 'path', atwox: 'selected' });
  });

  test("a row's state reads the selection and the path through its own id: moving the selection reaches only the rows it concerns", () => {
    act(() => store.ui.selectedItem(id('aone')));
    const entry = read(() => store.columns.getOrCreateColumn(id('a')).columnItems.find((e) => e.item.text === 'atwo')!);
    const stop = autorun(() => void entry.state);
    const reads = new Set<string>();
    const walk = (tree: IDependencyTree) => {
      reads.add(tree.name.replace(/^.*\./, ''));
      tree.dependencies?.forEach(walk);
    };
    walk(getDependencyTree(stop));
    stop();
    expect(reads).toContain('state');
    // Neither the lists nor the contexts that follow them (a key that moves
    // the selection would make every row shown look at its state again).
    for (const whole of ['selection', 'path', 'appContext', 'context']) expect(reads).not.toContain(whole);
  });

  test('edition: the edited item, its path and every other item', () => {
    act(() => store.ui.setEditingItemId(id('atwox')));
    expect(states()).toEqual({
      a: 'can-editing-and-path',
      b: 'can-editing',
      aone: 'can-editing',
      atwo: 'can-editing-and-path',
      atwox: 'editing',
    });
  });

  test.each([
    ['a selected row under the pointer stays "picking"', 'aone', 'after', { aone: 'picking' }],
    ['"in" on an ancestor of the selection is no drop', 'a', 'in', { a: 'dragging' }],
    ['"after" the same ancestor is', 'a', 'after', { a: 'dragover-after' }],
    ['"before" a row', 'b', 'before', { b: 'dragover-before' }],
    ['"in" a row', 'atwo', 'in', { atwo: 'dragover-in' }],
  ])('drag: %s', (_label, hovered, kind, expected) => {
    act(() => store.ui.selectedItem(id('aone')));
    startDrag();
    act(() => store.ui.setHoveredItemId(id(hovered), kind as 'before' | 'after' | 'in'));
    const all = states();
    expect(all).toMatchObject(expected);
    for (const [name, state] of Object.entries(all)) {
      if (!(name in expected)) expect(state).toBe(name === 'aone' ? 'picking' : 'dragging');
    }
  });

  test('context menu: an insertion line under one row hides the selection', () => {
    act(() => {
      store.ui.selectedItem([id('aone'), id('atwo')]);
      store.ui.updateContextMenu({ isOpen: true, columnId: id('a'), itemId: id('aone'), x: 0, y: 0 });
    });
    expect(states()).toMatchObject({ aone: 'context-selection', atwo: 'context-selection', a: 'none' });
    act(() => store.ui.updateContextHover('context-indicator-after', id('b')));
    expect(states()).toMatchObject({ b: 'context-indicator-after', aone: 'none', atwo: 'none' });
    act(() => store.ui.updateContextHover('context-delete'));
    expect(states()).toMatchObject({ aone: 'context-delete', atwo: 'context-delete', b: 'none' });
    act(() => store.ui.updateContextHover('context-selection-mouseposition', id('b')));
    expect(states()).toMatchObject({ b: 'context-selection', aone: 'context-selection' });
  });

  test('outside the context menu a preview still shows, and the state follows the selection', () => {
    act(() => {
      store.ui.selectedItem(id('aone'));
      store.ui.updateContextHover('context-delete');
    });
    expect(states()).toMatchObject({ aone: 'context-delete', a: 'path' });
    act(() => store.ui.updateContextHover(null));
    act(() => store.ui.selectedItem(id('b')));
    expect(states()).toEqual({ a: 'none', b: 'selected', bone: 'none' });
  });
});

describe('a long column', () => {
  const ROWS = 1000;
  const rowName = (n: number) => `row${String(n).padStart(4, '0')}`;

  beforeEach(() => {
    const keys = generateNKeysBetween(null, null, ROWS);
    const records = [record('f', 'root', 'a0'), ...keys.map((key, i) => record(rowName(i), 'f', key))];
    act(() => store.pool.JSONToPool(documentText(records)));
    act(() => store.ui.openFolder(id('f')));
  });

  /** The number of observables and derived values a derivation reads, directly or through others. */
  function dependencyCount(tree: IDependencyTree): number {
    return (tree.dependencies ?? []).reduce((sum, child) => sum + 1 + dependencyCount(child), 0);
  }

  test('its view depends on the list and the rows it reads, not on every row; order changes still reach it', () => {
    const column = read(() => store.columns.getOrCreateColumn(id('f')));
    let shown: string[] = [];
    // As the column view does: the list, and the state of the few rows drawn.
    const stop = autorun(() => {
      shown = column.columnItems.map((entry) => entry.item.text);
      for (const entry of column.columnItems.slice(0, 3)) void entry.state;
    });
    expect(dependencyCount(getDependencyTree(column, 'columnItems'))).toBeLessThan(20);
    // Moving the first row to the end of the list is a change of order the view sees.
    const [first, last] = read(() => [column.columnItems[0].item, column.columnItems[ROWS - 1].item]);
    store.transactions.transaction(() => first.updatePosition(generateKeyBetween(last.position, null)), testTrigger('Move'));
    expect(shown.slice(-2)).toEqual([rowName(ROWS - 1), rowName(0)]);
    expect(shown[0]).toBe(rowName(1));
    expect(dependencyCount(getDependencyTree(column, 'columnItems'))).toBeLessThan(20);
    stop();
  });

  // Random changes of a few rows at a time (new keys, some shared or not
  // keys at all, moves between two folders, additions, removals, undo and
  // redo): after each, every list the pool gives out and every column's
  // entries are the children sorted from scratch (key, then id), and every
  // row is found where it stands.
  test.each([1, 2, 3])('kept in order through random changes of a few rows (seed %i)', (seed) => {
    let state = seed;
    const random = (n: number) => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return Math.floor((state / 2147483648) * n);
    };
    store.transactions.transaction(() => store.pool.addItems([record('g', 'root', 'a1')]), testTrigger('Add'));
    const folders = [id('f'), id('g')];
    const columns = read(() => folders.map((folder) => store.columns.getOrCreateColumn(folder)));
    const seen: string[][] = [[], []];
    const stop = autorun(() => columns.forEach((column, c) => (seen[c] = column.columnItems.map((entry) => entry.item.id))));
    const pool = store.pool;
    const keyFor = (folder: string): string => {
      const siblings = read(() => pool.childrenOf(folder));
      const pick = random(10);
      if (pick === 0 && siblings.length > 0) return siblings[random(siblings.length)].position;
      if (pick === 1) return 'not a key ' + random(3);
      return generateKeyBetween(null, null) + random(100).toString(36) + 'x';
    };
    let made = 0;
    for (let round = 0; round < 60; round++) {
      const step = random(8);
      const touched = new Set<string>();
      if (step === 6) store.history.undo();
      else if (step === 7) store.history.redo();
      else {
        store.transactions.transaction(() => {
          for (let n = 1 + random(3); n > 0; n--) {
            const folder = folders[random(2)];
            touched.add(folder);
            const rows = pool.childrenOf(folder);
            const row = rows[random(rows.length)];
            const kind = random(4);
            if (kind === 0 || !row) pool.addItems([record(`new${made++}x`, 'f', 'a0', { parent_id: folder, position: keyFor(folder) })]);
            else if (kind === 1) row.updatePosition(keyFor(folder));
            else if (kind === 2) {
              row.updateParentId(folders[1 - folders.indexOf(folder)]);
              touched.add(folders[1 - folders.indexOf(folder)]);
            }
            else pool.removeItems([row]);
          }
        }, testTrigger('Change'));
      }
      read(() =>
        folders.forEach((folder, c) => {
          const expected = pool.items.filter((item) => item.parent_id === folder).sort(compareByPosition).map((item) => item.id);
          expect(pool.childrenOf(folder).map((item) => item.id)).toEqual(expected);
          expect(seen[c]).toEqual(expected);
          expected.forEach((itemId, at) => expect(columns[c].indexOf(itemId)).toBe(at));
          expect(columns[c].indexOf(folders[1 - c])).toBe(-1);
          // A change in a list gives its children valid keys of their own, in the order shown.
          if (touched.has(folder)) {
            const keys = pool.childrenOf(folder).map((item) => item.position);
            expect(keys.every((key, at) => isValidOrderKey(key) && (at === 0 || keys[at - 1] < key))).toBe(true);
          }
          expect([...columns[c].columnItemsCache.keys()].sort()).toEqual([...expected].sort());
        }),
      );
    }
    stop();
  });

  test.each([
    ['leaves it', (rows: Item[]) => rows[10].updateParentId('root')],
    ['joins it', (rows: Item[]) => store.pool.addItems([record('joined', 'f', generateKeyBetween(rows[10].position, rows[11].position))])],
    ['moves in it', (rows: Item[]) => rows[10].updatePosition(generateKeyBetween(rows[500].position, rows[501].position))],
  ])('a row that %s: the other rows keep their entries, and only a new row is looked up', (_name, change) => {
    const column = read(() => store.columns.getOrCreateColumn(id('f')));
    let entries = read(() => column.columnItems);
    const stop = autorun(() => (entries = column.columnItems));
    const before = entries;
    const looked = vi.spyOn(column, 'getOrCreateColumnItem');
    store.transactions.transaction(() => change(before.map((entry) => entry.item)), testTrigger('Change'));
    const kept = entries.filter((entry) => before.includes(entry));
    expect(kept.length).toBeGreaterThanOrEqual(ROWS - 1);
    const fresh = entries.filter((entry) => !before.includes(entry)).map((entry) => entry.item.text);
    expect(fresh).toEqual(entries.length > ROWS ? ['joined'] : []);
    // A row that moves is looked up with the rows it passed; the others, not at all.
    if (entries.length !== ROWS) expect(looked.mock.calls.length).toBeLessThanOrEqual(1);
    entries.forEach((entry, at) => expect(read(() => column.indexOf(entry.item.id))).toBe(at));
    stop();
  });

  test('a row state read by no view is the one a view reads', () => {
    act(() => store.ui.selectedItem(id(rowName(5))));
    const column = read(() => store.columns.getOrCreateColumn(id('f')));
    const unobserved = read(() => column.columnItems.slice(4, 7).map((entry) => entry.state));
    let observed: ColumnItemState[] = [];
    const stop = autorun(() => (observed = column.columnItems.slice(4, 7).map((entry) => entry.state)));
    expect(unobserved).toEqual(['none', 'selected', 'none']);
    expect(observed).toEqual(unobserved);
    act(() => store.ui.selectedItem(id(rowName(6))));
    expect(observed).toEqual(['none', 'none', 'selected']);
    stop();
  });
});
