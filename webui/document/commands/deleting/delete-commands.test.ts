import { describe, expect, test } from 'vitest';
import type { Command, CommandParams } from '../../command';
import { DocumentTriggers as Triggers } from '../../entries';
import {
  act,
  edit,
  EditorStandIn,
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
import { DeleteCommand, RemoveEmptyItemsCommand, sortByDepth, TrashFinishedItemsCommand, TrashFinishedItemsInColumnCommand } from './delete-commands';
import { ChangeTextCommand } from '../editing/editing-commands';

installCommandTestHooks();

type Make = () => Command<CommandParams>;
const del: Make = () => new DeleteCommand(Triggers.DeleteWithKeyboard);
const trashColumn = (columnId: string): Make => () =>
  new TrashFinishedItemsInColumnCommand(Triggers.TrashFinishedItems, { columnId: columnId === 'root' ? 'root' : id(columnId) });
const trashAll: Make = () => new TrashFinishedItemsCommand(Triggers.TrashFinishedItems);

describe('delete and the trash commands', () => {
  test.each<[string, string, string[], Make, string, string, string[], string[]?]>([
    // description, document, selected, command, document after, trash after, selection after, path after
    ['deleting selects the item below', 'a, b, c', ['b'], del, 'a, c', 'b', ['c']],
    ['deleting the last item selects the item above', 'a, b, c', ['c'], del, 'a, b', 'c', ['b']],
    ['deleting a group selects below its lowest row', 'a, b, c, d', ['c', 'a'], del, 'b, d', 'a, c', ['d']],
    ['deleting the only item of a nested column selects its parent', 'f(g), h', ['g'], del, 'f, h', 'g', ['f'], ['f']],
    ['deleting the only top-level item leaves nothing selected and an empty path', 'a', ['a'], del, '', 'a', [], []],
    ['a deleted folder takes its subtree along', 'f(f1, f2(x)), g', ['f'], del, 'g', 'f(f1, f2(x))', ['g']],
    ['"Delete Finished Items" of a column: finished tasks and completed folders', 'f(f1*, f2(x*, y*), f3), g*',
      ['f1'], trashColumn('f'), 'f(f3), g*', 'f1*, f2(x*, y*)', ['f3']],
    // Nothing stays selected: no row is left below or above the trashed top-level rows a and c.
    ['"Delete Finished Items" of the whole document', 'a*, b(b1*, b2), c(c1*)', ['b'], trashAll, 'b(b2)', 'a*, b1*, c(c1*)', []],
  ])('%s', (_, doc, selected, make, after, trashAfter, selectionAfter, pathAfter) => {
    const { store } = openDocument(doc);
    select(store, ...selected);
    run(store, make());
    expect(outline(store)).toBe(after);
    expect(outline(store, 'trash')).toBe(trashAfter);
    expect(selection(store)).toEqual(selectionAfter);
    if (pathAfter) expect(path(store)).toEqual(pathAfter);
    expect(undoSteps(store)).toHaveLength(1);
    act(() => store.history.undo());
    expect(outline(store)).toBe(doc);
    expect(outline(store, 'trash')).toBe('');
    expect(selection(store)).toEqual(selected);
  });

  test('deleting a folder changes only its parent', () => {
    const { store } = openDocument('f(f1), g');
    select(store, 'f');
    run(store, del());
    const [step] = read(() => store.history.undoStack.slice());
    expect(step.operations.map((operation) => (operation.type === 'update' ? operation.property : operation.type))).toEqual([
      'parent_id',
      'updatedAt',
    ]);
    expect(recordOf(store, 'f1')?.parent_id).toBe(id('f'));
  });

  test.each<[string, string, Make, string[]]>([
    ['delete from the context menu with nothing selected', 'a, b', del, []],
    ['"Delete Finished Items" of a column with nothing completed', 'a, b(b1)', trashColumn('root'), ['a']],
    ['"Delete Finished Items" of a column that is not shown', 'a, b(b1*)', trashColumn('b'), ['a']],
    ['"Delete Finished Items" of a document with nothing finished', 'a, b(b1)', trashAll, []],
  ])('%s does nothing and records nothing', (_, doc, make, selected) => {
    const { store } = openDocument(doc);
    if (selected.length) select(store, ...selected);
    else act(() => store.ui.updateContextMenu({ isOpen: true, columnId: 'root', itemId: null, x: 0, y: 0 }));
    run(store, make());
    expect(outline(store)).toBe(doc);
    expect(undoSteps(store)).toEqual([]);
  });

  test('selected ids the pool no longer holds are dropped; none left ends quietly', () => {
    const { store } = openDocument('a, b');
    act(() => store.ui.selection.replace([id('gone')]));
    expect(() => run(store, del())).not.toThrow();
    expect(undoSteps(store)).toEqual([]);
    act(() => store.ui.selection.replace([id('b'), id('gone')]));
    run(store, del());
    expect(outline(store, 'trash')).toBe('b');
  });

  test('shallowest first, stable among equals', () => {
    const { store } = openDocument('a(a1(a1x), a2), b');
    const items = read(() => ['a1x', 'a2', 'b', 'a1', 'a'].map((name) => store.pool.getItemById(id(name))!));
    expect(read(() => sortByDepth(store, items).map((item) => item.text))).toEqual(['b', 'a', 'a2', 'a1', 'a1x']);
  });
});

describe('"Remove Empty Items"', () => {
  // Blank texts are typed in through the editor's text command.
  function blank(store: ReturnType<typeof openDocument>['store'], ...names: string[]) {
    const editor = new EditorStandIn(store);
    for (const name of names) {
      edit(store, name);
      run(store, new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, { itemId: id(name), value: name.startsWith('w') ? ' \t' : '' }));
    }
    act(() => store.ui.setEditingItemId(null));
    act(() => store.history.clear());
    editor.dispose();
  }

  test('blank leaves go for good; a blank folder and its child with text stay', () => {
    const { store } = openDocument('a, e1, f(w1, g), h(e2)');
    blank(store, 'e1', 'w1', 'f', 'e2');
    select(store, 'a');
    expect(outline(store)).toBe('a, _, _(_, g), h(_)');
    run(store, new RemoveEmptyItemsCommand(Triggers.RemoveEmptyItems));
    expect(outline(store)).toBe('a, _(g), h');
    expect(outline(store, 'trash')).toBe('');
    expect(undoSteps(store)).toEqual(['RemoveEmptyItems']);
    act(() => store.history.undo());
    expect(outline(store)).toBe('a, _, _(_, g), h(_)');
  });

  test('with no blank item it does nothing', () => {
    const { store } = openDocument('a, b(c)');
    run(store, new RemoveEmptyItemsCommand(Triggers.RemoveEmptyItems));
    expect(undoSteps(store)).toEqual([]);
  });
});
