export { deleteFromMenu } from '../../document/commands/deleting/entries';
export { FloatingActionMenu, floatingMenuCenter } from './FloatingActionMenu';
export type { MenuPlacement } from './FloatingActionMenu';
