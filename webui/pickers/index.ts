// The two dialogs built on the view's tree picker: the move and restore
// picker and the search dialog.

export { MoveMenu, MoveMenu as MovePicker, itemLabel, moveDescription } from './MoveMenu';
export type { MoveMode } from './MoveMenu';
export { SearchDialog } from './SearchDialog';
export { MoveToItemCommand, RestoreItemsCommand } from '../document/commands/moving/move-commands';
export type { MoveToItemParams, RestoreItemsParams } from '../document/commands/moving/move-commands';
