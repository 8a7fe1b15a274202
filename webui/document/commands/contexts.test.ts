// Where each command may run: its `canExecute` over all sixteen interface contexts.

import { describe, expect, test } from 'vitest';
import type { Command, CommandParams } from '../command';
import { UI_CONTEXTS, type UIContext } from '../contexts';
import { DocumentTriggers as Triggers } from '../entries';
import type { DragRecord } from '../ui-store';
import * as commands from './index';
import { standInDialog } from '../testing';
import { act, id, installCommandTestHooks, openDocument, read, type CommandTest } from './testing';

installCommandTestHooks();

const T = Triggers;
const SELECTION_ONLY: UIContext[] = ['selection'];
const ALL = UI_CONTEXTS;

function drag(status: 'start' | 'drag'): DragRecord {
  return {
    status,
    isCopy: false,
    itemId: id('a'),
    mouseDownX: 0,
    mouseDownY: 0,
    cloneOffsetX: 0,
    cloneOffsetY: 0,
    cloneWidth: 1,
    cloneHeight: 1,
    selection: [id('a')],
  };
}

/** Puts the store into the context; modal contexts open over an empty selection. */
function enter({ store }: CommandTest, context: UIContext): void {
  act(() => {
    const ui = store.ui;
    switch (context) {
      case 'none':
        return;
      case 'selection':
        return ui.selectedItem(id('a'));
      case 'edition':
        return ui.setEditingItemId(id('a'));
      case 'drag':
        ui.selectedItem(id('a'));
        ui.setDragging(drag('start'));
        return ui.setDragging(drag('drag'));
      case 'nofile':
        return store.file.setCurrentFile(null);
      case 'local-stack':
        // A feature's modal context that outranks the dialogs, as the stack's running runner does.
        return ui.registerModal({ context: 'local-stack', rank: 10, isOpen: () => true });
      case 'dialog-contextmenu':
        return ui.updateContextMenu({ isOpen: true, columnId: 'root', itemId: null, x: 0, y: 0 });
      case 'dialog-confirm':
        return ui.setConfirmDialog({ isOpen: true });
      case 'dialog-settings':
        return ui.setSettingsDialog({ isOpen: true });
      case 'dialog-commandmenu':
        return ui.setCommandMenu({ isOpen: true });
      case 'dialog-print':
      case 'dialog-stack':
      case 'dialog-movemenu':
      case 'dialog-trashmenu':
      case 'dialog-searchmenu':
      case 'dialog-templatemenu':
        // A feature's dialog, open as its own part opens it.
        return standInDialog(store, context).set({ isOpen: true });
    }
  });
}

// One store per context, made once: asking `canExecute` changes nothing.
const stores = new Map<UIContext, CommandTest>();
function storeIn(context: UIContext): CommandTest {
  let test = stores.get(context);
  if (!test) {
    test = openDocument('a, b');
    enter(test, context);
    expect(read(() => test!.store.ui.context)).toBe(context);
    stores.set(context, test);
  }
  return test;
}

type Make = () => Command<CommandParams>;
const item = { itemId: id('a') };

describe('the contexts in which each command runs', () => {
  test.each<[string, Make, readonly UIContext[]]>([
    ['SelectCommand', () => new commands.SelectCommand(T.SelectWithLeftClick, item), ['none', 'selection']],
    ['AddToSelectionCommand', () => new commands.AddToSelectionCommand(T.AddToSelectionWithMouse, item), ['none', 'selection']],
    ['ExtendSelectionCommand', () => new commands.ExtendSelectionCommand(T.ExtendSelectionWithMouse, item), ['none', 'selection']],
    ['ChangeEditCaretCommand', () => new commands.ChangeEditCaretCommand(T.ChangeEditCaretWithMouse, item), ['edition']],
    ['SelectAllCommand', () => new commands.SelectAllCommand(T.SelectAllWithKeyboard), SELECTION_ONLY],
    ['SelectFirstCommand', () => new commands.SelectFirstCommand(T.SelectFirstWithKeyboard), SELECTION_ONLY],
    ['SelectLastCommand', () => new commands.SelectLastCommand(T.SelectLastWithKeyboard), SELECTION_ONLY],
    // Only their key rows make these, and the press is let through in the rows' contexts only.
    ['NavigateUpCommand', () => new commands.NavigateUpCommand(T.NavigateUpWithKeyboard), ALL],
    ['NavigateDownCommand', () => new commands.NavigateDownCommand(T.NavigateDownWithKeyboard), ALL],
    ['NavigateLeftCommand', () => new commands.NavigateLeftCommand(T.NavigateLeftWithKeyboard), ALL],
    ['NavigateRightCommand', () => new commands.NavigateRightCommand(T.NavigateRightWithKeyboard), ALL],
    ['ExtendSelectionUpCommand', () => new commands.ExtendSelectionUpCommand(T.ExtendSelectionUpWithKeyboard), ALL],
    ['ExtendSelectionDownCommand', () => new commands.ExtendSelectionDownCommand(T.ExtendSelectionDownWithKeyboard), ALL],
    ['NavigateLeftFromEditCommand', () => new commands.NavigateLeftFromEditCommand(T.NavigateLeftFromEditWithKeyboard), ALL],
    ['NavigateRightFromEditCommand', () => new commands.NavigateRightFromEditCommand(T.NavigateRightFromEditWithKeyboard), ALL],
    ['OpenCommandMenuCommand', () => new commands.OpenCommandMenuCommand(T.OpenCommandMenuWithKeyboard), ALL],
    ['OpenSearchDialogCommand', () => new commands.OpenSearchDialogCommand(T.OpenSearchDialogWithKeyboard), ALL],
    ['CancelDragCommand', () => new commands.CancelDragCommand(T.CancelDragWithEsc), ['drag', 'selection']],

    ['CreateChildCommand', () => new commands.CreateChildCommand(T.CreateChildWithKeyboard, {}), ['edition', 'selection', 'dialog-contextmenu', 'none']],
    ['CreateItemCommand', () => new commands.CreateItemCommand(T.CreateItemWithKeyboard, {}), ['edition', 'selection', 'dialog-contextmenu']],
    ['CreateRootItemCommand', () => new commands.CreateRootItemCommand(T.CreateRootItemAndEnterEditWithKeyboard), ['none']],
    ['EnterEditCommand', () => new commands.EnterEditCommand(T.EnterEditWithKeyboard, {}), ['selection', 'dialog-contextmenu', 'none']],
    ['ExitEditCommand', () => new commands.ExitEditCommand(T.ExitEditWithKeyboard), ['edition']],
    ['ChangeEditCaretDownCommand', () => new commands.ChangeEditCaretDownCommand(T.ChangeEditCaretDownWithKeyboard, item), ['edition']],
    ['ChangeEditCaretUpCommand', () => new commands.ChangeEditCaretUpCommand(T.ChangeEditCaretUpWithKeyboard, item), ['edition']],
    ['ChangeTextCommand', () => new commands.ChangeTextCommand(T.ChangeTextWithKeyboard, { ...item, value: 'x' }), ['edition']],
    ['ChangeFinishedCommand', () => new commands.ChangeFinishedCommand(T.ChangeFinishedWithMouse, { ...item, value: true }), ['selection', 'none', 'edition']],
    ['ToggleFinishedCommand', () => new commands.ToggleFinishedCommand(T.ToggleFinishedWithKeyboard), SELECTION_ONLY],
    ['DuplicateSelectionCommand', () => new commands.DuplicateSelectionCommand(T.DuplicateSelectionWithKeyboard), ['selection', 'edition', 'dialog-contextmenu']],

    ['MoveSelectionUpCommand', () => new commands.MoveSelectionUpCommand(T.MoveSelectionUpWithKeyboard), ['selection', 'dialog-contextmenu']],
    ['MoveSelectionDownCommand', () => new commands.MoveSelectionDownCommand(T.MoveSelectionDownWithKeyboard), ['selection', 'dialog-contextmenu']],
    ['MoveSelectionFirstCommand', () => new commands.MoveSelectionFirstCommand(T.MoveSelectionFirstWithKeyboard), ['selection', 'dialog-contextmenu']],
    ['MoveSelectionLastCommand', () => new commands.MoveSelectionLastCommand(T.MoveSelectionLastWithKeyboard), ['selection', 'dialog-contextmenu']],
    ['IndentCommand', () => new commands.IndentCommand(T.IndentSelectionWithKeyboard), ['selection', 'edition', 'dialog-contextmenu']],
    ['UnindentCommand', () => new commands.UnindentCommand(T.UnindentSelectionWithKeyboard), ['selection', 'edition', 'dialog-contextmenu']],
    ['MoveToItemCommand', () => new commands.MoveToItemCommand(T.MoveToItemWithCommandMenu, { targetItemId: 'root' }), ['selection', 'dialog-contextmenu']],
    ['RestoreItemsCommand', () => new commands.RestoreItemsCommand(T.RestoreItems, { items: [], destinationParentId: 'root' }), ALL],

    ['DeleteCommand', () => new commands.DeleteCommand(T.DeleteWithKeyboard), ['selection', 'dialog-contextmenu']],
    ['RemoveEmptyItemsCommand', () => new commands.RemoveEmptyItemsCommand(T.RemoveEmptyItems), ALL],
    ['SortFinishedItemsInColumnCommand', () => new commands.SortFinishedItemsInColumnCommand(T.SortFinishedItems, { columnId: 'root' }), ALL],
    ['SortFinishedItemsCommand', () => new commands.SortFinishedItemsCommand(T.SortFinishedItems), ALL],
    ['TrashFinishedItemsInColumnCommand', () => new commands.TrashFinishedItemsInColumnCommand(T.TrashFinishedItems, { columnId: 'root' }), ALL],
    ['TrashFinishedItemsCommand', () => new commands.TrashFinishedItemsCommand(T.TrashFinishedItems), ALL],

    ['CopyCommand', () => new commands.CopyCommand(T.CopyWithKeyboard), ['selection', 'dialog-contextmenu']],
    // Cut needs a selection, whatever the context; only these contexts come with one here.
    ['CutCommand', () => new commands.CutCommand(T.CutWithKeyboard), ['selection', 'edition', 'drag']],
    ['PasteCommand from the keys', () => new commands.PasteCommand(T.PasteWithKeyboard, {}), ['selection', 'edition', 'dialog-contextmenu']],
    ['PasteCommand on a column', () => new commands.PasteCommand(T.PasteWithMouse, { columnId: 'root' }), ALL],

    ['ToggleColumnHeadersCommand', () => new commands.ToggleColumnHeadersCommand(T.ToggleColumnHeaders), ALL],
    ['ToggleConnectorsCommand', () => new commands.ToggleConnectorsCommand(T.ToggleConnectors), ALL],
    ['ToggleFooterCommand', () => new commands.ToggleFooterCommand(T.ToggleFooter), ALL],
    ['ToggleHelpCommand', () => new commands.ToggleHelpCommand(T.ToggleHelpWithKeyboard), ALL],
  ])('%s', (_, make, expected) => {
    const accepted = UI_CONTEXTS.filter((context) => read(() => make().canExecute(storeIn(context).store)));
    expect([...accepted].sort()).toEqual([...expected].sort());
  });

  test('undo and redo run in any context when there is something to undo or redo', () => {
    for (const context of UI_CONTEXTS) {
      const test = openDocument('a, b');
      const undo = new commands.UndoCommand(T.UndoWithKeyboard);
      const redo = new commands.RedoCommand(T.RedoWithKeyboard);
      expect(read(() => [undo.canExecute(test.store), redo.canExecute(test.store)])).toEqual([false, false]);
      act(() => test.store.transactions.transaction(() => test.store.pool.getItemById(id('a'))!.updateText('x'), T.ChangeTextWithKeyboard));
      enter(test, context);
      expect(read(() => undo.canExecute(test.store))).toBe(true);
      act(() => test.store.history.undo());
      expect(read(() => redo.canExecute(test.store))).toBe(true);
    }
  });
});
