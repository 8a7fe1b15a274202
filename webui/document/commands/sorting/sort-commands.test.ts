import { describe, expect, test } from 'vitest';
import { Triggers } from '../../triggers';
import { act, id, installCommandTestHooks, openDocument, outline, read, recordOf, run, select, undoSteps } from '../testing';
import { SortFinishedItemsCommand, SortFinishedItemsInColumnCommand } from './sort-commands';

installCommandTestHooks();

const sortColumn = (columnId: string) =>
  new SortFinishedItemsInColumnCommand(Triggers.SortFinishedItems, { columnId: columnId === 'root' ? 'root' : id(columnId) });
const sortAll = () => new SortFinishedItemsCommand(Triggers.SortFinishedItems);

describe('sorting finished items', () => {
  test.each<[string, string, 'all' | string, string]>([
    // description, document, column ("all" for the whole document), document after ("=" unchanged)
    ['finished tasks go behind the last unfinished item or folder', 'a*, b, c*, d(d1), e*', 'root', 'b, d(d1), a*, c*, e*'],
    ['a folder counts as unfinished whatever its progress', 'a*, f*(f1*), b*', 'root', 'f*(f1*), a*, b*'],
    ['only finished tasks: left alone', 'a*, b*', 'root', '='],
    ['only unfinished tasks: left alone', 'a, b', 'root', '='],
    ['already in order: left alone', 'a, b, c*', 'root', '='],
    ['a nested column', 'p(x*, y), q', 'p', 'p(y, x*), q'],
    ['a column that is not shown: nothing', 'p(x*, y), q', 'q', '='],
    ['every sibling group of the document', 'a*, b(b1*, b2), c', 'all', 'b(b2, b1*), c, a*'],
    ['the whole document already in order', 'a, b(b2, b1*), c*', 'all', '='],
  ])('%s', (_, doc, column, after) => {
    const { store } = openDocument(doc);
    if (column === 'p') select(store, 'p');
    run(store, column === 'all' ? sortAll() : sortColumn(column));
    const changed = after !== '=';
    expect(outline(store)).toBe(changed ? after : doc);
    expect(undoSteps(store)).toHaveLength(changed ? 1 : 0);
    // A second sort records nothing.
    run(store, column === 'all' ? sortAll() : sortColumn(column));
    expect(undoSteps(store)).toHaveLength(changed ? 1 : 0);
    if (changed) {
      act(() => store.history.undo());
      expect(outline(store)).toBe(doc);
    }
  });

  test('the finished tasks already at the end keep their keys', () => {
    const { store } = openDocument('a*, b, c*');
    const before = recordOf(store, 'c')!.position;
    run(store, sortColumn('root'));
    expect(outline(store)).toBe('b, a*, c*');
    expect(recordOf(store, 'c')!.position).toBe(before);
    const [step] = read(() => store.history.undoStack.slice());
    expect(step.operations.filter((operation) => operation.type === 'update' && operation.property === 'position')).toHaveLength(1);
  });
});
