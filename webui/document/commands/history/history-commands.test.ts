import { describe, expect, test, vi } from 'vitest';
import { DocumentTriggers as Triggers } from '../../entries';
import { ChangeTextCommand } from '../editing/editing-commands';
import { MoveSelectionUpCommand } from '../moving/move-commands';
import { act, edit, EditorStandIn, id, installCommandTestHooks, openDocument, outline, read, run, select, undoSteps } from '../testing';
import { RedoCommand, UndoCommand } from './history-commands';

installCommandTestHooks();

const undo = () => new UndoCommand(Triggers.UndoWithKeyboard);
const redo = () => new RedoCommand(Triggers.RedoWithKeyboard);
const redoSteps = (store: ReturnType<typeof openDocument>['store']) => read(() => store.history.redoStack.length);

describe('undo and redo', () => {
  test('with an empty stack nothing happens, not even the event', () => {
    const { store } = openDocument('a');
    const editor = new EditorStandIn(store);
    run(store, undo());
    run(store, redo());
    expect(editor.received()).toEqual([]);
    editor.dispose();
  });

  test('undo, then redo, of a step', () => {
    const { store } = openDocument('a, b');
    select(store, 'b');
    run(store, new MoveSelectionUpCommand(Triggers.MoveSelectionUpWithKeyboard));
    run(store, undo());
    expect(outline(store)).toBe('a, b');
    run(store, redo());
    expect(outline(store)).toBe('b, a');
    expect(undoSteps(store)).toEqual(['applyInverse']);
  });

  test('undo with unsaved typing reverts just the typing; a second undo the step before', async () => {
    const { store } = openDocument('a, b');
    const editor = new EditorStandIn(store);
    edit(store, 'b');
    run(store, new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, { itemId: id('b'), value: 'saved' }));
    editor.type('b', 'saved and more');
    run(store, undo());
    expect(outline(store)).toBe('a, saved');
    expect(editor.received()).toContainEqual(['saveBeforeUndoRedo', 'saved', undefined]);
    await vi.advanceTimersByTimeAsync(50);
    run(store, undo());
    expect(outline(store)).toBe('a, b');
    expect(undoSteps(store)).toEqual([]);
    editor.dispose();
  });

  test('redo with unsaved typing does nothing, and the redo history is gone', () => {
    const { store } = openDocument('a, b');
    const editor = new EditorStandIn(store);
    edit(store, 'b');
    run(store, new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, { itemId: id('b'), value: 'one' }));
    run(store, undo());
    expect(redoSteps(store)).toBe(1);
    act(() => store.ui.setEditingItemId(id('b')));
    editor.type('b', 'typed');
    run(store, redo());
    expect(outline(store)).toBe('a, typed');
    expect(redoSteps(store)).toBe(0);
    editor.dispose();
  });
});
