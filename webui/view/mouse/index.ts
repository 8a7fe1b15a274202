export {
  COPY_MODIFIER_POLL_MS,
  DOUBLE_CLICK_MS,
  DRAG_THRESHOLD_PX,
  MOUSE_MOVE_THROTTLE_MS,
  isModifierHeld,
  useDragCopyModifier,
  useMouseDownHandler,
  useMouseMoveHandler,
  useMouseUpHandler,
} from './handlers';
export { DragDuplicateCommand, DragMoveCommand, dropPlacement } from './drag-commands';
export type { DropPlacement } from './drag-commands';
export { COLUMN_HEAD_SPLIT_PX, columnEdgeTarget, dropKindInRow, findDropTarget } from './drop-target';
export type { DropTarget } from './drop-target';
export { closestDataId, closestMarked, eventElement } from './dom';
export { isPointerMove } from './pointer-moves';
export { useThrottle } from './throttle';
