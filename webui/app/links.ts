// The commands and hooks of other parts of the interface that the shell's
// handlers, menus and layout run. Every one of them is taken from here, so
// this is the one place that names where each comes from.

// The document's commands.
export {
  AddToSelectionCommand,
  CancelDragCommand,
  ChangeEditCaretCommand,
  ExtendSelectionCommand,
  SelectAllCommand,
  SelectCommand,
  SelectFirstCommand,
  SelectLastCommand,
} from '../document/commands/selection/selection-commands';
export {
  CreateChildCommand,
  CreateItemCommand,
  EnterEditCommand,
  ExitEditCommand,
  ToggleFinishedCommand,
} from '../document/commands/editing/editing-commands';
export { DuplicateSelectionCommand } from '../document/commands/editing/duplicate';
export { CopyCommand, CutCommand, PasteCommand } from '../document/commands/clipboard/clipboard-commands';
export {
  DeleteCommand,
  RemoveEmptyItemsCommand,
  TrashFinishedItemsCommand,
  TrashFinishedItemsInColumnCommand,
} from '../document/commands/deleting/delete-commands';
export {
  MoveSelectionDownCommand,
  MoveSelectionFirstCommand,
  MoveSelectionLastCommand,
  MoveSelectionUpCommand,
} from '../document/commands/moving/move-commands';
export { SortFinishedItemsCommand, SortFinishedItemsInColumnCommand } from '../document/commands/sorting/sort-commands';

// The stack dialog's opener and its key.
export { OpenStackDialogCommand } from '../stack/dialog/open-stack-dialog-command';
export { OpenStackDialogWithKeyboard } from '../stack/dialog/entries';

export {
  ToggleColumnHeadersCommand,
  ToggleConnectorsCommand,
  ToggleFooterCommand,
  ToggleHelpCommand,
} from '../document/commands/view/view-commands';

// The print dialog's opener and its key, and the manual update check.
export { OpenPrintDialogCommand } from '../printing/dialog/print-commands';
export { OpenPrintDialogWithKeyboard } from '../printing/dialog/entries';
export { CheckForUpdatesCommand } from '../updates/check-command';

// The keyboard bindings and the whole trigger table.
export { useKeyboardBindings } from '../view/bindings';
export { Triggers } from './commands';
