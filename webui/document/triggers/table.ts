// The fixed vocabulary of causes: every way in which the user or the program
// starts an action is one record of this table, with its keys or mouse
// action, the interface contexts in which it applies and one sentence for the
// help. Commands and transactions hold the records themselves, never copies.
//
// The rows stand in their fixed order; enumerating `Triggers` yields them in
// that order, and the help's shortcut lists are derived from it.

import type { UIContext } from '../contexts';
import { applyInverse, clearPool, SaveFileWithTransaction, type Trigger } from '../trigger';

export type { Trigger, TriggerType } from '../trigger';

export type TriggerCategory =
  | 'editing'
  | 'creation'
  | 'selection'
  | 'actions'
  | 'status'
  | 'move'
  | 'drag_drop'
  | 'file_management'
  | 'system'
  | 'command_menu'
  | 'move_menu'
  | 'search_dialog'
  | 'trash_menu'
  | 'print_dialog'
  | 'stack_dialog'
  | 'settings_dialog'
  | 'files_dialog'
  | 'template_dialog';

type Row<N extends string> = Trigger & { readonly name: N };

/** A keyboard cause: the key combination elsewhere and on macOS. */
function keys<N extends string>(
  name: N,
  winKeys: string,
  macKeys: string,
  context: UIContext[],
  description: string,
  showInContextualHelp: boolean,
  showInDocumentation: boolean,
  category: TriggerCategory,
): Row<N> {
  return { name, type: 'Keyboard', winKeys, macKeys, context, description, showInContextualHelp, showInDocumentation, category };
}

/** A mouse cause: always the primary button, with the modifier held elsewhere and on macOS ('' for none). */
function mouse<N extends string>(
  name: N,
  winModifier: '' | 'ctrl' | 'shift',
  macModifier: '' | 'meta' | 'shift',
  context: UIContext[],
  description: string,
  showInContextualHelp: boolean,
  showInDocumentation: boolean,
  category: TriggerCategory,
): Row<N> {
  return {
    name,
    type: 'Mouse',
    mouseButton: 'primary',
    winModifier,
    macModifier,
    context,
    description,
    showInContextualHelp,
    showInDocumentation,
    category,
  };
}

/** A cause of the program's own operations. */
function automatic<N extends string>(
  name: N,
  context: UIContext[],
  description: string,
  showInContextualHelp: boolean,
  showInDocumentation: boolean,
  category: TriggerCategory,
): Row<N> {
  return { name, type: 'Automatic', context, description, showInContextualHelp, showInDocumentation, category };
}

/** A record that the document core defines itself; the table holds that very object. */
function core<N extends string>(record: Trigger, name: N): Row<N> {
  if (record.name !== name) throw new Error(`Trigger record ${record.name} stands under the name ${name}`);
  return record as Row<N>;
}

// prettier-ignore
const rows = [
  /*   1 */ keys('EnterEditWithKeyboard', 'enter', 'enter', ['selection'], 'Enter edit mode.', true, true, 'editing'),
  /*   2 */ keys('EnterEditWithKeyboardAlt', 'f2', 'f2', ['selection'], 'Enter edit mode. (Alternative)', false, true, 'editing'),
  /*   3 */ mouse('EnterEditWithMouse', '', '', ['selection'], 'Double click to enter edit mode.', false, true, 'editing'),
  /*   4 */ keys('CreateRootItemAndEnterEditWithKeyboard', 'enter', 'enter', ['none'], 'Create a new root item.', true, true, 'creation'),
  /*   5 */ keys('CreateItemWithKeyboard', 'shift+enter', 'shift+enter', ['selection'], 'Create a new item.', true, true, 'creation'),
  /*   6 */ keys('CreateChildWithKeyboard', 'ctrl+enter', 'meta+enter', ['selection'], 'Create a child item.', true, true, 'creation'),
  /*   7 */ mouse('SelectWithLeftClick', '', '', ['selection'], 'Select an item with a left click.', false, true, 'selection'),
  /*   8 */ mouse('AddToSelectionWithMouse', 'ctrl', 'meta', ['selection'], 'Add an item to the selection.', true, true, 'selection'),
  /*   9 */ mouse('ExtendSelectionWithMouse', 'shift', 'shift', ['selection'], 'Extend the selection to include an item.', true, true, 'selection'),
  /*  10 */ keys('ToggleHelpWithKeyboard', 'f1', 'f1', ['none', 'selection'], 'Toggle help display.', false, true, 'system'),
  /*  11 */ keys('SelectAllWithKeyboard', 'ctrl+a', 'meta+a', ['selection'], 'Select all items in a column.', true, true, 'selection'),
  /*  12 */ keys('DeleteWithKeyboard', 'delete', 'delete', ['selection'], 'Delete the selection.', true, true, 'actions'),
  /*  13 */ keys('DeleteWithKeyboardAlt', 'backspace', 'backspace', ['selection'], 'Delete the selection. (Alternative)', true, true, 'actions'),
  /*  14 */ keys('CopyWithKeyboard', 'ctrl+c', 'meta+c', ['selection'], 'Copy the selection.', true, true, 'actions'),
  /*  15 */ mouse('CopyWithMouse', '', '', ['selection'], 'Copy the selection using the context menu.', false, true, 'actions'),
  /*  16 */ keys('CutWithKeyboard', 'ctrl+x', 'meta+x', ['selection'], 'Cut the selection.', true, true, 'actions'),
  /*  17 */ mouse('CutWithMouse', '', '', ['selection'], 'Cut the selection using the context menu.', false, true, 'actions'),
  /*  18 */ keys('PasteWithKeyboard', 'ctrl+v', 'meta+v', ['selection'], 'Paste items.', true, true, 'actions'),
  /*  19 */ mouse('PasteWithMouse', '', '', ['selection'], 'Paste items using the context menu.', false, true, 'actions'),
  /*  20 */ keys('ToggleFinishedWithKeyboard', 'space', 'space', ['selection'], 'Toggle the finished status.', true, true, 'status'),
  /*  21 */ keys('DuplicateSelectionWithKeyboard', 'ctrl+d', 'meta+d', ['selection'], 'Duplicate the selection.', true, true, 'actions'),
  /*  22 */ mouse('DuplicateSelectionWithMouse', '', '', ['selection'], 'Duplicate the selection using the context menu.', false, true, 'actions'),
  /*  23 */ keys('NavigateUpWithKeyboard', 'arrowup', 'arrowup', ['selection'], 'Select the item above.', true, true, 'selection'),
  /*  24 */ keys('NavigateDownWithKeyboard', 'arrowdown', 'arrowdown', ['selection'], 'Select the item below.', true, true, 'selection'),
  /*  25 */ keys('NavigateLeftWithKeyboard', 'arrowleft', 'arrowleft', ['selection'], 'Select the item to the left.', true, true, 'selection'),
  /*  26 */ keys('NavigateRightWithKeyboard', 'arrowright', 'arrowright', ['selection'], 'Select the item to the right.', true, true, 'selection'),
  /*  27 */ keys('ExtendSelectionUpWithKeyboard', 'shift+arrowup', 'shift+arrowup', ['selection'], 'Extend the selection upward.', true, true, 'selection'),
  /*  28 */ keys('ExtendSelectionDownWithKeyboard', 'shift+arrowdown', 'shift+arrowdown', ['selection'], 'Extend the selection downward.', true, true, 'selection'),
  /*  29 */ keys('SelectFirstWithKeyboard', 'home', 'home', ['selection'], 'Select the first item in the column.', true, true, 'selection'),
  /*  30 */ keys('SelectLastWithKeyboard', 'end', 'end', ['selection'], 'Select the last item in the column.', true, true, 'selection'),
  /*  31 */ keys('MoveSelectionUpWithKeyboard', 'ctrl+arrowup', 'meta+arrowup', ['selection'], 'Move the selection up.', true, true, 'move'),
  /*  32 */ keys('MoveSelectionDownWithKeyboard', 'ctrl+arrowdown', 'meta+arrowdown', ['selection'], 'Move the selection down.', true, true, 'move'),
  /*  33 */ keys('MoveSelectionFirstWithKeyboard', 'ctrl+home', 'meta+home', ['selection'], 'Move the selection to the top of the column.', true, true, 'move'),
  /*  34 */ keys('MoveSelectionLastWithKeyboard', 'ctrl+end', 'meta+end', ['selection'], 'Move the selection to the bottom of the column.', true, true, 'move'),
  /*  35 */ keys('UndoWithKeyboard', 'ctrl+z', 'meta+z', ['selection', 'edition'], 'Undo the last action.', true, true, 'actions'),
  /*  36 */ keys('RedoWithKeyboard', 'ctrl+y', 'meta+shift+z', ['selection', 'edition'], 'Redo the last undone action.', true, true, 'actions'),
  /*  37 */ mouse('MoveSelectionWithDrag', '', '', ['drag'], 'Move the selection by dragging.', true, true, 'selection'),
  /*  38 */ mouse('DuplicateSelectionWithDrag', 'ctrl', 'meta', ['drag'], 'Duplicate the selection by dragging.', true, true, 'drag_drop'),
  /*  39 */ mouse('MoveToItemWithCommandMenu', '', '', ['selection'], 'Move selection via command menu.', false, false, 'selection'),
  /*  40 */ keys('MoveToItemWithKeyboard', 'ctrl+arrowleft', 'meta+arrowleft', ['selection'], 'Move selection to a new parent.', true, true, 'move'),
  /*  41 */ keys('CancelDragWithEsc', 'esc', 'esc', ['drag'], 'Cancel the drag action.', true, true, 'drag_drop'),
  /*  42 */ mouse('CancelDragWithMouseUp', '', '', ['drag'], 'Cancel drag with mouse up.', false, true, 'drag_drop'),
  /*  43 */ keys('IndentSelectionWithKeyboard', 'tab', 'tab', ['selection'], 'Indent selection as children of the previous item.', true, true, 'move'),
  /*  44 */ keys('UnindentSelectionWithKeyboard', 'shift+tab', 'shift+tab', ['selection'], 'Unindent selection to parent level.', true, true, 'move'),
  /*  45 */ keys('ChangeTextWithKeyboard', 'any', 'any', ['edition'], 'Change the text of an item.', false, false, 'editing'),
  /*  46 */ keys('IndentItemFromEditWithKeyboard', 'tab', 'tab', ['edition'], 'Indent(move) current selection as child of the previous item.', true, true, 'editing'),
  /*  47 */ keys('UnindentItemFromEditWithKeyboard', 'shift+tab', 'shift+tab', ['edition'], 'Unindent(move) current selection to parent level.', true, true, 'editing'),
  /*  48 */ keys('NavigateLeftFromEditWithKeyboard', 'alt+arrowleft', 'meta+arrowleft', ['edition'], 'Navigate to parent item.', true, true, 'editing'),
  /*  49 */ keys('NavigateRightFromEditWithKeyboard', 'alt+arrowright', 'meta+arrowright', ['edition'], 'Navigate to first child item.', true, true, 'editing'),
  /*  50 */ keys('CreateItemFromEditWithKeyboard', 'enter', 'enter', ['edition'], 'Create a new item.', true, true, 'editing'),
  /*  51 */ keys('CreateChildFromEditWithKeyboard', 'ctrl+enter', 'meta+enter', ['edition'], 'Create a child item.', true, true, 'editing'),
  /*  52 */ keys('ExitEditWithKeyboard', 'esc', 'esc', ['edition'], 'Exit edit mode.', true, true, 'editing'),
  /*  53 */ mouse('ExitEditWithMouse', '', '', ['edition'], 'Exit by clicking outside.', false, true, 'editing'),
  /*  54 */ keys('ChangeEditCaretUpWithKeyboard', 'arrowup', 'arrowup', ['edition'], 'Move caret up.', false, true, 'editing'),
  /*  55 */ keys('ChangeEditCaretDownWithKeyboard', 'arrowdown', 'arrowdown', ['edition'], 'Move caret down.', false, true, 'editing'),
  /*  56 */ mouse('ChangeEditCaretWithMouse', '', '', ['edition'], 'Move caret to another element.', false, true, 'editing'),
  /*  57 */ keys('OpenPrintDialogWithKeyboard', 'ctrl+p', 'meta+p', ['selection'], 'Open the print dialog.', true, true, 'file_management'),
  /*  58 */ mouse('OpenPrintDialogWithMouse', '', '', ['selection'], 'Open print dialog via menu.', false, true, 'file_management'),
  /*  59 */ mouse('OpenStackDialogWithMouse', '', '', ['selection'], 'Open stack dialog via menu.', false, true, 'file_management'),
  /*  60 */ keys('OpenStackDialogWithKeyboard', 'ctrl+l', 'meta+l', ['selection'], 'Open the stack dialog.', true, true, 'file_management'),
  /*  61 */ mouse('OpenLocalStackWithMouse', '', '', ['selection'], 'Open local stack dialog via menu.', false, true, 'file_management'),
  /*  62 */ keys('OpenLocalStackWithKeyboard', 'ctrl+shift+l', 'meta+shift+l', ['selection'], 'Open the local stack dialog.', true, true, 'file_management'),
  /*  63 */ mouse('OpenRemoteStackWithMouse', '', '', ['selection'], 'Open remote stack dialog via menu.', false, true, 'file_management'),
  /*  64 */ keys('OpenRemoteStackWithKeyboard', 'ctrl+alt+l', 'meta+alt+l', ['selection'], 'Open the remote stack dialog.', true, true, 'file_management'),
  /*  65 */ keys('OpenSettingsDialogWithKeyboard', 'ctrl+,', 'meta+,', ['none', 'selection'], 'Open settings dialog', true, true, 'system'),
  /*  66 */ mouse('OpenSettingsDialogWithMouse', '', '', ['selection'], 'Open settings dialog with mouse', false, true, 'system'),
  /*  67 */ keys('CheckForUpdatesWithKeyboard', '', '', ['none', 'edition', 'selection'], 'Check for application updates', false, false, 'system'),
  /*  68 */ mouse('CheckForUpdatesWithMouse', '', '', ['selection'], 'Check for application updates with mouse', false, false, 'system'),
  /*  69 */ keys('OpenCommandMenuWithKeyboard', 'ctrl+k', 'meta+k', ['none', 'selection', 'nofile'], 'Open command menu', true, true, 'system'),
  /*  70 */ keys('OpenSearchDialogWithKeyboard', 'ctrl+f', 'meta+f', ['none', 'selection'], 'Search tasks', true, true, 'system'),
  /*  71 */ mouse('CreateItemWithMenu', '', '', ['selection'], 'Create a new item using side menu.', false, true, 'creation'),
  /*  72 */ mouse('CreateItemWithColumnMenu', '', '', ['selection'], 'Create a new item using side menu.', false, true, 'creation'),
  /*  73 */ mouse('ChangeFinishedWithMouse', '', '', ['selection'], 'Change the finished status using the mouse.', false, true, 'status'),
  /*  74 */ mouse('CloseCurrentFileWithMouse', '', '', ['selection', 'none'], 'Close the current file using the menu.', false, true, 'file_management'),
  /*  75 */ keys('CloseCurrentFileWithKeyboard', 'ctrl+shift+w', 'meta+shift+w', ['selection', 'none'], 'Close the current file.', false, true, 'file_management'),
  /*  76 */ mouse('NewFileWithMouse', '', '', ['selection', 'nofile'], 'Create a new file using the menu.', false, true, 'file_management'),
  /*  77 */ keys('NewFileWithKeyboard', 'ctrl+n', 'meta+n', ['selection', 'nofile'], 'Create a new file.', true, true, 'file_management'),
  /*  78 */ mouse('OpenFileWithMouse', '', '', ['selection', 'nofile'], 'Open a file using the menu.', false, true, 'file_management'),
  /*  79 */ keys('OpenFileWithKeyboard', 'ctrl+o', 'meta+o', ['selection', 'nofile'], 'Open a file.', true, true, 'file_management'),
  /*  80 */ mouse('OpenRecentFileWithMouse', '', '', ['selection', 'nofile'], 'Open a recent file from the menu.', false, false, 'file_management'),
  /*  81 */ mouse('OpenRecentFileWithCli', '', '', ['selection', 'none'], 'Open a recent file from the cli.', false, false, 'file_management'),
  /*  82 */ automatic('ClearRecentFiles', ['none', 'nofile', 'selection'], 'Clear all recent files from the list.', false, false, 'file_management'),
  /*  83 */ core(SaveFileWithTransaction, 'SaveFileWithTransaction'),
  /*  84 */ core(applyInverse, 'applyInverse'),
  /*  85 */ core(clearPool, 'clearPool'),
  /*  86 */ automatic('RestoreItems', ['none'], 'Restore items from trash to a specified parent', false, false, 'system'),
  /*  87 */ automatic('EmptyTrash', ['none', 'selection', 'edition'], 'Empty trash by removing all trashed items permanently', false, false, 'system'),
  /*  88 */ automatic('OpenTrashMenu', ['none', 'selection', 'edition'], 'Open trash menu dialog', false, false, 'system'),
  /*  89 */ automatic('RemoveEmptyItems', ['none', 'selection'], 'Remove all items with empty text', false, false, 'system'),
  /*  90 */ automatic('TrashFinishedItems', ['none', 'selection'], 'Trash all finished items (progression === 1)', false, false, 'system'),
  /*  91 */ automatic('SortFinishedItems', ['none', 'selection'], 'Sort finished items after unfinished items in each column', false, false, 'system'),
  /*  92 */ automatic('ToggleColumnHeaders', ['none', 'selection', 'edition'], 'Toggle visibility of column headers', false, false, 'system'),
  /*  93 */ automatic('ToggleConnectors', ['none', 'selection', 'edition'], 'Toggle visibility of hierarchy connectors', false, false, 'system'),
  /*  94 */ automatic('ToggleFooter', ['none', 'selection', 'edition'], 'Toggle visibility of the footer bar', false, false, 'system'),
  /*  95 */ keys('CommandMenuNavigateDown', 'arrowdown', 'arrowdown', ['dialog-commandmenu'], 'Navigate down in the command menu', true, true, 'command_menu'),
  /*  96 */ keys('CommandMenuNavigateUp', 'arrowup', 'arrowup', ['dialog-commandmenu'], 'Navigate up in the command menu', true, true, 'command_menu'),
  /*  97 */ keys('CommandMenuNavigateDownWithTab', 'tab', 'tab', ['dialog-commandmenu'], 'Navigate down in the command menu', true, true, 'command_menu'),
  /*  98 */ keys('CommandMenuNavigateUpWithShiftTab', 'shift+tab', 'shift+tab', ['dialog-commandmenu'], 'Navigate up in the command menu', true, true, 'command_menu'),
  /*  99 */ keys('CommandMenuSelect', 'enter', 'enter', ['dialog-commandmenu'], 'Execute command or select the selected task', true, true, 'command_menu'),
  /* 100 */ keys('CommandMenuClose', 'escape', 'escape', ['dialog-commandmenu'], 'Close the command menu', true, true, 'command_menu'),
  /* 101 */ keys('MoveMenuNavigateDown', 'arrowdown', 'arrowdown', ['dialog-movemenu'], 'Navigate down in the move menu', true, true, 'move_menu'),
  /* 102 */ keys('MoveMenuNavigateUp', 'arrowup', 'arrowup', ['dialog-movemenu'], 'Navigate up in the move menu', true, true, 'move_menu'),
  /* 103 */ keys('MoveMenuNavigateDownWithTab', 'tab', 'tab', ['dialog-movemenu'], 'Navigate down in the move menu', true, true, 'move_menu'),
  /* 104 */ keys('MoveMenuNavigateUpWithShiftTab', 'shift+tab', 'shift+tab', ['dialog-movemenu'], 'Navigate up in the move menu', true, true, 'move_menu'),
  /* 105 */ keys('MoveMenuConfirm', 'enter', 'enter', ['dialog-movemenu'], 'Move or restore items to the selected destination', true, true, 'move_menu'),
  /* 106 */ keys('MoveMenuCancel', 'escape', 'escape', ['dialog-movemenu'], 'Cancel move or restore operation', true, true, 'move_menu'),
  /* 107 */ keys('SearchDialogNavigateDown', 'arrowdown', 'arrowdown', ['dialog-searchmenu'], 'Navigate down in the search results', true, true, 'search_dialog'),
  /* 108 */ keys('SearchDialogNavigateUp', 'arrowup', 'arrowup', ['dialog-searchmenu'], 'Navigate up in the search results', true, true, 'search_dialog'),
  /* 109 */ keys('SearchDialogNavigateDownWithTab', 'tab', 'tab', ['dialog-searchmenu'], 'Navigate down in the search results', true, true, 'search_dialog'),
  /* 110 */ keys('SearchDialogNavigateUpWithShiftTab', 'shift+tab', 'shift+tab', ['dialog-searchmenu'], 'Navigate up in the search results', true, true, 'search_dialog'),
  /* 111 */ keys('SearchDialogGoToTask', 'enter', 'enter', ['dialog-searchmenu'], 'Close the search dialog and select the selected task', true, true, 'search_dialog'),
  /* 112 */ keys('SearchDialogClose', 'escape', 'escape', ['dialog-searchmenu'], 'Close the search dialog', true, true, 'search_dialog'),
  /* 113 */ keys('TrashMenuNavigateDown', 'arrowdown', 'arrowdown', ['dialog-trashmenu'], 'Navigate down in the trash menu', true, true, 'trash_menu'),
  /* 114 */ keys('TrashMenuNavigateUp', 'arrowup', 'arrowup', ['dialog-trashmenu'], 'Navigate up in the trash menu', true, true, 'trash_menu'),
  /* 115 */ keys('TrashMenuNavigateDownWithTab', 'tab', 'tab', ['dialog-trashmenu'], 'Navigate down in the trash menu', true, true, 'trash_menu'),
  /* 116 */ keys('TrashMenuNavigateUpWithShiftTab', 'shift+tab', 'shift+tab', ['dialog-trashmenu'], 'Navigate up in the trash menu', true, true, 'trash_menu'),
  /* 117 */ keys('TrashMenuToggleSelection', 'space', 'space', ['dialog-trashmenu'], 'Toggle selection of the highlighted item', true, true, 'trash_menu'),
  /* 118 */ keys('TrashMenuRestore', 'enter', 'enter', ['dialog-trashmenu'], 'Restore selected items', true, true, 'trash_menu'),
  /* 119 */ keys('TrashMenuClose', 'escape', 'escape', ['dialog-trashmenu'], 'Close the trash menu', true, true, 'trash_menu'),
  /* 120 */ keys('TrashMenuEmptyTrash', 'ctrl+delete', 'meta+delete', ['dialog-trashmenu'], 'Empty the trash permanently', true, true, 'trash_menu'),
  /* 121 */ keys('PrintDialogConfirm', 'enter', 'enter', ['dialog-print'], 'Confirm and start printing', true, true, 'print_dialog'),
  /* 122 */ keys('PrintDialogClose', 'escape', 'escape', ['dialog-print'], 'Close the print dialog', true, true, 'print_dialog'),
  /* 123 */ automatic('MarkPrintedAsFinished', ['dialog-print'], 'Mark printed tasks as finished after printing', false, false, 'print_dialog'),
  /* 124 */ keys('StackDialogClose', 'escape', 'escape', ['dialog-stack'], 'Close the stack dialog', true, true, 'stack_dialog'),
  /* 125 */ automatic('StackSyncStatus', ['dialog-stack'], 'Synchronize task status from stack SSE update', false, false, 'stack_dialog'),
  /* 126 */ keys('SettingsDialogClose', 'escape', 'escape', ['dialog-settings'], 'Close the settings dialog', true, true, 'settings_dialog'),
  /* 127 */ keys('FilesDialogNavigateDown', 'arrowdown', 'arrowdown', ['nofile'], 'Navigate down in the files dialog', true, true, 'files_dialog'),
  /* 128 */ keys('FilesDialogNavigateUp', 'arrowup', 'arrowup', ['nofile'], 'Navigate up in the files dialog', true, true, 'files_dialog'),
  /* 129 */ keys('FilesDialogNavigateDownWithTab', 'tab', 'tab', ['nofile'], 'Navigate down in the files dialog', true, true, 'files_dialog'),
  /* 130 */ keys('FilesDialogNavigateUpWithShiftTab', 'shift+tab', 'shift+tab', ['nofile'], 'Navigate up in the files dialog', true, true, 'files_dialog'),
  /* 131 */ keys('FilesDialogSelect', 'enter', 'enter', ['nofile'], 'Execute the selected action or open the selected file', true, true, 'files_dialog'),
  /* 132 */ mouse('OpenTemplateDialogWithMouse', '', '', ['selection', 'nofile', 'none'], 'Open template dialog via menu.', false, true, 'file_management'),
  /* 133 */ keys('OpenTemplateDialogWithKeyboard', 'ctrl+shift+n', 'meta+shift+n', ['selection', 'nofile', 'none'], 'Open template dialog.', true, true, 'file_management'),
  /* 134 */ mouse('NewFromTemplateWithMouse', '', '', ['dialog-templatemenu'], 'Create a new file from a template.', false, true, 'file_management'),
  /* 135 */ keys('NewFromTemplateWithKeyboard', 'enter', 'enter', ['dialog-templatemenu'], 'Create a new file from the selected template.', true, true, 'template_dialog'),
  /* 136 */ keys('TemplateDialogNavigateDown', 'arrowdown', 'arrowdown', ['dialog-templatemenu'], 'Navigate down in the template dialog', true, true, 'template_dialog'),
  /* 137 */ keys('TemplateDialogNavigateUp', 'arrowup', 'arrowup', ['dialog-templatemenu'], 'Navigate up in the template dialog', true, true, 'template_dialog'),
  /* 138 */ keys('TemplateDialogClose', 'escape', 'escape', ['dialog-templatemenu'], 'Close the template dialog', true, true, 'template_dialog'),
];

export type TriggerName = (typeof rows)[number]['name'];

for (const row of rows) {
  Object.freeze(row.context);
  Object.freeze(row);
}

/** Every trigger by name, enumerated in table order. Never changes. */
export const Triggers: Readonly<Record<TriggerName, Trigger>> = Object.freeze(
  Object.fromEntries(rows.map((row) => [row.name, row])) as Record<TriggerName, Trigger>,
);

/**
 * Whether the help's shortcut list may show a row at all: flagged for it, and
 * a keyboard row or a mouse row with a modifier (a plain click is no shortcut).
 */
export function isContextualShortcut(trigger: Trigger): boolean {
  if (!trigger.showInContextualHelp) return false;
  if (trigger.type === 'Keyboard') return true;
  return trigger.type === 'Mouse' && (!!trigger.winModifier || !!trigger.macModifier);
}

const helpLists = new Map<string, readonly Trigger[]>();

/** The rows that the help's shortcut list shows in `context`, in table order. */
export function getContextualShortcuts(context: UIContext): readonly Trigger[] {
  let list = helpLists.get(context);
  if (!list) {
    list = Object.freeze(
      Object.values(Triggers).filter((trigger) => isContextualShortcut(trigger) && trigger.context.includes(context)),
    );
    helpLists.set(context, list);
  }
  return list;
}
