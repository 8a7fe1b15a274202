import { describe, expect, test, vi } from 'vitest';
import type { Command, CommandParams } from '../../command';
import { DocumentTriggers as Triggers } from '../../entries';
import {
  act,
  edit,
  editing,
  EditorStandIn,
  FINISHED_AT,
  id,
  installCommandTestHooks,
  openDocument,
  outline,
  path,
  read,
  recordOf,
  run,
  select,
  selection,
  undoSteps,
} from '../testing';
import { DuplicateSelectionCommand } from './duplicate';
import {
  ChangeEditCaretDownCommand,
  ChangeEditCaretUpCommand,
  ChangeFinishedCommand,
  ChangeTextCommand,
  CreateChildCommand,
  CreateItemCommand,
  CreateRootItemCommand,
  EnterEditCommand,
  ExitEditCommand,
  ToggleFinishedCommand,
} from './editing-commands';

const hooks = installCommandTestHooks();

const TREE = 'f(f1, f2(f2a, f2b), f3), g(g1), h';
const NOW = '2025-03-01T09:00:00.000Z';

const undo = (store: ReturnType<typeof openDocument>['store']) => act(() => store.history.undo());
const exitEdit = () => new ExitEditCommand(Triggers.ExitEditWithKeyboard);

describe('creating items', () => {
  type Make = () => Command<CommandParams>;
  test.each<[string, string, string[], string | null, Make, string, string[]]>([
    // description, document, selected, edited, command, document after, path after
    ['Shift+Enter: a sibling right after the selected item', 'a, b, c', ['b'], null,
      () => new CreateItemCommand(Triggers.CreateItemWithKeyboard, {}), 'a, b, _, c', ['_']],
    ['Enter in the editor: after the edited item, at the end of its column', TREE, ['f3'], 'f3',
      () => new CreateItemCommand(Triggers.CreateItemFromEditWithKeyboard, { afterItemId: id('f3') }),
      'f(f1, f2(f2a, f2b), f3, _), g(g1), h', ['f', '_']],
    ['Ctrl+Enter: a child at the end of the selected folder', TREE, ['f'], null,
      () => new CreateChildCommand(Triggers.CreateChildWithKeyboard, {}), 'f(f1, f2(f2a, f2b), f3, _), g(g1), h', ['f', '_']],
    ['Ctrl+Enter on a task: its first child', TREE, ['h'], null,
      () => new CreateChildCommand(Triggers.CreateChildWithKeyboard, {}), 'f(f1, f2(f2a, f2b), f3), g(g1), h(_)', ['h', '_']],
    ['Ctrl+Enter while editing: a child of the edited item', TREE, ['g1'], 'g1',
      () => new CreateChildCommand(Triggers.CreateChildFromEditWithKeyboard, {}), 'f(f1, f2(f2a, f2b), f3), g(g1(_)), h', ['g', 'g1', '_']],
    ['the column menu: a child of the given column', TREE, ['f2'], null,
      () => new CreateChildCommand(Triggers.CreateItemWithColumnMenu, { parentId: 'root' }), 'f(f1, f2(f2a, f2b), f3), g(g1), h, _', ['_']],
    ['Enter with nothing selected: a top-level item after the last one', 'a, b', [], null,
      () => new CreateRootItemCommand(Triggers.CreateRootItemAndEnterEditWithKeyboard), 'a, b, _', ['_']],
    ['Enter in an empty document: the first item', '', [], null,
      () => new CreateRootItemCommand(Triggers.CreateRootItemAndEnterEditWithKeyboard), '_', ['_']],
  ])('%s', async (_, doc, selected, edited, make, after, pathAfter) => {
    const { store } = openDocument(doc);
    const editor = new EditorStandIn(store);
    if (selected.length) select(store, ...selected);
    if (edited) edit(store, edited);
    run(store, make());
    expect(outline(store)).toBe(after);
    // The new item is neither selected nor edited while the command runs;
    // it is once the command has returned, before any timer, so the frame
    // that first draws the row draws it edited.
    expect(selection(store)).toEqual(selected);
    await Promise.resolve();
    expect(selection(store)).toEqual(['']);
    expect(editing(store)).toBe('');
    expect(path(store).map((text) => text || '_')).toEqual(pathAfter);
    expect(editor.received()).toContainEqual(['startEditing', '', 'ENTER_NEW_ITEM']);
    await vi.advanceTimersByTimeAsync(0);
    // One undo step, which takes the item away again.
    expect(undoSteps(store)).toHaveLength(1);
    undo(store);
    expect(outline(store)).toBe(doc);
    editor.dispose();
  });

  test.each<[string, () => Command<CommandParams>, string[]]>([
    ['a sibling of an item that is not shown', () => new CreateItemCommand(Triggers.CreateItemWithMenu, { afterItemId: id('f2a') }), ['g']],
    ['a child of a column that is not shown', () => new CreateChildCommand(Triggers.CreateItemWithColumnMenu, { parentId: id('f2') }), ['g']],
    ['a sibling of an item that is gone', () => new CreateItemCommand(Triggers.CreateItemWithMenu, { afterItemId: id('gone') }), ['g']],
    ['a root item while something is selected', () => new CreateRootItemCommand(Triggers.CreateRootItemAndEnterEditWithKeyboard), ['g']],
  ])('nothing to create (%s): no error, no step, no save', async (_, make, selected) => {
    const { store, fake } = openDocument(TREE);
    select(store, ...selected);
    expect(() => run(store, make())).not.toThrow();
    await vi.advanceTimersByTimeAsync(1000);
    expect(outline(store)).toBe(TREE);
    expect(undoSteps(store)).toEqual([]);
    expect(fake.callsOf('atomic_write')).toHaveLength(0);
    expect(hooks.errors()).not.toHaveBeenCalled();
  });
});

describe('entering and leaving the edit', () => {
  test('Enter edits the selected item at once; a double click 100 ms later; nothing without an item', async () => {
    const { store } = openDocument('a, b, c');
    const editor = new EditorStandIn(store);
    select(store, 'b');
    run(store, new EnterEditCommand(Triggers.EnterEditWithKeyboard, { trigger: 'ENTER_SELECTED_ITEM' }));
    expect(editing(store)).toBe('b');
    expect(editor.received()).toEqual([['startEditing', 'b', 'ENTER_SELECTED_ITEM']]);

    act(() => store.ui.setEditingItemId(null));
    run(store, new EnterEditCommand(Triggers.EnterEditWithMouse, { itemId: id('c'), trigger: 'DOUBLE_CLICK' }));
    expect(editing(store)).toBe('c');
    expect(read(() => store.ui.context)).toBe('edition');
    await vi.advanceTimersByTimeAsync(99);
    expect(editor.received()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(editor.received()[1]).toEqual(['startEditing', 'c', 'DOUBLE_CLICK']);

    act(() => {
      store.ui.setEditingItemId(null);
      store.ui.selectedItem([]);
    });
    run(store, new EnterEditCommand(Triggers.EnterEditWithKeyboard, { trigger: 'ENTER_SELECTED_ITEM' }));
    expect(editing(store)).toBeNull();
    expect(undoSteps(store)).toEqual([]);
    editor.dispose();
  });

  test.each<[string, string, string, string | null, string, string[]]>([
    // description, document, edited item, text the editor holds (null: none), document after, selection after
    ['a blank item is removed; the item above is selected', 'a, b, c', 'b', '', 'a, c', ['a']],
    ['text of blanks only counts as blank', 'a, b, c', 'b', '  \t ', 'a, c', ['a']],
    ['the first item of a nested column: its parent is selected', TREE, 'f2a', '', 'f(f1, f2(f2b), f3), g(g1), h', ['f2']],
    ['the first top-level item: nothing stays selected', 'a, b', 'a', '', 'b', []],
    ['a blank item with children only ends the edit', TREE, 'f2', '', 'f(f1, _(f2a, f2b), f3), g(g1), h', ['_']],
    ['an item with text only ends the edit', 'a, b, c', 'b', null, 'a, b, c', ['b']],
  ])('Escape: %s', (_, doc, edited, typed, after, selectedAfter) => {
    const { store } = openDocument(doc);
    const editor = new EditorStandIn(store);
    edit(store, edited);
    if (typed !== null) editor.type(edited, typed);
    run(store, exitEdit());
    expect(outline(store)).toBe(after);
    expect(editing(store)).toBeNull();
    expect(selection(store).map((text) => text.trim() || '_')).toEqual(selectedAfter);
    // The editor's save and the removal make one step; leaving an item with text makes none.
    expect(undoSteps(store)).toEqual(typed === null ? [] : ['ExitEditWithKeyboard']);
    editor.dispose();
  });

  test('blank text and Escape before the delayed save: one step, the edit ends, undo brings the text back in edit', async () => {
    const { store } = openDocument('a, b, c');
    const editor = new EditorStandIn(store);
    edit(store, 'b');
    editor.type('b', '');
    run(store, exitEdit());
    expect(outline(store)).toBe('a, c');
    expect(read(() => [store.transactions.transactionType, store.ui.editingItemId])).toEqual(['none', null]);
    const steps = read(() => store.history.undoStack.slice());
    expect(steps).toHaveLength(1);
    expect(steps[0].operations.map((operation) => operation.type)).toEqual(['update', 'update', 'remove']);

    undo(store);
    expect(outline(store)).toBe('a, b, c');
    await vi.advanceTimersByTimeAsync(50);
    expect(editing(store)).toBe('b');
    expect(hooks.errors()).not.toHaveBeenCalled();
    editor.dispose();
  });

  test('a new item left empty: Escape removes it, undo brings it back in edit', async () => {
    const { store } = openDocument('a, b, c');
    const editor = new EditorStandIn(store);
    select(store, 'b');
    run(store, new CreateItemCommand(Triggers.CreateItemWithKeyboard, {}));
    await vi.advanceTimersByTimeAsync(0);
    run(store, exitEdit());
    expect(outline(store)).toBe('a, b, c');
    expect(selection(store)).toEqual(['b']);
    expect(undoSteps(store)).toEqual(['CreateItemWithKeyboard', 'ExitEditWithKeyboard']);
    undo(store);
    await vi.advanceTimersByTimeAsync(50);
    expect(outline(store)).toBe('a, b, _, c');
    expect(editing(store)).toBe('');
    editor.dispose();
  });

  test.each<[string, 'down' | 'up', string, string | null]>([
    ['Down moves the edit to the next item with the caret offset', 'down', 'b', 'c'],
    ['Up moves the edit to the previous item', 'up', 'b', 'a'],
    ['Down on the last item does nothing', 'down', 'c', null],
    ['Up on the first item does nothing', 'up', 'a', null],
  ])('%s', (_, way, from, to) => {
    const { store } = openDocument('a, b, c');
    const editor = new EditorStandIn(store);
    edit(store, from);
    const params = { itemId: id(from), caretPosition: 3 };
    run(
      store,
      way === 'down'
        ? new ChangeEditCaretDownCommand(Triggers.ChangeEditCaretDownWithKeyboard, params)
        : new ChangeEditCaretUpCommand(Triggers.ChangeEditCaretUpWithKeyboard, params),
    );
    expect(editing(store)).toBe(to ?? from);
    expect(selection(store)).toEqual([to ?? from]);
    expect(editor.received()).toEqual(to ? [['startEditing', to, [way === 'down' ? 'ARROW_DOWN' : 'ARROW_UP', 3]]] : []);
    expect(undoSteps(store)).toEqual([]);
    editor.dispose();
  });
});

describe('text and finished state', () => {
  test('a text change is one step of two operations; an unchanged text or a vanished item records nothing', () => {
    const { store } = openDocument('a, b');
    edit(store, 'b');
    const change = (itemId: string, value: string) =>
      run(store, new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, { itemId, value }));
    change(id('b'), 'Buy milk');
    expect(outline(store)).toBe('a, Buy milk');
    const [step] = read(() => store.history.undoStack.slice());
    expect(step.operations.map((operation) => operation.type === 'update' && operation.property)).toEqual(['text', 'updatedAt']);
    change(id('b'), 'Buy milk');
    expect(() => change(id('gone'), 'x')).not.toThrow();
    expect(undoSteps(store)).toEqual(['ChangeTextWithKeyboard']);
    undo(store);
    expect(recordOf(store, 'b')?.updatedAt).toBe('2024-05-01T10:00:00.000Z');
  });

  test('the check box finishes and reopens; the same state again keeps the finish time', () => {
    const { store } = openDocument('a, b*');
    const change = (name: string, value: boolean) =>
      run(store, new ChangeFinishedCommand(Triggers.ChangeFinishedWithMouse, { itemId: id(name), value }));
    change('a', true);
    expect(recordOf(store, 'a')).toMatchObject({ finished: true, finishedAt: NOW });
    change('b', true);
    expect(recordOf(store, 'b')).toMatchObject({ finished: true, finishedAt: FINISHED_AT });
    change('b', false);
    expect(recordOf(store, 'b')).toMatchObject({ finished: false, finishedAt: null });
    expect(() => change('gone', true)).not.toThrow();
    expect(undoSteps(store)).toEqual(['ChangeFinishedWithMouse', 'ChangeFinishedWithMouse']);
  });

  test('toggle: a mixed selection is finished, those already finished stamped anew; again reopens all', () => {
    const { store } = openDocument('a*, b, c*, d');
    select(store, 'a', 'b', 'c');
    const toggle = () => run(store, new ToggleFinishedCommand(Triggers.ToggleFinishedWithKeyboard));
    toggle();
    expect(outline(store)).toBe('a*, b*, c*, d');
    expect(['a', 'b', 'c'].map((name) => recordOf(store, name)?.finishedAt)).toEqual([NOW, NOW, NOW]);
    expect(['a', 'b', 'c', 'd'].map((name) => recordOf(store, name)?.updatedAt)).toEqual([NOW, NOW, NOW, '2024-05-01T10:00:00.000Z']);
    toggle();
    expect(outline(store)).toBe('a, b, c, d');
    expect(['a', 'b', 'c'].map((name) => recordOf(store, name)?.finishedAt)).toEqual([null, null, null]);
    expect(undoSteps(store)).toEqual(['ToggleFinishedWithKeyboard', 'ToggleFinishedWithKeyboard']);
    undo(store);
    undo(store);
    expect(outline(store)).toBe('a*, b, c*, d');
    expect(recordOf(store, 'a')?.finishedAt).toBe(FINISHED_AT);
  });

  test('toggle with no selected item left in the pool ends quietly', () => {
    const { store } = openDocument('a, b');
    act(() => store.ui.selection.replace([id('gone')]));
    expect(() => run(store, new ToggleFinishedCommand(Triggers.ToggleFinishedWithKeyboard))).not.toThrow();
    expect(undoSteps(store)).toEqual([]);
  });
});

describe('duplicating', () => {
  test('a and c of a, b, c, d give a, b, c, a, c, d with a and c still selected; one undo step', () => {
    const { store } = openDocument('a, b, c, d');
    select(store, 'c', 'a');
    run(store, new DuplicateSelectionCommand(Triggers.DuplicateSelectionWithKeyboard));
    expect(outline(store)).toBe('a, b, c, a, c, d');
    expect(selection(store)).toEqual(['c', 'a']);
    expect(read(() => store.ui.selection.slice())).toEqual([id('c'), id('a')]);
    expect(undoSteps(store)).toEqual(['DuplicateSelectionWithKeyboard']);
    undo(store);
    expect(outline(store)).toBe('a, b, c, d');
  });

  test('a folder is copied whole: texts, flags and finish times, new ids, fresh keys', () => {
    const { store } = openDocument('f(f1*, f2(f2a*, f2b)), g');
    select(store, 'f');
    run(store, new DuplicateSelectionCommand(Triggers.DuplicateSelectionWithMouse));
    expect(outline(store)).toBe('f(f1*, f2(f2a*, f2b)), f(f1*, f2(f2a*, f2b)), g');
    const records = JSON.parse(read(() => store.pool.poolToJSON())) as { id: string; text: string; finishedAt: unknown; createdAt: unknown }[];
    const copies = records.slice(6);
    expect(copies.map((record) => record.text)).toEqual(['f', 'f1', 'f2', 'f2a', 'f2b']);
    expect(copies.every((record) => !records.slice(0, 6).some((original) => original.id === record.id))).toBe(true);
    expect(copies.map((record) => record.finishedAt)).toEqual([null, FINISHED_AT, null, FINISHED_AT, null]);
    expect(copies.every((record) => record.createdAt === NOW)).toBe(true);
  });

  test('nothing selected in the pool: nothing recorded', () => {
    const { store } = openDocument('a, b');
    act(() => store.ui.selection.replace([id('gone')]));
    expect(() => run(store, new DuplicateSelectionCommand(Triggers.DuplicateSelectionWithKeyboard))).not.toThrow();
    expect(undoSteps(store)).toEqual([]);
  });
});
