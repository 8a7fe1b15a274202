import { describe, expect, test, vi } from 'vitest';
import type { Command, CommandParams } from '../../command';
import { DocumentTriggers as Triggers } from '../../entries';
import {
  act,
  edit,
  editing,
  EditorStandIn,
  id,
  installCommandTestHooks,
  openDocument,
  outline,
  path,
  read,
  run,
  select,
  selection,
  undoSteps,
} from '../testing';
import {
  IndentCommand,
  MoveSelectionDownCommand,
  MoveSelectionFirstCommand,
  MoveSelectionLastCommand,
  MoveSelectionUpCommand,
  MoveToItemCommand,
  RestoreItemsCommand,
  UnindentCommand,
} from './move-commands';

installCommandTestHooks();

type Make = () => Command<CommandParams>;
const moveUp: Make = () => new MoveSelectionUpCommand(Triggers.MoveSelectionUpWithKeyboard);
const moveDown: Make = () => new MoveSelectionDownCommand(Triggers.MoveSelectionDownWithKeyboard);
const moveFirst: Make = () => new MoveSelectionFirstCommand(Triggers.MoveSelectionFirstWithKeyboard);
const moveLast: Make = () => new MoveSelectionLastCommand(Triggers.MoveSelectionLastWithKeyboard);
const indent: Make = () => new IndentCommand(Triggers.IndentSelectionWithKeyboard);
const unindent: Make = () => new UnindentCommand(Triggers.UnindentSelectionWithKeyboard);
const moveTo = (target: string): Make => () =>
  new MoveToItemCommand(Triggers.MoveToItemWithCommandMenu, { targetItemId: target === 'root' ? 'root' : id(target) });

const TREE = 'a(x, y), b, c';

describe('move, indent, unindent, move to', () => {
  test.each<[string, string, string[], Make, string, string[]?, string[]?]>([
    // description, document, selected, command, document after ("=" unchanged), selection after, path after
    ['move up of b, d in a, b, c, d', 'a, b, c, d', ['b', 'd'], moveUp, 'b, d, a, c'],
    ['move down of a, c in a, b, c, d', 'a, b, c, d', ['a', 'c'], moveDown, 'b, d, a, c'],
    ['move up in the middle goes between the neighbours', 'a, b, c, d', ['c'], moveUp, 'a, c, b, d'],
    ['move down in the middle', 'a, b, c, d', ['b'], moveDown, 'a, c, b, d'],
    ['move down of the last item does nothing', 'a, b, c, d', ['d'], moveDown, '='],
    ['move up of the first item does nothing', 'a, b, c, d', ['a'], moveUp, '='],
    ['move to top gathers the group at the top', 'a, b, c, d', ['d', 'b'], moveFirst, 'b, d, a, c'],
    ['move to bottom gathers the group at the bottom', 'a, b, c, d', ['a', 'c'], moveLast, 'b, d, a, c'],
    ['indent b under a with children x, y', TREE, ['b'], indent, 'a(x, y, b), c', ['b'], ['a', 'b']],
    ['indent of b, c makes both the last children of a', TREE, ['b', 'c'], indent, 'a(x, y, b, c)', ['b', 'c'], ['a', 'b']],
    ['indent into a task makes its first child', 'a, b', ['b'], indent, 'a(b)', ['b'], ['a', 'b']],
    ['indent of the first item does nothing', TREE, ['a'], indent, '='],
    ['unindent of x places it between a and b', TREE, ['x'], unindent, 'a(y), x, b, c', ['x'], ['x']],
    ['unindent of a nested pair keeps their order behind the parent', 'p(q(r, s), t)', ['r', 's'], unindent, 'p(q, r, s, t)', ['r', 's'], ['p', 'r']],
    ['unindent of a top-level item does nothing', TREE, ['b'], unindent, '='],
    ['move to another folder appends to its children', TREE, ['b', 'c'], moveTo('a'), 'a(x, y, b, c)', ['b', 'c'], ['a', 'b']],
    ['move to "root" appends after the last top-level item', TREE, ['x'], moveTo('root'), 'a(y), b, c, x', ['x'], ['x']],
    ['move to the own parent goes to the end of the column', TREE, ['x'], moveTo('a'), 'a(y, x), b, c', ['x']],
    ['a folder into its own descendant does nothing', 'f(g(h)), k', ['f'], moveTo('h'), '='],
    ['a folder into itself does nothing', 'f(g(h)), k', ['f'], moveTo('f'), '='],
    ['into an item that is gone does nothing', TREE, ['b'], moveTo('gone'), '='],
  ])('%s', (_, doc, selected, make, after, selectionAfter, pathAfter) => {
    const { store } = openDocument(doc);
    select(store, ...selected);
    run(store, make());
    const changed = after !== '=';
    expect(outline(store)).toBe(changed ? after : doc);
    if (selectionAfter) expect(selection(store)).toEqual(selectionAfter);
    if (pathAfter) expect(path(store)).toEqual(pathAfter);
    // Exactly one step when something moved, and it takes everything back.
    expect(undoSteps(store)).toHaveLength(changed ? 1 : 0);
    if (changed) {
      act(() => store.history.undo());
      expect(outline(store)).toBe(doc);
      expect(selection(store)).toEqual(selected);
    }
  });

  test('move to top with the first item already selected still records one step', () => {
    const { store } = openDocument('a, b, c');
    select(store, 'a');
    run(store, moveFirst());
    expect(outline(store)).toBe('a, b, c');
    expect(undoSteps(store)).toEqual(['MoveSelectionFirstWithKeyboard']);
  });

  test('unindent out of a top-level item of the trash does nothing', () => {
    const { store } = openDocument('a', 't(t1)');
    act(() => {
      store.ui.path.replace([id('t'), id('t1')]);
      store.ui.selection.replace([id('t1')]);
    });
    run(store, unindent());
    expect(outline(store, 'trash')).toBe('t(t1)');
    expect(undoSteps(store)).toEqual([]);
  });

  test('Tab and Shift+Tab while editing move the edited item and keep it in edit at its caret', async () => {
    const { store } = openDocument(TREE);
    const editor = new EditorStandIn(store);
    editor.caret = 4;
    edit(store, 'b');
    run(store, new IndentCommand(Triggers.IndentItemFromEditWithKeyboard));
    expect(outline(store)).toBe('a(x, y, b), c');
    expect(path(store)).toEqual(['a']);
    await vi.advanceTimersByTimeAsync(0);
    expect([editing(store), selection(store), path(store)]).toEqual(['b', ['b'], ['a', 'b']]);
    await vi.advanceTimersByTimeAsync(10);
    // (The caret is also asked for by the state captures around the transaction.)
    expect(editor.received().filter(([event]) => event !== 'getCaretPosition')).toEqual([
      ['startEditing', 'b', 'ENTER_SELECTED_ITEM'],
      ['setCaretPosition', 'b', 4],
    ]);

    run(store, new UnindentCommand(Triggers.UnindentItemFromEditWithKeyboard));
    await vi.advanceTimersByTimeAsync(10);
    expect(outline(store)).toBe('a(x, y), b, c');
    expect(editing(store)).toBe('b');
    expect(undoSteps(store)).toEqual(['IndentItemFromEditWithKeyboard', 'UnindentItemFromEditWithKeyboard']);
    editor.dispose();
  });
});

describe('restoring from the trash', () => {
  const restore = (items: string[], destination: string) =>
    new RestoreItemsCommand(Triggers.RestoreItems, {
      items: items.map((name) => id(name)),
      destinationParentId: destination === 'root' ? 'root' : id(destination),
    });

  test('restored items go to the end of the destination, selected, in one step', () => {
    const { store } = openDocument('a(x), b', 't(t1), u');
    run(store, restore(['u', 't'], 'a'));
    expect(outline(store)).toBe('a(x, t(t1), u), b');
    expect(outline(store, 'trash')).toBe('');
    expect(selection(store)).toEqual(['t', 'u']);
    act(() => store.history.undo());
    expect(outline(store, 'trash')).toBe('t(t1), u');
  });

  test('into an empty folder and to the top level; a descendant alone leaves its trashed parent', () => {
    const { store } = openDocument('a, b', 't(t1, t2)');
    run(store, restore(['t2'], 'b'));
    run(store, restore(['t1'], 'root'));
    expect(outline(store)).toBe('a, b(t2), t1');
    expect(outline(store, 'trash')).toBe('t');
  });

  test.each<[string, string, string]>([
    ['a trashed destination', 't', 'Cannot restore items to a trashed parent'],
    ['an unknown destination', 'gone', `Destination parent with id ${id('gone')} not found`],
  ])('into %s throws and changes nothing', (_, destination, message) => {
    const { store } = openDocument('a', 't(t1), u');
    expect(() => run(store, restore(['u'], destination))).toThrow(message);
    expect(outline(store, 'trash')).toBe('t(t1), u');
    expect(read(() => store.transactions.transactionType)).toBe('none');
    expect(undoSteps(store)).toEqual([]);
  });

  test('nothing to restore records nothing', () => {
    const { store } = openDocument('a', 't');
    run(store, restore(['gone'], 'a'));
    expect(undoSteps(store)).toEqual([]);
  });
});
