import { describe, expect, test, vi } from 'vitest';
import type { Command, CommandParams } from '../../command';
import { DocumentTriggers as Triggers } from '../../entries';
import type { DragRecord } from '../../ui-store';
import {
  act,
  edit,
  editing,
  EditorStandIn,
  id,
  installCommandTestHooks,
  openDocument,
  path,
  read,
  run,
  select,
  selection,
  undoSteps,
} from '../testing';
import {
  AddToSelectionCommand,
  CancelDragCommand,
  ChangeEditCaretCommand,
  ExtendSelectionCommand,
  ExtendSelectionDownCommand,
  ExtendSelectionUpCommand,
  NavigateDownCommand,
  NavigateLeftCommand,
  NavigateLeftFromEditCommand,
  NavigateRightCommand,
  NavigateRightFromEditCommand,
  NavigateUpCommand,
  SelectAllCommand,
  SelectCommand,
  SelectFirstCommand,
  SelectLastCommand,
} from './selection-commands';

installCommandTestHooks();

const COLUMN = 'a, b, c, d, e';
const TREE = 'f(f1, f2(f2a, f2b), f3), g(g1), h';

type Make = () => Command<CommandParams>;
const click = (name: string): Make => () => new SelectCommand(Triggers.SelectWithLeftClick, { itemId: id(name) });
const ctrlClick = (name: string): Make => () =>
  new AddToSelectionCommand(Triggers.AddToSelectionWithMouse, { itemId: id(name) });
const shiftClick = (name: string): Make => () =>
  new ExtendSelectionCommand(Triggers.ExtendSelectionWithMouse, { itemId: id(name) });
const up: Make = () => new NavigateUpCommand(Triggers.NavigateUpWithKeyboard);
const down: Make = () => new NavigateDownCommand(Triggers.NavigateDownWithKeyboard);
const left: Make = () => new NavigateLeftCommand(Triggers.NavigateLeftWithKeyboard);
const right: Make = () => new NavigateRightCommand(Triggers.NavigateRightWithKeyboard);
const shiftUp: Make = () => new ExtendSelectionUpCommand(Triggers.ExtendSelectionUpWithKeyboard);
const shiftDown: Make = () => new ExtendSelectionDownCommand(Triggers.ExtendSelectionDownWithKeyboard);
const home: Make = () => new SelectFirstCommand(Triggers.SelectFirstWithKeyboard);
const end: Make = () => new SelectLastCommand(Triggers.SelectLastWithKeyboard);
const all: Make = () => new SelectAllCommand(Triggers.SelectAllWithKeyboard);

describe('selection and navigation', () => {
  test.each<[string, string, string[], Make[], string[], string[]?]>([
    // description, document, selected first, commands, selection after, path after
    ['B and D (Ctrl-click) then Down selects E', COLUMN, ['b'], [ctrlClick('d'), down], ['e']],
    ['B and D then Up selects A', COLUMN, ['b'], [ctrlClick('d'), up], ['a']],
    ['D and E then Down keeps E alone', COLUMN, ['d', 'e'], [down], ['e']],
    ['A and C then Up keeps A alone', COLUMN, ['a', 'c'], [up], ['a']],
    ['Down on the last item keeps it', COLUMN, ['e'], [down], ['e']],
    ['Up on the first item keeps it', COLUMN, ['a'], [up], ['a']],
    ['Shift+Down three times from B', COLUMN, ['b'], [shiftDown, shiftDown, shiftDown], ['b', 'c', 'd', 'e']],
    ['then Shift+Up shrinks back, and grows upward past the anchor', COLUMN, ['b'],
      [shiftDown, shiftDown, shiftDown, shiftUp, shiftUp, shiftUp, shiftUp], ['b', 'a']],
    ['Shift+Down on the last item changes nothing', COLUMN, ['e'], [shiftDown], ['e']],
    ['Shift+Up on the first item changes nothing', COLUMN, ['a'], [shiftUp], ['a']],
    ['anchor C, Shift-click A lists C, B, A', COLUMN, ['c'], [shiftClick('a')], ['c', 'b', 'a']],
    ['anchor C, Shift-click A, Shift+Down gives C, B', COLUMN, ['c'], [shiftClick('a'), shiftDown], ['c', 'b']],
    ['anchor C, Shift-click A, Shift+Up adds nothing', COLUMN, ['c'], [shiftClick('a'), shiftUp], ['c', 'b', 'a']],
    ['anchor B, Shift-click E, Shift+Up gives B to D', COLUMN, ['b'], [shiftClick('e'), shiftUp], ['b', 'c', 'd']],
    ['Shift-click into another column changes nothing', TREE, ['f1'], [shiftClick('g')], ['f1']],
    ['Ctrl-click into another column changes nothing', TREE, ['f1'], [ctrlClick('g1')], ['f1']],
    ['Ctrl-click on a selected item keeps it', COLUMN, ['b'], [ctrlClick('c'), ctrlClick('b')], ['b', 'c']],
    ['Ctrl-click with nothing selected selects and opens', TREE, [], [ctrlClick('f2a')], ['f2a'], ['f', 'f2', 'f2a']],
    ['Shift-click with nothing selected selects the item', COLUMN, [], [shiftClick('c')], ['c']],
    ['a click selects the item alone', COLUMN, ['a', 'b'], [click('d')], ['d'], ['d']],
    ['Home and End', COLUMN, ['c'], [home], ['a']],
    ['End', COLUMN, ['c'], [end], ['e']],
    ['Select All keeps the selected first, the rest in column order', COLUMN, ['d', 'b'], [all], ['d', 'b', 'a', 'c', 'e']],
    ['Select All when all are selected changes nothing', 'a, b', ['b', 'a'], [all], ['b', 'a']],
    ['Select All in a column of one keeps it', 'a', ['a'], [all], ['a']],
    ['Right on a folder selects its first child', TREE, ['f'], [right], ['f1'], ['f', 'f1']],
    ['then Left selects the folder again', TREE, ['f'], [right, left], ['f'], ['f']],
    ['Left on a top-level item changes nothing', TREE, ['g'], [left], ['g'], ['g']],
    ['Right on a task changes nothing', TREE, ['h'], [right], ['h'], ['h']],
    ['Left uses the path: the parent of the opened anchor', TREE, ['f2a', 'f2b'], [left], ['f2'], ['f', 'f2']],
    ['Down walks within a nested column', TREE, ['f2'], [down], ['f3'], ['f', 'f3']],
  ])('%s', (_, doc, before, steps, after, pathAfter) => {
    const { store } = openDocument(doc);
    if (before.length) select(store, ...before);
    for (const make of steps) run(store, make());
    expect(selection(store)).toEqual(after);
    if (pathAfter) expect(path(store)).toEqual(pathAfter);
    // Selection changes are never undo steps.
    expect(undoSteps(store)).toEqual([]);
  });

  test('a click on an item the pool no longer holds changes nothing', () => {
    const { store } = openDocument(COLUMN);
    select(store, 'b');
    run(store, new SelectCommand(Triggers.SelectWithLeftClick, { itemId: id('gone') }));
    expect(selection(store)).toEqual(['b']);
  });

  test('keyboard navigation is refused outside the context "selection"', () => {
    const { store } = openDocument(COLUMN);
    select(store, 'b');
    edit(store, 'b');
    for (const make of [up, down, left, right, shiftUp, shiftDown, home, end, all]) run(store, make());
    run(store, click('d')());
    expect(selection(store)).toEqual(['b']);
  });
});

describe('moving the edit', () => {
  test('a press into another item while editing moves the edit there', () => {
    const { store } = openDocument(COLUMN);
    const editor = new EditorStandIn(store);
    edit(store, 'b');
    run(store, new ChangeEditCaretCommand(Triggers.ChangeEditCaretWithMouse, { itemId: id('d') }));
    expect(editing(store)).toBe('d');
    expect(selection(store)).toEqual(['d']);
    expect(editor.received()).toEqual([['startEditing', 'd', 'CHANGE_ITEM_CARET']]);
    editor.dispose();
  });

  test.each<[string, string, string, 'left' | 'right', string | null, string]>([
    ['Alt+Left edits the parent', TREE, 'f2a', 'left', 'f2', 'f2a'],
    ['Alt+Right edits the first child', TREE, 'f2', 'right', 'f2a', 'f2'],
    ['Alt+Left on a top-level item does nothing', TREE, 'g', 'left', null, 'g'],
    ['Alt+Right on a task does nothing', TREE, 'h', 'right', null, 'h'],
  ])('%s', async (_, doc, start, way, target, selectedBefore) => {
    const { store } = openDocument(doc);
    const editor = new EditorStandIn(store);
    edit(store, start);
    const command =
      way === 'left'
        ? new NavigateLeftFromEditCommand(Triggers.NavigateLeftFromEditWithKeyboard)
        : new NavigateRightFromEditCommand(Triggers.NavigateRightFromEditWithKeyboard);
    run(store, command);
    if (target === null) {
      expect(selection(store)).toEqual([selectedBefore]);
      await vi.advanceTimersByTimeAsync(0);
      expect(editing(store)).toBe(start);
      expect(editor.received()).toEqual([]);
    } else {
      // Selected at once, edited one turn later.
      expect(selection(store)).toEqual([target]);
      expect(editing(store)).toBe(start);
      await vi.advanceTimersByTimeAsync(0);
      expect(editing(store)).toBe(target);
      expect(editor.received()).toEqual([['startEditing', target, 'ENTER_SELECTED_ITEM']]);
    }
    editor.dispose();
  });
});

describe('cancelling a drag', () => {
  const record = (status: 'start' | 'drag'): DragRecord => ({
    status,
    isCopy: false,
    itemId: id('b'),
    mouseDownX: 0,
    mouseDownY: 0,
    cloneOffsetX: 0,
    cloneOffsetY: 0,
    cloneWidth: 10,
    cloneHeight: 10,
    selection: [id('b')],
  });

  test('Escape ends a running drag; a mouse release drops an armed one', () => {
    const { store } = openDocument(COLUMN);
    select(store, 'b');
    act(() => {
      store.ui.setDragging(record('start'));
      store.ui.setDragging(record('drag'));
    });
    expect(read(() => store.ui.context)).toBe('drag');
    run(store, new CancelDragCommand(Triggers.CancelDragWithEsc));
    expect(read(() => [store.ui.dragging, store.ui.draggingParents.length, store.ui.context])).toEqual([null, 0, 'selection']);

    act(() => store.ui.setDragging(record('start')));
    run(store, new CancelDragCommand(Triggers.CancelDragWithMouseUp));
    expect(read(() => store.ui.dragging)).toBeNull();
  });
});
