// The trash dialog and the command that empties the trash.

export { TrashDialog } from './TrashDialog';
export { EmptyTrashCommand, collectDescendants } from './empty-trash';
export { buildTrashNodes, choiceSets, descendantsOf, toggleChoice } from './trash-nodes';
