export { FloatingActionMenu, deleteFromMenu, floatingMenuCenter } from './FloatingActionMenu';
export type { MenuPlacement } from './FloatingActionMenu';
