// @vitest-environment jsdom
import { runInAction } from 'mobx';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { Command, CommandParams } from '../../document/command';
import { id, sampleDocument } from '../../document/test-fixtures';
import type { DialogPart, DialogRecord } from '../../document/dialog-part';
import { standInDialog } from '../../document/testing';
import { getPlatformKeys } from '../hotkeys';
import { pressKey, settle, viewHarness, type ViewHarness } from '../columns/test-support';
import { commandRegistry, keyConflicts, type KeyBinding } from '../../document/command-registry';
import { bindingOptions, pressBinding, useKeyboardBindings } from './useKeyboardBindings';

let view: ViewHarness;
let editable: HTMLElement | null = null;

afterEach(() => {
  editable?.remove();
  editable = null;
  view?.cleanup();
  vi.useRealTimers();
});

// No. | trigger | Windows | macOS | contexts | action | preventDefault | enableOnContentEditable
// prettier-ignore
const TABLE: Array<[number, string, string, string, string[], string, boolean, boolean]> = [
  [1, 'SelectAllWithKeyboard', 'ctrl+a', 'meta+a', ['selection'], 'SelectAllCommand', false, false],
  [2, 'UndoWithKeyboard', 'ctrl+z', 'meta+z', ['selection', 'edition'], 'UndoCommand', true, true],
  [3, 'RedoWithKeyboard', 'ctrl+y', 'meta+shift+z', ['selection', 'edition'], 'RedoCommand', true, true],
  [4, 'SelectFirstWithKeyboard', 'home', 'home', ['selection'], 'SelectFirstCommand', false, false],
  [5, 'SelectLastWithKeyboard', 'end', 'end', ['selection'], 'SelectLastCommand', false, false],
  [6, 'DeleteWithKeyboard', 'delete', 'delete', ['selection'], 'DeleteCommand', false, false],
  [7, 'DeleteWithKeyboardAlt', 'backspace', 'backspace', ['selection'], 'DeleteCommand', false, false],
  [8, 'ToggleFinishedWithKeyboard', 'space', 'space', ['selection'], 'ToggleFinishedCommand', false, false],
  [9, 'NavigateDownWithKeyboard', 'arrowdown', 'arrowdown', ['selection'], 'NavigateDownCommand', false, false],
  [10, 'NavigateUpWithKeyboard', 'arrowup', 'arrowup', ['selection'], 'NavigateUpCommand', false, false],
  [11, 'NavigateRightWithKeyboard', 'arrowright', 'arrowright', ['selection'], 'NavigateRightCommand', false, false],
  [12, 'NavigateLeftWithKeyboard', 'arrowleft', 'arrowleft', ['selection'], 'NavigateLeftCommand', false, false],
  [13, 'ExtendSelectionDownWithKeyboard', 'shift+arrowdown', 'shift+arrowdown', ['selection'], 'ExtendSelectionDownCommand', false, false],
  [14, 'ExtendSelectionUpWithKeyboard', 'shift+arrowup', 'shift+arrowup', ['selection'], 'ExtendSelectionUpCommand', false, false],
  [15, 'CancelDragWithEsc', 'esc', 'esc', ['drag'], 'CancelDragCommand', false, false],
  [16, 'MoveSelectionUpWithKeyboard', 'ctrl+arrowup', 'meta+arrowup', ['selection'], 'MoveSelectionUpCommand', false, false],
  [17, 'MoveSelectionDownWithKeyboard', 'ctrl+arrowdown', 'meta+arrowdown', ['selection'], 'MoveSelectionDownCommand', false, false],
  [18, 'MoveSelectionFirstWithKeyboard', 'ctrl+home', 'meta+home', ['selection'], 'MoveSelectionFirstCommand', false, false],
  [19, 'MoveSelectionLastWithKeyboard', 'ctrl+end', 'meta+end', ['selection'], 'MoveSelectionLastCommand', false, false],
  [20, 'EnterEditWithKeyboard', 'enter', 'enter', ['selection'], 'EnterEditCommand', true, false],
  [21, 'CreateRootItemAndEnterEditWithKeyboard', 'enter', 'enter', ['none'], 'CreateRootItemCommand', true, false],
  [22, 'EnterEditWithKeyboardAlt', 'f2', 'f2', ['selection'], 'EnterEditCommand', false, false],
  [23, 'CreateItemWithKeyboard', 'shift+enter', 'shift+enter', ['selection'], 'CreateItemCommand', false, false],
  [24, 'CreateChildWithKeyboard', 'ctrl+enter', 'meta+enter', ['selection'], 'CreateChildCommand', false, false],
  [25, 'CreateChildFromEditWithKeyboard', 'ctrl+enter', 'meta+enter', ['edition'], 'CreateChildCommand', false, true],
  [26, 'DuplicateSelectionWithKeyboard', 'ctrl+d', 'meta+d', ['selection'], 'DuplicateSelectionCommand', true, true],
  [27, 'CopyWithKeyboard', 'ctrl+c', 'meta+c', ['selection'], 'CopyCommand', true, false],
  [28, 'PasteWithKeyboard', 'ctrl+v', 'meta+v', ['selection'], 'PasteCommand', true, false],
  [29, 'CutWithKeyboard', 'ctrl+x', 'meta+x', ['selection'], 'CutCommand', true, false],
  [30, 'OpenPrintDialogWithKeyboard', 'ctrl+p', 'meta+p', ['selection'], 'OpenPrintDialogCommand', true, false],
  [31, 'OpenStackDialogWithKeyboard', 'ctrl+l', 'meta+l', ['selection'], 'OpenStackDialogCommand', true, false],
  [32, 'ToggleHelpWithKeyboard', 'f1', 'f1', ['none', 'selection'], 'ToggleHelpCommand', true, false],
  [33, 'OpenSettingsDialogWithKeyboard', 'ctrl+,', 'meta+,', ['none', 'selection'], 'OpenSettingsDialogCommand', true, false],
  [34, 'OpenCommandMenuWithKeyboard', 'ctrl+k', 'meta+k', ['none', 'selection', 'nofile'], 'OpenCommandMenuCommand', true, false],
  [35, 'OpenSearchDialogWithKeyboard', 'ctrl+f', 'meta+f', ['none', 'selection'], 'OpenSearchDialogCommand', true, false],
  [36, 'NewFileWithKeyboard', 'ctrl+n', 'meta+n', ['selection', 'nofile'], 'NewFileCommand', true, false],
  [37, 'OpenFileWithKeyboard', 'ctrl+o', 'meta+o', ['selection', 'nofile'], 'OpenFileCommand', true, false],
  [38, 'CloseCurrentFileWithKeyboard', 'ctrl+shift+w', 'meta+shift+w', ['selection', 'none'], 'CloseCurrentFileCommand', true, false],
  [39, 'CheckForUpdatesWithKeyboard', '', '', ['none', 'edition', 'selection'], 'CheckForUpdatesCommand', true, false],
  [40, 'MoveToItemWithKeyboard', 'ctrl+arrowleft', 'meta+arrowleft', ['selection'], 'openMoveMenu', true, false],
  [41, 'IndentSelectionWithKeyboard', 'tab', 'tab', ['selection'], 'IndentCommand', true, false],
  [42, 'UnindentSelectionWithKeyboard', 'shift+tab', 'shift+tab', ['selection'], 'UnindentCommand', true, false],
  [43, 'IndentItemFromEditWithKeyboard', 'tab', 'tab', ['edition'], 'IndentCommand', true, true],
  [44, 'UnindentItemFromEditWithKeyboard', 'shift+tab', 'shift+tab', ['edition'], 'UnindentCommand', true, true],
  [45, 'NavigateLeftFromEditWithKeyboard', 'alt+arrowleft', 'meta+arrowleft', ['edition'], 'NavigateLeftFromEditCommand', true, true],
  [46, 'NavigateRightFromEditWithKeyboard', 'alt+arrowright', 'meta+arrowright', ['edition'], 'NavigateRightFromEditCommand', true, true],
];

// The bindings of the registry that the test runner installs, as the application does.
const BINDINGS = commandRegistry().bindings;
const byName = (name: string): KeyBinding => BINDINGS.find((binding) => binding.trigger.name === name)!;
const actionOf = (binding: KeyBinding) =>
  binding.entry.create ? binding.entry.create(binding.trigger, binding.params).constructor.name : 'openMoveMenu';

describe('the key bindings derived from the command entries', () => {
  test('are the 46 rows of the table, one each', () => {
    expect(BINDINGS.map((binding) => binding.trigger.name).sort()).toEqual(TABLE.map((row) => row[1]).concat('OpenTemplateDialogWithKeyboard').sort());
  });

  test.each(TABLE)('%i %s', (_no, name, win, mac, contexts, action, preventDefault, enableOnContentEditable) => {
    const binding = byName(name);
    // The row itself, not a copy, so the transaction log names it.
    expect(binding.trigger).toBe(commandRegistry().trigger(name));
    expect([binding.trigger.winKeys, binding.trigger.macKeys]).toEqual([win, mac]);
    expect(getPlatformKeys(binding.trigger)).toBe(win);
    expect(binding.trigger.context).toEqual(contexts);
    expect(actionOf(binding)).toBe(action);
    expect(!!bindingOptions(binding)?.preventDefault).toBe(preventDefault);
    expect(!!bindingOptions(binding)?.enableOnContentEditable).toBe(enableOnContentEditable);
  });

  test('the template key that the menus show opens the template dialog', () => {
    const binding = byName('OpenTemplateDialogWithKeyboard');
    expect([binding.trigger.winKeys, binding.trigger.macKeys, actionOf(binding)]).toEqual([
      'ctrl+shift+n',
      'meta+shift+n',
      'OpenTemplateDialogCommand',
    ]);
    expect(bindingOptions(binding)).toEqual({ preventDefault: true });
  });

  test('params: the editing trigger for Enter and F2, empty records where the commands take them, none elsewhere', () => {
    const params = Object.fromEntries(BINDINGS.map((b) => [b.trigger.name, b.params]));
    expect(params.EnterEditWithKeyboard).toEqual({ trigger: 'ENTER_SELECTED_ITEM' });
    expect(params.EnterEditWithKeyboardAlt).toEqual({ trigger: 'ENTER_SELECTED_ITEM' });
    for (const name of [
      'CreateItemWithKeyboard',
      'CreateChildWithKeyboard',
      'CreateChildFromEditWithKeyboard',
      'PasteWithKeyboard',
      'OpenPrintDialogWithKeyboard',
      'OpenStackDialogWithKeyboard',
      'OpenFileWithKeyboard',
    ]) {
      expect(params[name]).toEqual({});
    }
    expect(params.UndoWithKeyboard).toBeUndefined();
    expect(params.IndentSelectionWithKeyboard).toBeUndefined();
  });
});

describe('one press, one binding', () => {
  test('no two bindings take one key in one context, on either platform', () => {
    expect(keyConflicts(BINDINGS, false)).toEqual([]);
    expect(keyConflicts(BINDINGS, true)).toEqual([]);
  });

  test('two entries that share a key and a context are found', () => {
    const tab = byName('IndentSelectionWithKeyboard');
    const clash: KeyBinding = { ...byName('UnindentSelectionWithKeyboard'), trigger: { ...tab.trigger, name: 'Clash', winKeys: 'Tab', macKeys: 'shift+tab' } };
    expect(keyConflicts([tab, clash], false)).toEqual(['IndentSelectionWithKeyboard and Clash both take tab in selection']);
    // On macOS the clash's keys are another combination.
    expect(keyConflicts([tab, clash], true)).toEqual([]);
    const elsewhere: KeyBinding = { ...clash, trigger: { ...clash.trigger, context: ['edition'] } };
    expect(keyConflicts([tab, elsewhere], false)).toEqual([]);
  });

  test('a press that one binding took is not run again by another, whatever the context then is', () => {
    setUp('selection');
    const press = {};
    const names = executed(() => {
      pressBinding(view.store, byName('EnterEditWithKeyboard'), press);
      // Editing has begun; the edition's binding of Ctrl+Enter would accept the context now.
      view.change(() => view.store.ui.setEditingItemId(id('atwo')));
      pressBinding(view.store, byName('CreateChildFromEditWithKeyboard'), press);
    });
    expect(names).toEqual(['EnterEditCommand']);
    expect(executed(() => pressBinding(view.store, byName('CreateChildFromEditWithKeyboard'), {}))).toEqual(['CreateChildCommand']);
  });
});

function Bindings() {
  useKeyboardBindings();
  return null;
}

/** The stand-ins of the features' dialogs in the harness's store, by context. */
const dialogs = new Map<string, DialogPart<DialogRecord>>();

type Setup = 'none' | 'selection' | 'edition' | 'drag' | 'nofile' | 'dialog';

function setUp(setup: Setup): EventTarget {
  view = viewHarness(sampleDocument(), setup === 'nofile' ? null : '/docs/list.vel');
  // The features' dialogs that keys of the view open.
  for (const context of ['dialog-movemenu', 'dialog-searchmenu', 'dialog-templatemenu', 'dialog-trashmenu'] as const) {
    dialogs.set(context, standInDialog(view.store, context));
  }
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  view.render(<Bindings />);
  const ui = view.store.ui;
  if (setup === 'selection' || setup === 'drag' || setup === 'dialog') view.change(() => ui.selectedItem(id('atwo')));
  if (setup === 'dialog') view.change(() => ui.setCommandMenu({ isOpen: true }));
  if (setup === 'drag') {
    const record = {
      status: 'start' as const,
      isCopy: false,
      itemId: id('atwo'),
      mouseDownX: 0,
      mouseDownY: 0,
      cloneOffsetX: 0,
      cloneOffsetY: 0,
      cloneWidth: 10,
      cloneHeight: 10,
      selection: [id('atwo')],
    };
    view.change(() => {
      ui.setDragging(record);
      ui.setDragging({ ...record, status: 'drag' });
    });
  }
  if (setup === 'edition') {
    view.change(() => ui.setEditingItemId(id('atwo')));
    editable = document.createElement('div');
    editable.setAttribute('contenteditable', 'true');
    document.body.appendChild(editable);
    return editable;
  }
  expect(view.read(() => ui.context)).toBe(setup === 'dialog' ? 'dialog-commandmenu' : setup);
  return document.body;
}

/** The commands that reach the executor while `fn` runs, by class name. */
function executed(fn: () => void): string[] {
  const names: string[] = [];
  const original = view.store.commands.executeCommand.bind(view.store.commands);
  const spy = vi.spyOn(view.store.commands, 'executeCommand').mockImplementation((command: Command<CommandParams>, source) => {
    names.push(command.constructor.name);
    // Commands that would open the host's dialogs are only recorded.
    if (!/File|Print|Stack|Settings/.test(command.constructor.name)) original(command, source);
  });
  fn();
  spy.mockRestore();
  return names;
}

type Mods = Partial<Pick<KeyboardEventInit, 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>>;

describe('a press reaches one command only in the contexts of its row', () => {
  // setup | key | modifiers | commands handed to the executor | default prevented
  // prettier-ignore
  test.each<[Setup, string, Mods, string[], boolean]>([
    ['selection', 'Enter', {}, ['EnterEditCommand'], true],
    ['none', 'Enter', {}, ['CreateRootItemCommand'], true],
    ['nofile', 'Enter', {}, [], true],
    ['edition', 'Enter', {}, [], false],
    ['selection', 'F2', {}, ['EnterEditCommand'], false],
    ['none', 'F2', {}, [], false],
    ['selection', 'Enter', { shiftKey: true }, ['CreateItemCommand'], false],
    ['edition', 'Enter', { shiftKey: true }, [], false],
    ['selection', 'Enter', { ctrlKey: true }, ['CreateChildCommand'], false],
    ['edition', 'Enter', { ctrlKey: true }, ['CreateChildCommand'], false],
    ['selection', 'Tab', {}, ['IndentCommand'], true],
    ['edition', 'Tab', {}, ['IndentCommand'], true],
    ['selection', 'Tab', { shiftKey: true }, ['UnindentCommand'], true],
    ['dialog', 'Tab', {}, [], true],
    ['drag', 'Escape', {}, ['CancelDragCommand'], false],
    ['selection', 'Escape', {}, [], false],
    ['edition', 'Escape', {}, [], false],
    ['selection', 'ArrowRight', { ctrlKey: true }, [], false],
    ['selection', 'n', { ctrlKey: true }, ['NewFileCommand'], true],
    ['nofile', 'n', { ctrlKey: true }, ['NewFileCommand'], true],
    ['none', 'n', { ctrlKey: true }, [], true],
    ['nofile', 'o', { ctrlKey: true }, ['OpenFileCommand'], true],
    ['none', 'f', { ctrlKey: true }, ['OpenSearchDialogCommand'], true],
    ['nofile', 'f', { ctrlKey: true }, [], true],
    ['edition', 'f', { ctrlKey: true }, [], false],
    ['dialog', 'f', { ctrlKey: true }, [], true],
    ['nofile', 'k', { ctrlKey: true }, ['OpenCommandMenuCommand'], true],
    ['edition', 'k', { ctrlKey: true }, [], false],
    ['dialog', 'k', { ctrlKey: true }, [], true],
    ['none', 'W', { ctrlKey: true, shiftKey: true }, ['CloseCurrentFileCommand'], true],
    ['nofile', 'N', { ctrlKey: true, shiftKey: true }, ['OpenTemplateDialogCommand'], true],
    ['selection', 'N', { ctrlKey: true, shiftKey: true }, ['OpenTemplateDialogCommand'], true],
    ['dialog', 'N', { ctrlKey: true, shiftKey: true }, [], true],
    ['edition', 'N', { ctrlKey: true, shiftKey: true }, [], false],
    ['none', 'p', { ctrlKey: true }, [], true],
    ['selection', 'l', { ctrlKey: true }, ['OpenStackDialogCommand'], true],
    ['selection', 'z', { ctrlKey: true }, ['UndoCommand'], true],
    ['edition', 'z', { ctrlKey: true }, ['UndoCommand'], true],
    ['edition', 'c', { ctrlKey: true }, [], false],
    ['selection', 'c', { ctrlKey: true }, ['CopyCommand'], true],
    ['selection', 'a', { ctrlKey: true }, ['SelectAllCommand'], false],
    ['selection', ' ', {}, ['ToggleFinishedCommand'], false],
    ['selection', 'Delete', {}, ['DeleteCommand'], false],
    ['edition', 'ArrowLeft', { altKey: true }, ['NavigateLeftFromEditCommand'], true],
    // The keys that bring the row they select into view keep the web view
    // from scrolling the column by itself, but only where they run.
    ['selection', 'ArrowDown', {}, ['NavigateDownCommand'], true],
    ['selection', 'ArrowUp', {}, ['NavigateUpCommand'], true],
    ['selection', 'ArrowDown', { shiftKey: true }, ['ExtendSelectionDownCommand'], true],
    ['selection', 'Home', {}, ['SelectFirstCommand'], true],
    ['selection', 'End', {}, ['SelectLastCommand'], true],
    ['edition', 'ArrowDown', {}, [], false],
    ['dialog', 'ArrowDown', {}, [], false],
    ['dialog', 'End', {}, [], false],
    ['selection', 'ArrowDown', { ctrlKey: true, shiftKey: true }, [], false],
  ])('%s: %j %j → %j', (setup, key, mods, commands, prevented) => {
    const target = setUp(setup);
    let event: KeyboardEvent | undefined;
    expect(executed(() => (event = pressKey(key, mods, target)))).toEqual(commands);
    expect(event!.defaultPrevented).toBe(prevented);
  });
});

describe('what the bound commands do', () => {
  test('Enter with nothing selected adds an empty top-level item after the last one and edits it', async () => {
    vi.useFakeTimers();
    setUp('none');
    pressKey('Enter');
    await settle();
    const items = view.read(() => view.store.pool.getItemsByParentId('root'));
    expect(items.map((item) => item.text)).toEqual(['a', 'b', '']);
    expect(view.read(() => view.store.ui.editingItemId)).toBe(items[2].id);
  });

  test('Ctrl+Enter adds exactly one child per press, in selection and in edition', async () => {
    vi.useFakeTimers();
    setUp('selection');
    pressKey('Enter', { ctrlKey: true });
    await settle();
    expect(view.read(() => view.store.pool.getItemsByParentId(id('atwo')).length)).toBe(2);
    const created = view.read(() => view.store.ui.editingItemId)!;
    expect(view.read(() => view.store.pool.getItemById(created)!.parent_id)).toBe(id('atwo'));

    const field = document.createElement('div');
    field.setAttribute('contenteditable', 'true');
    document.body.appendChild(field);
    pressKey('Enter', { ctrlKey: true }, field);
    await settle();
    field.remove();
    expect(view.read(() => view.store.pool.getItemsByParentId(created).length)).toBe(1);
  });

  test('Tab in selection indents once; Ctrl+Left opens the move menu in its move mode, with no command', () => {
    setUp('selection');
    pressKey('Tab');
    expect(view.read(() => view.store.pool.getItemById(id('atwo'))!.parent_id)).toBe(id('aone'));
    expect(view.read(() => view.store.history.undoStack.length)).toBe(1);

    const names = executed(() => pressKey('ArrowLeft', { ctrlKey: true }));
    expect(names).toEqual([]);
    expect(view.read(() => ({ ...dialogs.get('dialog-movemenu')!.state }))).toEqual({ isOpen: true });
    expect(view.read(() => view.store.ui.context)).toBe('dialog-movemenu');
  });

  test('Escape during a drag ends the drag; Ctrl+Z with nothing to undo does nothing', () => {
    setUp('drag');
    pressKey('Escape');
    expect(view.read(() => view.store.ui.dragging)).toBeNull();
    const before = view.read(() => view.store.pool.poolToJSON());
    pressKey('z', { ctrlKey: true });
    expect(view.read(() => view.store.pool.poolToJSON())).toBe(before);
  });

  test('a text field of a dialog: Tab neither indents nor moves on, Ctrl+C keeps its own copy', () => {
    setUp('dialog');
    const input = document.createElement('input');
    document.body.appendChild(input);
    const tab = pressKey('Tab', {}, input);
    const copy = pressKey('c', { ctrlKey: true }, input);
    input.remove();
    expect(tab.defaultPrevented).toBe(true);
    expect(copy.defaultPrevented).toBe(false);
    expect(view.read(() => view.store.pool.getItemById(id('atwo'))!.parent_id)).toBe(id('a'));
  });

  test('the bindings go when the layout goes', () => {
    setUp('selection');
    view.render(null);
    expect(executed(() => pressKey('Delete'))).toEqual([]);
    expect(runInAction(() => view.store.pool.getItemById(id('atwo'))!.isInTrash)).toBe(false);
  });
});
