// The tree picker and the two dialogs built on it: the move and restore
// picker and the search dialog.

export { MoveMenu, MoveMenu as MovePicker, itemLabel, moveDescription } from './MoveMenu';
export type { MoveMode } from './MoveMenu';
export { SearchDialog } from './SearchDialog';
export { MoveToItemCommand, RestoreItemsCommand } from '../document/commands/moving/move-commands';
export type { MoveToItemParams, RestoreItemsParams } from '../document/commands/moving/move-commands';
export { TreePicker, TreePickerRow, TreeCheckbox, TreeConnectors } from './TreePicker';
export type { TreePickerProps, TreeCheckboxProps } from './TreePicker';
export {
  MAX_FILTER_MATCHES,
  MAX_SEARCH_MATCHES,
  MAX_SEARCH_NODES,
  MAX_TREE_NODES,
  TREE_BASE_INSET,
  TREE_ICON_SIZE,
  TREE_LEVEL_WIDTH,
  buildSearchNodes,
  buildTreeNodes,
  filterSearchNodes,
  filterTreeNodes,
  highlightForQuery,
} from './tree-nodes';
export type { TreeNode } from './tree-nodes';
export { ListScrollArea, navigationAction, stepHighlight, useQueryList, useScrollIntoView } from './query-list';
