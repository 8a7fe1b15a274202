// The tables that the command entries derive, each against the rows written
// out here as data: the trigger table, the command menu, the context menu and
// the floating menu. The key bindings are held against theirs in
// ../bindings/bindings.test.tsx. Also here: the one gate of contexts.

import { describe, expect, test, vi } from 'vitest';
import { pressBinding } from '../view/bindings/useKeyboardBindings';
import { CommandRegistry, type CommandEntry } from '../document/command-registry';
import { KeyOnlyCommand } from '../document/commands/shared';
import { UI_CONTEXTS } from '../document/contexts';
import type { RootStore } from '../document/root-store';
import type { Trigger } from '../document/trigger';
import { commands, Triggers } from './commands';

// No. | name | type | Windows | macOS (keys, or the mouse modifier) | context | help | doc | description
// prettier-ignore
const TRIGGER_ROWS: ReadonlyArray<readonly [number, string, string, string | null, string | null, string[], boolean, boolean, string]> = [
  [1, 'EnterEditWithKeyboard', 'Keyboard', 'enter', 'enter', ['selection'], true, true, 'Enter edit mode.'],
  [2, 'EnterEditWithKeyboardAlt', 'Keyboard', 'f2', 'f2', ['selection'], false, true, 'Enter edit mode. (Alternative)'],
  [3, 'EnterEditWithMouse', 'Mouse', '', '', ['selection'], false, true, 'Double click to enter edit mode.'],
  [4, 'CreateRootItemAndEnterEditWithKeyboard', 'Keyboard', 'enter', 'enter', ['none'], true, true, 'Create a new root item.'],
  [5, 'CreateItemWithKeyboard', 'Keyboard', 'shift+enter', 'shift+enter', ['selection'], true, true, 'Create a new item.'],
  [6, 'CreateChildWithKeyboard', 'Keyboard', 'ctrl+enter', 'meta+enter', ['selection'], true, true, 'Create a child item.'],
  [7, 'SelectWithLeftClick', 'Mouse', '', '', ['selection'], false, true, 'Select an item with a left click.'],
  [8, 'AddToSelectionWithMouse', 'Mouse', 'ctrl', 'meta', ['selection'], true, true, 'Add an item to the selection.'],
  [9, 'ExtendSelectionWithMouse', 'Mouse', 'shift', 'shift', ['selection'], true, true, 'Extend the selection to include an item.'],
  [10, 'ToggleHelpWithKeyboard', 'Keyboard', 'f1', 'f1', ['none', 'selection'], false, true, 'Toggle help display.'],
  [11, 'SelectAllWithKeyboard', 'Keyboard', 'ctrl+a', 'meta+a', ['selection'], true, true, 'Select all items in a column.'],
  [12, 'DeleteWithKeyboard', 'Keyboard', 'delete', 'delete', ['selection'], true, true, 'Delete the selection.'],
  [13, 'DeleteWithKeyboardAlt', 'Keyboard', 'backspace', 'backspace', ['selection'], true, true, 'Delete the selection. (Alternative)'],
  [14, 'CopyWithKeyboard', 'Keyboard', 'ctrl+c', 'meta+c', ['selection'], true, true, 'Copy the selection.'],
  [15, 'CopyWithMouse', 'Mouse', '', '', ['selection'], false, true, 'Copy the selection using the context menu.'],
  [16, 'CutWithKeyboard', 'Keyboard', 'ctrl+x', 'meta+x', ['selection'], true, true, 'Cut the selection.'],
  [17, 'CutWithMouse', 'Mouse', '', '', ['selection'], false, true, 'Cut the selection using the context menu.'],
  [18, 'PasteWithKeyboard', 'Keyboard', 'ctrl+v', 'meta+v', ['selection'], true, true, 'Paste items.'],
  [19, 'PasteWithMouse', 'Mouse', '', '', ['selection'], false, true, 'Paste items using the context menu.'],
  [20, 'ToggleFinishedWithKeyboard', 'Keyboard', 'space', 'space', ['selection'], true, true, 'Toggle the finished status.'],
  [21, 'DuplicateSelectionWithKeyboard', 'Keyboard', 'ctrl+d', 'meta+d', ['selection'], true, true, 'Duplicate the selection.'],
  [22, 'DuplicateSelectionWithMouse', 'Mouse', '', '', ['selection'], false, true, 'Duplicate the selection using the context menu.'],
  [23, 'NavigateUpWithKeyboard', 'Keyboard', 'arrowup', 'arrowup', ['selection'], true, true, 'Select the item above.'],
  [24, 'NavigateDownWithKeyboard', 'Keyboard', 'arrowdown', 'arrowdown', ['selection'], true, true, 'Select the item below.'],
  [25, 'NavigateLeftWithKeyboard', 'Keyboard', 'arrowleft', 'arrowleft', ['selection'], true, true, 'Select the item to the left.'],
  [26, 'NavigateRightWithKeyboard', 'Keyboard', 'arrowright', 'arrowright', ['selection'], true, true, 'Select the item to the right.'],
  [27, 'ExtendSelectionUpWithKeyboard', 'Keyboard', 'shift+arrowup', 'shift+arrowup', ['selection'], true, true, 'Extend the selection upward.'],
  [28, 'ExtendSelectionDownWithKeyboard', 'Keyboard', 'shift+arrowdown', 'shift+arrowdown', ['selection'], true, true, 'Extend the selection downward.'],
  [29, 'SelectFirstWithKeyboard', 'Keyboard', 'home', 'home', ['selection'], true, true, 'Select the first item in the column.'],
  [30, 'SelectLastWithKeyboard', 'Keyboard', 'end', 'end', ['selection'], true, true, 'Select the last item in the column.'],
  [31, 'MoveSelectionUpWithKeyboard', 'Keyboard', 'ctrl+arrowup', 'meta+arrowup', ['selection'], true, true, 'Move the selection up.'],
  [32, 'MoveSelectionDownWithKeyboard', 'Keyboard', 'ctrl+arrowdown', 'meta+arrowdown', ['selection'], true, true, 'Move the selection down.'],
  [33, 'MoveSelectionFirstWithKeyboard', 'Keyboard', 'ctrl+home', 'meta+home', ['selection'], true, true, 'Move the selection to the top of the column.'],
  [34, 'MoveSelectionLastWithKeyboard', 'Keyboard', 'ctrl+end', 'meta+end', ['selection'], true, true, 'Move the selection to the bottom of the column.'],
  [35, 'UndoWithKeyboard', 'Keyboard', 'ctrl+z', 'meta+z', ['selection', 'edition'], true, true, 'Undo the last action.'],
  [36, 'RedoWithKeyboard', 'Keyboard', 'ctrl+y', 'meta+shift+z', ['selection', 'edition'], true, true, 'Redo the last undone action.'],
  [37, 'MoveSelectionWithDrag', 'Mouse', '', '', ['drag'], true, true, 'Move the selection by dragging.'],
  [38, 'DuplicateSelectionWithDrag', 'Mouse', 'ctrl', 'meta', ['drag'], true, true, 'Duplicate the selection by dragging.'],
  [39, 'MoveToItemWithCommandMenu', 'Mouse', '', '', ['selection'], false, false, 'Move selection via command menu.'],
  [40, 'MoveToItemWithKeyboard', 'Keyboard', 'ctrl+arrowleft', 'meta+arrowleft', ['selection'], true, true, 'Move selection to a new parent.'],
  [41, 'CancelDragWithEsc', 'Keyboard', 'esc', 'esc', ['drag'], true, true, 'Cancel the drag action.'],
  [42, 'CancelDragWithMouseUp', 'Mouse', '', '', ['drag'], false, true, 'Cancel drag with mouse up.'],
  [43, 'IndentSelectionWithKeyboard', 'Keyboard', 'tab', 'tab', ['selection'], true, true, 'Indent selection as children of the previous item.'],
  [44, 'UnindentSelectionWithKeyboard', 'Keyboard', 'shift+tab', 'shift+tab', ['selection'], true, true, 'Unindent selection to parent level.'],
  [45, 'ChangeTextWithKeyboard', 'Keyboard', 'any', 'any', ['edition'], false, false, 'Change the text of an item.'],
  [46, 'IndentItemFromEditWithKeyboard', 'Keyboard', 'tab', 'tab', ['edition'], true, true, 'Indent(move) current selection as child of the previous item.'],
  [47, 'UnindentItemFromEditWithKeyboard', 'Keyboard', 'shift+tab', 'shift+tab', ['edition'], true, true, 'Unindent(move) current selection to parent level.'],
  [48, 'NavigateLeftFromEditWithKeyboard', 'Keyboard', 'alt+arrowleft', 'meta+arrowleft', ['edition'], true, true, 'Navigate to parent item.'],
  [49, 'NavigateRightFromEditWithKeyboard', 'Keyboard', 'alt+arrowright', 'meta+arrowright', ['edition'], true, true, 'Navigate to first child item.'],
  [50, 'CreateItemFromEditWithKeyboard', 'Keyboard', 'enter', 'enter', ['edition'], true, true, 'Create a new item.'],
  [51, 'CreateChildFromEditWithKeyboard', 'Keyboard', 'ctrl+enter', 'meta+enter', ['edition'], true, true, 'Create a child item.'],
  [52, 'ExitEditWithKeyboard', 'Keyboard', 'esc', 'esc', ['edition'], true, true, 'Exit edit mode.'],
  [53, 'ExitEditWithMouse', 'Mouse', '', '', ['edition'], false, true, 'Exit by clicking outside.'],
  [54, 'ChangeEditCaretUpWithKeyboard', 'Keyboard', 'arrowup', 'arrowup', ['edition'], false, true, 'Move caret up.'],
  [55, 'ChangeEditCaretDownWithKeyboard', 'Keyboard', 'arrowdown', 'arrowdown', ['edition'], false, true, 'Move caret down.'],
  [56, 'ChangeEditCaretWithMouse', 'Mouse', '', '', ['edition'], false, true, 'Move caret to another element.'],
  [57, 'OpenPrintDialogWithKeyboard', 'Keyboard', 'ctrl+p', 'meta+p', ['selection'], true, true, 'Open the print dialog.'],
  [58, 'OpenPrintDialogWithMouse', 'Mouse', '', '', ['selection'], false, true, 'Open print dialog via menu.'],
  [59, 'OpenStackDialogWithMouse', 'Mouse', '', '', ['selection'], false, true, 'Open stack dialog via menu.'],
  [60, 'OpenStackDialogWithKeyboard', 'Keyboard', 'ctrl+l', 'meta+l', ['selection'], true, true, 'Open the stack dialog.'],
  [61, 'OpenLocalStackWithMouse', 'Mouse', '', '', ['selection'], false, true, 'Open local stack dialog via menu.'],
  [62, 'OpenLocalStackWithKeyboard', 'Keyboard', 'ctrl+shift+l', 'meta+shift+l', ['selection'], true, true, 'Open the local stack dialog.'],
  [63, 'OpenRemoteStackWithMouse', 'Mouse', '', '', ['selection'], false, true, 'Open remote stack dialog via menu.'],
  [64, 'OpenRemoteStackWithKeyboard', 'Keyboard', 'ctrl+alt+l', 'meta+alt+l', ['selection'], true, true, 'Open the remote stack dialog.'],
  [65, 'OpenSettingsDialogWithKeyboard', 'Keyboard', 'ctrl+,', 'meta+,', ['none', 'selection'], true, true, 'Open settings dialog'],
  [66, 'OpenSettingsDialogWithMouse', 'Mouse', '', '', ['selection'], false, true, 'Open settings dialog with mouse'],
  [67, 'CheckForUpdatesWithKeyboard', 'Keyboard', '', '', ['none', 'edition', 'selection'], false, false, 'Check for application updates'],
  [68, 'CheckForUpdatesWithMouse', 'Mouse', '', '', ['selection'], false, false, 'Check for application updates with mouse'],
  [69, 'OpenCommandMenuWithKeyboard', 'Keyboard', 'ctrl+k', 'meta+k', ['none', 'selection', 'nofile'], true, true, 'Open command menu'],
  [70, 'OpenSearchDialogWithKeyboard', 'Keyboard', 'ctrl+f', 'meta+f', ['none', 'selection'], true, true, 'Search tasks'],
  [71, 'CreateItemWithMenu', 'Mouse', '', '', ['selection'], false, true, 'Create a new item using side menu.'],
  [72, 'CreateItemWithColumnMenu', 'Mouse', '', '', ['selection'], false, true, 'Create a new item using side menu.'],
  [73, 'ChangeFinishedWithMouse', 'Mouse', '', '', ['selection'], false, true, 'Change the finished status using the mouse.'],
  [74, 'CloseCurrentFileWithMouse', 'Mouse', '', '', ['selection', 'none'], false, true, 'Close the current file using the menu.'],
  [75, 'CloseCurrentFileWithKeyboard', 'Keyboard', 'ctrl+shift+w', 'meta+shift+w', ['selection', 'none'], false, true, 'Close the current file.'],
  [76, 'NewFileWithMouse', 'Mouse', '', '', ['selection', 'nofile'], false, true, 'Create a new file using the menu.'],
  [77, 'NewFileWithKeyboard', 'Keyboard', 'ctrl+n', 'meta+n', ['selection', 'nofile'], true, true, 'Create a new file.'],
  [78, 'OpenFileWithMouse', 'Mouse', '', '', ['selection', 'nofile'], false, true, 'Open a file using the menu.'],
  [79, 'OpenFileWithKeyboard', 'Keyboard', 'ctrl+o', 'meta+o', ['selection', 'nofile'], true, true, 'Open a file.'],
  [80, 'OpenRecentFileWithMouse', 'Mouse', '', '', ['selection', 'nofile'], false, false, 'Open a recent file from the menu.'],
  [81, 'OpenRecentFileWithCli', 'Mouse', '', '', ['selection', 'none'], false, false, 'Open a recent file from the cli.'],
  [82, 'ClearRecentFiles', 'Automatic', null, null, ['none', 'nofile', 'selection'], false, false, 'Clear all recent files from the list.'],
  [83, 'SaveFileWithTransaction', 'Automatic', null, null, ['none', 'selection', 'edition'], false, false, 'Save the current file automatically when a transaction is committed.'],
  [84, 'applyInverse', 'Automatic', null, null, ['none', 'selection', 'edition'], false, false, 'Rollback a transaction'],
  [85, 'clearPool', 'Automatic', null, null, ['none'], false, false, 'clearPool'],
  [86, 'RestoreItems', 'Automatic', null, null, ['none'], false, false, 'Restore items from trash to a specified parent'],
  [87, 'EmptyTrash', 'Automatic', null, null, ['none', 'selection', 'edition'], false, false, 'Empty trash by removing all trashed items permanently'],
  [88, 'OpenTrashMenu', 'Automatic', null, null, ['none', 'selection', 'edition'], false, false, 'Open trash menu dialog'],
  [89, 'RemoveEmptyItems', 'Automatic', null, null, ['none', 'selection'], false, false, 'Remove all items with empty text'],
  [90, 'TrashFinishedItems', 'Automatic', null, null, ['none', 'selection'], false, false, 'Trash all finished items (progression === 1)'],
  [91, 'SortFinishedItems', 'Automatic', null, null, ['none', 'selection'], false, false, 'Sort finished items after unfinished items in each column'],
  [92, 'ToggleColumnHeaders', 'Automatic', null, null, ['none', 'selection', 'edition'], false, false, 'Toggle visibility of column headers'],
  [93, 'ToggleConnectors', 'Automatic', null, null, ['none', 'selection', 'edition'], false, false, 'Toggle visibility of hierarchy connectors'],
  [94, 'ToggleFooter', 'Automatic', null, null, ['none', 'selection', 'edition'], false, false, 'Toggle visibility of the footer bar'],
  [95, 'CommandMenuNavigateDown', 'Keyboard', 'arrowdown', 'arrowdown', ['dialog-commandmenu'], true, true, 'Navigate down in the command menu'],
  [96, 'CommandMenuNavigateUp', 'Keyboard', 'arrowup', 'arrowup', ['dialog-commandmenu'], true, true, 'Navigate up in the command menu'],
  [97, 'CommandMenuNavigateDownWithTab', 'Keyboard', 'tab', 'tab', ['dialog-commandmenu'], true, true, 'Navigate down in the command menu'],
  [98, 'CommandMenuNavigateUpWithShiftTab', 'Keyboard', 'shift+tab', 'shift+tab', ['dialog-commandmenu'], true, true, 'Navigate up in the command menu'],
  [99, 'CommandMenuSelect', 'Keyboard', 'enter', 'enter', ['dialog-commandmenu'], true, true, 'Execute command or select the selected task'],
  [100, 'CommandMenuClose', 'Keyboard', 'escape', 'escape', ['dialog-commandmenu'], true, true, 'Close the command menu'],
  [101, 'MoveMenuNavigateDown', 'Keyboard', 'arrowdown', 'arrowdown', ['dialog-movemenu'], true, true, 'Navigate down in the move menu'],
  [102, 'MoveMenuNavigateUp', 'Keyboard', 'arrowup', 'arrowup', ['dialog-movemenu'], true, true, 'Navigate up in the move menu'],
  [103, 'MoveMenuNavigateDownWithTab', 'Keyboard', 'tab', 'tab', ['dialog-movemenu'], true, true, 'Navigate down in the move menu'],
  [104, 'MoveMenuNavigateUpWithShiftTab', 'Keyboard', 'shift+tab', 'shift+tab', ['dialog-movemenu'], true, true, 'Navigate up in the move menu'],
  [105, 'MoveMenuConfirm', 'Keyboard', 'enter', 'enter', ['dialog-movemenu'], true, true, 'Move or restore items to the selected destination'],
  [106, 'MoveMenuCancel', 'Keyboard', 'escape', 'escape', ['dialog-movemenu'], true, true, 'Cancel move or restore operation'],
  [107, 'SearchDialogNavigateDown', 'Keyboard', 'arrowdown', 'arrowdown', ['dialog-searchmenu'], true, true, 'Navigate down in the search results'],
  [108, 'SearchDialogNavigateUp', 'Keyboard', 'arrowup', 'arrowup', ['dialog-searchmenu'], true, true, 'Navigate up in the search results'],
  [109, 'SearchDialogNavigateDownWithTab', 'Keyboard', 'tab', 'tab', ['dialog-searchmenu'], true, true, 'Navigate down in the search results'],
  [110, 'SearchDialogNavigateUpWithShiftTab', 'Keyboard', 'shift+tab', 'shift+tab', ['dialog-searchmenu'], true, true, 'Navigate up in the search results'],
  [111, 'SearchDialogGoToTask', 'Keyboard', 'enter', 'enter', ['dialog-searchmenu'], true, true, 'Close the search dialog and select the selected task'],
  [112, 'SearchDialogClose', 'Keyboard', 'escape', 'escape', ['dialog-searchmenu'], true, true, 'Close the search dialog'],
  [113, 'TrashMenuNavigateDown', 'Keyboard', 'arrowdown', 'arrowdown', ['dialog-trashmenu'], true, true, 'Navigate down in the trash menu'],
  [114, 'TrashMenuNavigateUp', 'Keyboard', 'arrowup', 'arrowup', ['dialog-trashmenu'], true, true, 'Navigate up in the trash menu'],
  [115, 'TrashMenuNavigateDownWithTab', 'Keyboard', 'tab', 'tab', ['dialog-trashmenu'], true, true, 'Navigate down in the trash menu'],
  [116, 'TrashMenuNavigateUpWithShiftTab', 'Keyboard', 'shift+tab', 'shift+tab', ['dialog-trashmenu'], true, true, 'Navigate up in the trash menu'],
  [117, 'TrashMenuToggleSelection', 'Keyboard', 'space', 'space', ['dialog-trashmenu'], true, true, 'Toggle selection of the highlighted item'],
  [118, 'TrashMenuRestore', 'Keyboard', 'enter', 'enter', ['dialog-trashmenu'], true, true, 'Restore selected items'],
  [119, 'TrashMenuClose', 'Keyboard', 'escape', 'escape', ['dialog-trashmenu'], true, true, 'Close the trash menu'],
  [120, 'TrashMenuEmptyTrash', 'Keyboard', 'ctrl+delete', 'meta+delete', ['dialog-trashmenu'], true, true, 'Empty the trash permanently'],
  [121, 'PrintDialogConfirm', 'Keyboard', 'enter', 'enter', ['dialog-print'], true, true, 'Confirm and start printing'],
  [122, 'PrintDialogClose', 'Keyboard', 'escape', 'escape', ['dialog-print'], true, true, 'Close the print dialog'],
  [123, 'MarkPrintedAsFinished', 'Automatic', null, null, ['dialog-print'], false, false, 'Mark printed tasks as finished after printing'],
  [124, 'StackDialogClose', 'Keyboard', 'escape', 'escape', ['dialog-stack'], true, true, 'Close the stack dialog'],
  [125, 'StackSyncStatus', 'Automatic', null, null, ['dialog-stack'], false, false, 'Synchronize task status from stack SSE update'],
  [126, 'SettingsDialogClose', 'Keyboard', 'escape', 'escape', ['dialog-settings'], true, true, 'Close the settings dialog'],
  [127, 'FilesDialogNavigateDown', 'Keyboard', 'arrowdown', 'arrowdown', ['nofile'], true, true, 'Navigate down in the files dialog'],
  [128, 'FilesDialogNavigateUp', 'Keyboard', 'arrowup', 'arrowup', ['nofile'], true, true, 'Navigate up in the files dialog'],
  [129, 'FilesDialogNavigateDownWithTab', 'Keyboard', 'tab', 'tab', ['nofile'], true, true, 'Navigate down in the files dialog'],
  [130, 'FilesDialogNavigateUpWithShiftTab', 'Keyboard', 'shift+tab', 'shift+tab', ['nofile'], true, true, 'Navigate up in the files dialog'],
  [131, 'FilesDialogSelect', 'Keyboard', 'enter', 'enter', ['nofile'], true, true, 'Execute the selected action or open the selected file'],
  [132, 'OpenTemplateDialogWithMouse', 'Mouse', '', '', ['selection', 'nofile', 'none'], false, true, 'Open template dialog via menu.'],
  [133, 'OpenTemplateDialogWithKeyboard', 'Keyboard', 'ctrl+shift+n', 'meta+shift+n', ['selection', 'nofile', 'none'], true, true, 'Open template dialog.'],
  [134, 'NewFromTemplateWithMouse', 'Mouse', '', '', ['dialog-templatemenu'], false, true, 'Create a new file from a template.'],
  [135, 'NewFromTemplateWithKeyboard', 'Keyboard', 'enter', 'enter', ['dialog-templatemenu'], true, true, 'Create a new file from the selected template.'],
  [136, 'TemplateDialogNavigateDown', 'Keyboard', 'arrowdown', 'arrowdown', ['dialog-templatemenu'], true, true, 'Navigate down in the template dialog'],
  [137, 'TemplateDialogNavigateUp', 'Keyboard', 'arrowup', 'arrowup', ['dialog-templatemenu'], true, true, 'Navigate up in the template dialog'],
  [138, 'TemplateDialogClose', 'Keyboard', 'escape', 'escape', ['dialog-templatemenu'], true, true, 'Close the template dialog'],
];

// id | label | the trigger whose keys are shown (null: none) | icon | listed in
// prettier-ignore
const COMMAND_MENU_ROWS: ReadonlyArray<readonly [string, string, string | null, string, string[]]> = [
  ['select-first', 'Select First Item', 'SelectFirstWithKeyboard', 'angles-up', ['selection']],
  ['select-last', 'Select Last Item', 'SelectLastWithKeyboard', 'angles-down', ['selection']],
  ['select-all', 'Select All', 'SelectAllWithKeyboard', 'list-check', ['selection']],
  ['enter-edit', 'Edit Item', 'EnterEditWithKeyboard', 'pen', ['selection']],
  ['create-item', 'Create New Item', 'CreateItemWithKeyboard', 'plus', ['selection']],
  ['create-child', 'Create Child Item', 'CreateChildWithKeyboard', 'plus-circle', ['selection']],
  ['toggle-status', 'Toggle Status', 'ToggleFinishedWithKeyboard', 'check-circle', ['selection']],
  ['duplicate', 'Duplicate', 'DuplicateSelectionWithKeyboard', 'clone', ['selection']],
  ['delete', 'Delete', 'DeleteWithKeyboard', 'trash', ['selection']],
  ['move-to', 'Move To ...', null, 'arrow-right-arrow-left', ['selection']],
  ['move-up', 'Move Up', 'MoveSelectionUpWithKeyboard', 'arrow-up', ['selection']],
  ['move-down', 'Move Down', 'MoveSelectionDownWithKeyboard', 'arrow-down', ['selection']],
  ['move-first', 'Move to First Position', 'MoveSelectionFirstWithKeyboard', 'angles-up', ['selection']],
  ['move-last', 'Move to Last Position', 'MoveSelectionLastWithKeyboard', 'angles-down', ['selection']],
  ['open-settings', 'Settings', 'OpenSettingsDialogWithKeyboard', 'gear', ['none', 'selection']],
  ['open-trash', 'Open Trash', null, 'trash-undo', ['selection', 'none']],
  ['toggle-help', 'Toggle Help', 'ToggleHelpWithKeyboard', 'question-circle', ['none', 'selection']],
  ['cancel-drag', 'Cancel Drag', 'CancelDragWithEsc', 'xmark', ['drag']],
  ['print-first-column', 'Print First Column', null, 'print', ['selection', 'none']],
  ['print-current-selection', 'Print Current Selection', 'OpenPrintDialogWithKeyboard', 'print', ['selection']],
  ['print-current-column', 'Print Current Column', 'OpenPrintDialogWithKeyboard', 'print', ['selection']],
  ['launch-stack-first-column', 'Launch Stack First Column', null, 'layer-group', ['selection', 'none']],
  ['launch-stack-current-selection', 'Launch Stack Current Selection', 'OpenStackDialogWithKeyboard', 'layer-group', ['selection']],
  ['launch-stack-current-column', 'Launch Stack Current Column', 'OpenStackDialogWithKeyboard', 'layer-group', ['selection']],
  ['new-file', 'New File', 'NewFileWithKeyboard', 'file', ['selection', 'nofile']],
  ['new-from-template', 'New from Template', 'OpenTemplateDialogWithKeyboard', 'file-plus', ['selection', 'nofile', 'none']],
  ['open-file', 'Open File', 'OpenFileWithKeyboard', 'folder-open', ['selection', 'nofile']],
  ['close-file', 'Close File', 'CloseCurrentFileWithKeyboard', 'xmark', ['selection', 'none']],
  ['clear-recent-files', 'Clear Recent Files', null, 'trash-can-list', ['none', 'nofile', 'selection']],
  ['remove-empty-items', 'Remove Empty Items', null, 'broom', ['selection', 'none']],
  ['trash-finished-items', 'Delete Finished Items (All Data)', null, 'check-double', ['selection', 'none']],
  ['trash-finished-items-column', 'Delete Finished Items (Current Column)', null, 'check-double', ['selection']],
  ['sort-finished-items', 'Sort Finished Items (All Data)', null, 'sort', ['selection', 'none']],
  ['sort-finished-items-column', 'Sort Finished Items (Current Column)', null, 'sort', ['selection']],
  ['toggle-column-headers', 'Toggle Column Headers', null, 'table-columns', ['selection', 'none']],
  ['toggle-connectors', 'Toggle Connectors', null, 'link-slash', ['selection', 'none']],
  ['toggle-footer', 'Toggle Footer', null, 'window-minimize', ['selection', 'none']],
  ['check-for-updates', 'Check for Updates', null, 'download', ['none', 'edition', 'selection']],
  ['help-support', 'Help & Support', null, 'life-ring', ['selection', 'none']],
];

// label | icon | the trigger whose keys are shown | submenu
// prettier-ignore
const CONTEXT_MENU_ITEM_ROWS: ReadonlyArray<readonly [string, string, string, string | null] | 'separator'> = [
  ['Edit', 'pen-to-square', 'EnterEditWithMouse', null],
  'separator',
  ['Create Below', 'diagram-next', 'EnterEditWithKeyboard', 'Create'],
  ['Create Child', 'diagram-subtask', 'CreateChildWithKeyboard', 'Create'],
  'separator',
  ['Copy', 'clipboard', 'CopyWithKeyboard', null],
  ['Cut', 'cut', 'CutWithKeyboard', null],
  ['Paste', 'paste', 'PasteWithKeyboard', null],
  'separator',
  ['Duplicate', 'copy', 'DuplicateSelectionWithKeyboard', null],
  'separator',
  ['Move to Top', 'arrow-up-to-line', 'MoveSelectionFirstWithKeyboard', 'Move'],
  ['Move Up', 'arrow-up', 'MoveSelectionUpWithKeyboard', 'Move'],
  ['Move Down', 'arrow-down', 'MoveSelectionDownWithKeyboard', 'Move'],
  ['Move to Bottom', 'arrow-down-to-line', 'MoveSelectionLastWithKeyboard', 'Move'],
  'separator',
  ['Print', 'print', 'OpenPrintDialogWithKeyboard', null],
  ['Stack', 'layer-group', 'OpenStackDialogWithKeyboard', null],
  'separator',
  ['Delete', 'trash', 'DeleteWithKeyboard', null],
];

// label | icon | the trigger whose keys are shown | submenu
// prettier-ignore
const CONTEXT_MENU_COLUMN_ROWS: ReadonlyArray<readonly [string, string, string, string | null] | 'separator'> = [
  ['Create New Item', 'plus', 'CreateItemWithMenu', null],
  'separator',
  ['Print', 'print', 'OpenPrintDialogWithKeyboard', null],
  'separator',
  ['Paste', 'paste', 'PasteWithKeyboard', null],
];

// shown in | label | icon
// prettier-ignore
const FLOATING_MENU_ROWS: ReadonlyArray<readonly [string, string, string] | 'divider'> = [
  ['selection', 'Edit', 'pen-to-square'],
  ['edition', 'Exit Edit Mode', 'check'],
  'divider',
  ['both', 'Create Below', 'diagram-next'],
  ['both', 'Create Child', 'diagram-subtask'],
  'divider',
  ['both', 'Delete', 'trash'],
];

/** A trigger as a row of the data above. */
function asRow(trigger: Trigger, at: number) {
  const keyboard = trigger.type === 'Keyboard';
  const mouse = trigger.type === 'Mouse';
  return [
    at,
    trigger.name,
    trigger.type,
    keyboard ? trigger.winKeys : mouse ? trigger.winModifier : null,
    keyboard ? trigger.macKeys : mouse ? trigger.macModifier : null,
    trigger.context,
    trigger.showInContextualHelp,
    trigger.showInDocumentation,
    trigger.description,
  ];
}

describe('the derived tables equal the written rows', () => {
  test('the trigger table: 138 rows in their order', () => {
    expect(Object.values(Triggers).map((trigger, index) => asRow(trigger, index + 1))).toEqual(TRIGGER_ROWS);
    for (const [name, trigger] of Object.entries(Triggers)) expect(trigger.name).toBe(name);
  });

  test.each([false, true])('the command menu (macOS: %s)', (mac) => {
    const keysOf = (name: string | null) => {
      if (name === null) return '';
      const trigger = Triggers[name as keyof typeof Triggers];
      return (mac ? trigger.macKeys : trigger.winKeys) ?? '';
    };
    const derived = commands.commandMenu(mac).map((entry) => [entry.id, entry.label, entry.keys, entry.icon, entry.contexts]);
    expect(derived).toEqual(COMMAND_MENU_ROWS.map(([id, label, shows, icon, listed]) => [id, label, keysOf(shows), icon, listed]));
  });

  test.each([
    ['context-item', CONTEXT_MENU_ITEM_ROWS],
    ['context-column', CONTEXT_MENU_COLUMN_ROWS],
  ] as const)('the %s menu', (menu, rows) => {
    const derived: Array<unknown> = [];
    let group: number | undefined;
    for (const { placement } of commands.contextMenu(menu)) {
      if (group !== undefined && placement.group !== group) derived.push('separator');
      group = placement.group;
      derived.push([placement.label, placement.icon, placement.shows.name, placement.submenu ?? null]);
    }
    expect(derived).toEqual(rows);
  });

  test('the floating menu', () => {
    const derived: Array<unknown> = [];
    let group: number | undefined;
    for (const { placement } of commands.floatingMenu()) {
      if (group !== undefined && placement.group !== group) derived.push('divider');
      group = placement.group;
      const shown = placement.when.length === 2 ? 'both' : placement.when[0];
      derived.push([shown, placement.label, placement.icon]);
    }
    expect(derived).toEqual(FLOATING_MENU_ROWS);
  });
});

describe('the context gate', () => {
  test('every key binding runs in exactly the contexts of its row, in none of the others', () => {
    for (const binding of commands.bindings) {
      const accepted: string[] = [];
      for (const context of UI_CONTEXTS) {
        const executeCommand = vi.fn();
        const openModal = vi.fn();
        const store = { ui: { context, openModal }, commands: { executeCommand } } as unknown as RootStore;
        pressBinding(store, binding, {});
        if (executeCommand.mock.calls.length + openModal.mock.calls.length > 0) accepted.push(context);
      }
      expect(accepted.sort(), binding.trigger.name).toEqual([...binding.trigger.context].sort());
    }
  });

  test('a command that tests no context of its own is made by bound key rows only, which gate it', () => {
    const keyOnly = commands.entries.filter((entry) => {
      const row = entry.keys?.[0];
      return entry.create !== undefined && row !== undefined && entry.create(row.trigger) instanceof KeyOnlyCommand;
    });
    expect(keyOnly.map((entry) => entry.id).sort()).toEqual([
      'extend-selection-down',
      'extend-selection-up',
      'navigate-down',
      'navigate-left',
      'navigate-left-from-edit',
      'navigate-right',
      'navigate-right-from-edit',
      'navigate-up',
      'open-command-menu',
      'open-search-dialog',
    ]);
    for (const entry of keyOnly) {
      expect(entry.menus ?? [], entry.id).toEqual([]);
      expect(entry.keys!.every((row) => row.bind !== undefined), entry.id).toBe(true);
    }
  });
});

describe('the registry refuses mistakes in the entries', () => {
  const [first] = commands.entries;
  test.each<[string, CommandEntry[], RegExp]>([
    ['two entries of one id', [first, first], /Two command entries are named/],
    ['a gap in the table', [{ id: 'x', perform: () => undefined, keys: [{ at: 500, trigger: Triggers.UndoWithKeyboard }] }], /has no row/],
    ['an entry that does nothing', [{ id: 'x' }], /neither makes a command nor performs/],
  ])('%s', (_what, entries, message) => {
    expect(() => new CommandRegistry([], entries)).toThrow(message);
  });
});
