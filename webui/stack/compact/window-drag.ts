// Window dragging for the compact strip. The web view has no drag regions of
// its own, so a primary press inside an element marked as a drag area (and
// not on a button, input, select or link) asks the shell to move the window.

import type { MouseEvent as ReactMouseEvent } from 'react';
import { appWindow } from '../../host/commands';

export const DRAG_AREA_ATTRIBUTE = 'data-window-drag-area';

/** Spread on an element to mark it as a drag area. */
export const dragArea = { [DRAG_AREA_ATTRIBUTE]: '' } as const;

const EXEMPT = 'button, input, select, textarea, a, [role="button"], [role="switch"]';

export function startsWindowDrag(event: Pick<MouseEvent, 'button' | 'target'>): boolean {
  if (event.button !== 0) return false;
  const target = event.target;
  if (!(target instanceof Element)) return false;
  if (target.closest(EXEMPT)) return false;
  return target.closest(`[${DRAG_AREA_ATTRIBUTE}]`) !== null;
}

/** The mouse-down handler of the strip's root. */
export function onWindowDragPress(event: ReactMouseEvent<HTMLElement>): void {
  if (!startsWindowDrag(event.nativeEvent)) return;
  event.preventDefault();
  try {
    appWindow.startDragging().catch((error: unknown) => console.error('Failed to start dragging:', error));
  } catch (error) {
    console.error('Failed to start dragging:', error);
  }
}
