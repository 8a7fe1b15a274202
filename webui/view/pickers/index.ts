// The tree picker, its nodes and the keyboard-driven list that the picking
// dialogs of the features are built on.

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
