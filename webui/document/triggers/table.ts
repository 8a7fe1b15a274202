// The fixed vocabulary of causes: every way in which the user or the program
// starts an action is one record of this table, with its keys or mouse
// action, the interface contexts in which it applies and one sentence for the
// help. Commands and transactions hold the records themselves, never copies.
//
// The keyboard rows of the commands are written in the command entries of
// their features (see `../command-registry.ts`); this file holds the other
// causes: mouse actions, the program's own operations, and the keys that the
// item editor and the dialogs read themselves. The composition root joins
// both into the one table, in the fixed order of the positions given here
// and in the entries; enumerating it yields the rows in that order, and the
// help's shortcut lists are derived from it.

import { commandRegistry, type TableRow } from '../command-registry';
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

function freeze<T extends Trigger>(row: T): T {
  Object.freeze(row.context);
  return Object.freeze(row);
}

/** A keyboard cause: the key combination elsewhere and on macOS. Command entries write theirs with it. */
export function keys<N extends string>(
  name: N,
  winKeys: string,
  macKeys: string,
  context: UIContext[],
  description: string,
  showInContextualHelp: boolean,
  showInDocumentation: boolean,
  category: TriggerCategory,
): Row<N> {
  return freeze({ name, type: 'Keyboard', winKeys, macKeys, context, description, showInContextualHelp, showInDocumentation, category });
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
  return freeze({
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
  });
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
  return freeze({ name, type: 'Automatic', context, description, showInContextualHelp, showInDocumentation, category });
}

/** A record that the document core defines itself; the table holds that very object. */
function core<N extends string>(record: Trigger, name: N): Row<N> {
  if (record.name !== name) throw new Error(`Trigger record ${record.name} stands under the name ${name}`);
  Object.freeze(record.context);
  return Object.freeze(record) as Row<N>;
}

/** A record with its place in the table. */
export function at<T extends Trigger>(position: number, trigger: T): TableRow<T> {
  return Object.freeze({ at: position, trigger });
}

// prettier-ignore
const rows = [
  /*   3 */ at(3, mouse('EnterEditWithMouse', '', '', ['selection'], 'Double click to enter edit mode.', false, true, 'editing')),
  /*   7 */ at(7, mouse('SelectWithLeftClick', '', '', ['selection'], 'Select an item with a left click.', false, true, 'selection')),
  /*   8 */ at(8, mouse('AddToSelectionWithMouse', 'ctrl', 'meta', ['selection'], 'Add an item to the selection.', true, true, 'selection')),
  /*   9 */ at(9, mouse('ExtendSelectionWithMouse', 'shift', 'shift', ['selection'], 'Extend the selection to include an item.', true, true, 'selection')),
  /*  15 */ at(15, mouse('CopyWithMouse', '', '', ['selection'], 'Copy the selection using the context menu.', false, true, 'actions')),
  /*  17 */ at(17, mouse('CutWithMouse', '', '', ['selection'], 'Cut the selection using the context menu.', false, true, 'actions')),
  /*  19 */ at(19, mouse('PasteWithMouse', '', '', ['selection'], 'Paste items using the context menu.', false, true, 'actions')),
  /*  22 */ at(22, mouse('DuplicateSelectionWithMouse', '', '', ['selection'], 'Duplicate the selection using the context menu.', false, true, 'actions')),
  /*  37 */ at(37, mouse('MoveSelectionWithDrag', '', '', ['drag'], 'Move the selection by dragging.', true, true, 'selection')),
  /*  38 */ at(38, mouse('DuplicateSelectionWithDrag', 'ctrl', 'meta', ['drag'], 'Duplicate the selection by dragging.', true, true, 'drag_drop')),
  /*  39 */ at(39, mouse('MoveToItemWithCommandMenu', '', '', ['selection'], 'Move selection via command menu.', false, false, 'selection')),
  /*  42 */ at(42, mouse('CancelDragWithMouseUp', '', '', ['drag'], 'Cancel drag with mouse up.', false, true, 'drag_drop')),
  /*  45 */ at(45, keys('ChangeTextWithKeyboard', 'any', 'any', ['edition'], 'Change the text of an item.', false, false, 'editing')),
  /*  50 */ at(50, keys('CreateItemFromEditWithKeyboard', 'enter', 'enter', ['edition'], 'Create a new item.', true, true, 'editing')),
  /*  52 */ at(52, keys('ExitEditWithKeyboard', 'esc', 'esc', ['edition'], 'Exit edit mode.', true, true, 'editing')),
  /*  53 */ at(53, mouse('ExitEditWithMouse', '', '', ['edition'], 'Exit by clicking outside.', false, true, 'editing')),
  /*  54 */ at(54, keys('ChangeEditCaretUpWithKeyboard', 'arrowup', 'arrowup', ['edition'], 'Move caret up.', false, true, 'editing')),
  /*  55 */ at(55, keys('ChangeEditCaretDownWithKeyboard', 'arrowdown', 'arrowdown', ['edition'], 'Move caret down.', false, true, 'editing')),
  /*  56 */ at(56, mouse('ChangeEditCaretWithMouse', '', '', ['edition'], 'Move caret to another element.', false, true, 'editing')),
  /*  58 */ at(58, mouse('OpenPrintDialogWithMouse', '', '', ['selection'], 'Open print dialog via menu.', false, true, 'file_management')),
  /*  59 */ at(59, mouse('OpenStackDialogWithMouse', '', '', ['selection'], 'Open stack dialog via menu.', false, true, 'file_management')),
  /*  61 */ at(61, mouse('OpenLocalStackWithMouse', '', '', ['selection'], 'Open local stack dialog via menu.', false, true, 'file_management')),
  /*  63 */ at(63, mouse('OpenRemoteStackWithMouse', '', '', ['selection'], 'Open remote stack dialog via menu.', false, true, 'file_management')),
  /*  66 */ at(66, mouse('OpenSettingsDialogWithMouse', '', '', ['selection'], 'Open settings dialog with mouse', false, true, 'system')),
  /*  68 */ at(68, mouse('CheckForUpdatesWithMouse', '', '', ['selection'], 'Check for application updates with mouse', false, false, 'system')),
  /*  71 */ at(71, mouse('CreateItemWithMenu', '', '', ['selection'], 'Create a new item using side menu.', false, true, 'creation')),
  /*  72 */ at(72, mouse('CreateItemWithColumnMenu', '', '', ['selection'], 'Create a new item using side menu.', false, true, 'creation')),
  /*  73 */ at(73, mouse('ChangeFinishedWithMouse', '', '', ['selection'], 'Change the finished status using the mouse.', false, true, 'status')),
  /*  74 */ at(74, mouse('CloseCurrentFileWithMouse', '', '', ['selection', 'none'], 'Close the current file using the menu.', false, true, 'file_management')),
  /*  76 */ at(76, mouse('NewFileWithMouse', '', '', ['selection', 'nofile'], 'Create a new file using the menu.', false, true, 'file_management')),
  /*  78 */ at(78, mouse('OpenFileWithMouse', '', '', ['selection', 'nofile'], 'Open a file using the menu.', false, true, 'file_management')),
  /*  80 */ at(80, mouse('OpenRecentFileWithMouse', '', '', ['selection', 'nofile'], 'Open a recent file from the menu.', false, false, 'file_management')),
  /*  81 */ at(81, mouse('OpenRecentFileWithCli', '', '', ['selection', 'none'], 'Open a recent file from the cli.', false, false, 'file_management')),
  /*  82 */ at(82, automatic('ClearRecentFiles', ['none', 'nofile', 'selection'], 'Clear all recent files from the list.', false, false, 'file_management')),
  /*  83 */ at(83, core(SaveFileWithTransaction, 'SaveFileWithTransaction')),
  /*  84 */ at(84, core(applyInverse, 'applyInverse')),
  /*  85 */ at(85, core(clearPool, 'clearPool')),
  /*  86 */ at(86, automatic('RestoreItems', ['none'], 'Restore items from trash to a specified parent', false, false, 'system')),
  /*  87 */ at(87, automatic('EmptyTrash', ['none', 'selection', 'edition'], 'Empty trash by removing all trashed items permanently', false, false, 'system')),
  /*  88 */ at(88, automatic('OpenTrashMenu', ['none', 'selection', 'edition'], 'Open trash menu dialog', false, false, 'system')),
  /*  89 */ at(89, automatic('RemoveEmptyItems', ['none', 'selection'], 'Remove all items with empty text', false, false, 'system')),
  /*  90 */ at(90, automatic('TrashFinishedItems', ['none', 'selection'], 'Trash all finished items (progression === 1)', false, false, 'system')),
  /*  91 */ at(91, automatic('SortFinishedItems', ['none', 'selection'], 'Sort finished items after unfinished items in each column', false, false, 'system')),
  /*  92 */ at(92, automatic('ToggleColumnHeaders', ['none', 'selection', 'edition'], 'Toggle visibility of column headers', false, false, 'system')),
  /*  93 */ at(93, automatic('ToggleConnectors', ['none', 'selection', 'edition'], 'Toggle visibility of hierarchy connectors', false, false, 'system')),
  /*  94 */ at(94, automatic('ToggleFooter', ['none', 'selection', 'edition'], 'Toggle visibility of the footer bar', false, false, 'system')),
  /*  95 */ at(95, keys('CommandMenuNavigateDown', 'arrowdown', 'arrowdown', ['dialog-commandmenu'], 'Navigate down in the command menu', true, true, 'command_menu')),
  /*  96 */ at(96, keys('CommandMenuNavigateUp', 'arrowup', 'arrowup', ['dialog-commandmenu'], 'Navigate up in the command menu', true, true, 'command_menu')),
  /*  97 */ at(97, keys('CommandMenuNavigateDownWithTab', 'tab', 'tab', ['dialog-commandmenu'], 'Navigate down in the command menu', true, true, 'command_menu')),
  /*  98 */ at(98, keys('CommandMenuNavigateUpWithShiftTab', 'shift+tab', 'shift+tab', ['dialog-commandmenu'], 'Navigate up in the command menu', true, true, 'command_menu')),
  /*  99 */ at(99, keys('CommandMenuSelect', 'enter', 'enter', ['dialog-commandmenu'], 'Execute command or select the selected task', true, true, 'command_menu')),
  /* 100 */ at(100, keys('CommandMenuClose', 'escape', 'escape', ['dialog-commandmenu'], 'Close the command menu', true, true, 'command_menu')),
  /* 101 */ at(101, keys('MoveMenuNavigateDown', 'arrowdown', 'arrowdown', ['dialog-movemenu'], 'Navigate down in the move menu', true, true, 'move_menu')),
  /* 102 */ at(102, keys('MoveMenuNavigateUp', 'arrowup', 'arrowup', ['dialog-movemenu'], 'Navigate up in the move menu', true, true, 'move_menu')),
  /* 103 */ at(103, keys('MoveMenuNavigateDownWithTab', 'tab', 'tab', ['dialog-movemenu'], 'Navigate down in the move menu', true, true, 'move_menu')),
  /* 104 */ at(104, keys('MoveMenuNavigateUpWithShiftTab', 'shift+tab', 'shift+tab', ['dialog-movemenu'], 'Navigate up in the move menu', true, true, 'move_menu')),
  /* 105 */ at(105, keys('MoveMenuConfirm', 'enter', 'enter', ['dialog-movemenu'], 'Move or restore items to the selected destination', true, true, 'move_menu')),
  /* 106 */ at(106, keys('MoveMenuCancel', 'escape', 'escape', ['dialog-movemenu'], 'Cancel move or restore operation', true, true, 'move_menu')),
  /* 107 */ at(107, keys('SearchDialogNavigateDown', 'arrowdown', 'arrowdown', ['dialog-searchmenu'], 'Navigate down in the search results', true, true, 'search_dialog')),
  /* 108 */ at(108, keys('SearchDialogNavigateUp', 'arrowup', 'arrowup', ['dialog-searchmenu'], 'Navigate up in the search results', true, true, 'search_dialog')),
  /* 109 */ at(109, keys('SearchDialogNavigateDownWithTab', 'tab', 'tab', ['dialog-searchmenu'], 'Navigate down in the search results', true, true, 'search_dialog')),
  /* 110 */ at(110, keys('SearchDialogNavigateUpWithShiftTab', 'shift+tab', 'shift+tab', ['dialog-searchmenu'], 'Navigate up in the search results', true, true, 'search_dialog')),
  /* 111 */ at(111, keys('SearchDialogGoToTask', 'enter', 'enter', ['dialog-searchmenu'], 'Close the search dialog and select the selected task', true, true, 'search_dialog')),
  /* 112 */ at(112, keys('SearchDialogClose', 'escape', 'escape', ['dialog-searchmenu'], 'Close the search dialog', true, true, 'search_dialog')),
  /* 113 */ at(113, keys('TrashMenuNavigateDown', 'arrowdown', 'arrowdown', ['dialog-trashmenu'], 'Navigate down in the trash menu', true, true, 'trash_menu')),
  /* 114 */ at(114, keys('TrashMenuNavigateUp', 'arrowup', 'arrowup', ['dialog-trashmenu'], 'Navigate up in the trash menu', true, true, 'trash_menu')),
  /* 115 */ at(115, keys('TrashMenuNavigateDownWithTab', 'tab', 'tab', ['dialog-trashmenu'], 'Navigate down in the trash menu', true, true, 'trash_menu')),
  /* 116 */ at(116, keys('TrashMenuNavigateUpWithShiftTab', 'shift+tab', 'shift+tab', ['dialog-trashmenu'], 'Navigate up in the trash menu', true, true, 'trash_menu')),
  /* 117 */ at(117, keys('TrashMenuToggleSelection', 'space', 'space', ['dialog-trashmenu'], 'Toggle selection of the highlighted item', true, true, 'trash_menu')),
  /* 118 */ at(118, keys('TrashMenuRestore', 'enter', 'enter', ['dialog-trashmenu'], 'Restore selected items', true, true, 'trash_menu')),
  /* 119 */ at(119, keys('TrashMenuClose', 'escape', 'escape', ['dialog-trashmenu'], 'Close the trash menu', true, true, 'trash_menu')),
  /* 120 */ at(120, keys('TrashMenuEmptyTrash', 'ctrl+delete', 'meta+delete', ['dialog-trashmenu'], 'Empty the trash permanently', true, true, 'trash_menu')),
  /* 121 */ at(121, keys('PrintDialogConfirm', 'enter', 'enter', ['dialog-print'], 'Confirm and start printing', true, true, 'print_dialog')),
  /* 122 */ at(122, keys('PrintDialogClose', 'escape', 'escape', ['dialog-print'], 'Close the print dialog', true, true, 'print_dialog')),
  /* 123 */ at(123, automatic('MarkPrintedAsFinished', ['dialog-print'], 'Mark printed tasks as finished after printing', false, false, 'print_dialog')),
  /* 124 */ at(124, keys('StackDialogClose', 'escape', 'escape', ['dialog-stack'], 'Close the stack dialog', true, true, 'stack_dialog')),
  /* 125 */ at(125, automatic('StackSyncStatus', ['dialog-stack'], 'Synchronize task status from stack SSE update', false, false, 'stack_dialog')),
  /* 126 */ at(126, keys('SettingsDialogClose', 'escape', 'escape', ['dialog-settings'], 'Close the settings dialog', true, true, 'settings_dialog')),
  /* 127 */ at(127, keys('FilesDialogNavigateDown', 'arrowdown', 'arrowdown', ['nofile'], 'Navigate down in the files dialog', true, true, 'files_dialog')),
  /* 128 */ at(128, keys('FilesDialogNavigateUp', 'arrowup', 'arrowup', ['nofile'], 'Navigate up in the files dialog', true, true, 'files_dialog')),
  /* 129 */ at(129, keys('FilesDialogNavigateDownWithTab', 'tab', 'tab', ['nofile'], 'Navigate down in the files dialog', true, true, 'files_dialog')),
  /* 130 */ at(130, keys('FilesDialogNavigateUpWithShiftTab', 'shift+tab', 'shift+tab', ['nofile'], 'Navigate up in the files dialog', true, true, 'files_dialog')),
  /* 131 */ at(131, keys('FilesDialogSelect', 'enter', 'enter', ['nofile'], 'Execute the selected action or open the selected file', true, true, 'files_dialog')),
  /* 132 */ at(132, mouse('OpenTemplateDialogWithMouse', '', '', ['selection', 'nofile', 'none'], 'Open template dialog via menu.', false, true, 'file_management')),
  /* 134 */ at(134, mouse('NewFromTemplateWithMouse', '', '', ['dialog-templatemenu'], 'Create a new file from a template.', false, true, 'file_management')),
  /* 135 */ at(135, keys('NewFromTemplateWithKeyboard', 'enter', 'enter', ['dialog-templatemenu'], 'Create a new file from the selected template.', true, true, 'template_dialog')),
  /* 136 */ at(136, keys('TemplateDialogNavigateDown', 'arrowdown', 'arrowdown', ['dialog-templatemenu'], 'Navigate down in the template dialog', true, true, 'template_dialog')),
  /* 137 */ at(137, keys('TemplateDialogNavigateUp', 'arrowup', 'arrowup', ['dialog-templatemenu'], 'Navigate up in the template dialog', true, true, 'template_dialog')),
  /* 138 */ at(138, keys('TemplateDialogClose', 'escape', 'escape', ['dialog-templatemenu'], 'Close the template dialog', true, true, 'template_dialog')),
];

export type BaseTriggerName = (typeof rows)[number]['trigger']['name'];

/** The causes that no command entry owns, with their places in the table. */
export const BASE_TRIGGER_ROWS: readonly TableRow[] = Object.freeze(rows);

/**
 * The causes that no command entry owns, by name. The keyboard rows of the
 * commands are their entries' own (the composition root has the whole table).
 */
export const Triggers: Readonly<Record<BaseTriggerName, Trigger>> = Object.freeze(
  Object.fromEntries(rows.map((row) => [row.trigger.name, row.trigger])) as Record<BaseTriggerName, Trigger>,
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

const helpLists = new WeakMap<object, Map<string, readonly Trigger[]>>();

/** The rows that the help's shortcut list shows in `context`, in table order. */
export function getContextualShortcuts(context: UIContext): readonly Trigger[] {
  const table = commandRegistry().triggers;
  let lists = helpLists.get(table);
  if (!lists) helpLists.set(table, (lists = new Map()));
  let list = lists.get(context);
  if (!list) {
    list = Object.freeze(
      Object.values(table).filter((trigger) => isContextualShortcut(trigger) && trigger.context.includes(context)),
    );
    lists.set(context, list);
  }
  return list;
}
