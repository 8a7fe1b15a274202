// The window-wide mouse handling of the column view: a press selects and
// arms a drag, moving far enough starts the drag and tracks the drop target,
// a release drops (or copies) and a second release on the same item starts
// editing it. The main layout installs these hooks for its lifetime.

import { reaction, runInAction } from 'mobx';
import { useCallback, useEffect, useRef } from 'react';
import type { Command } from '../../document/command';
import { useStore } from '../../document/store-context';
import type { Trigger } from '../../document/trigger';
import { Triggers } from '../../document/triggers';
import type { RootStore } from '../../document/root-store';
import { getPlatformModifier, isHotkeyPressed, useEventListener } from '../hotkeys';
import { EnterEditCommand, ExitEditCommand } from '../../document/commands/editing/editing-commands';
import {
  AddToSelectionCommand,
  CancelDragCommand,
  ChangeEditCaretCommand,
  ExtendSelectionCommand,
  SelectCommand,
} from '../../document/commands/selection/selection-commands';
import { closestDataId, closestMarked } from './dom';
import { DragDuplicateCommand, DragMoveCommand } from './drag-commands';
import { findDropTarget } from './drop-target';
import { useThrottle } from './throttle';

/** Pointer travel (straight line, strictly more than) that turns an armed drag into a drag. */
export const DRAG_THRESHOLD_PX = 10;
export const MOUSE_MOVE_THROTTLE_MS = 16;
/** Two releases on one item closer than this start editing it. */
export const DOUBLE_CLICK_MS = 300;
export const COPY_MODIFIER_POLL_MS = 50;

/** Whether the platform modifier of a mouse trigger is held (a trigger without one never is). */
export function isModifierHeld(trigger: Trigger): boolean {
  const modifier = getPlatformModifier(trigger);
  return typeof modifier === 'string' && modifier !== '' && isHotkeyPressed(modifier);
}

function run(store: RootStore, command: Command): void {
  store.commands.executeCommand(command);
}

/** Left press: closes the context menu, selects, arms a drag, or ends editing. */
export function useMouseDownHandler(): void {
  const store = useStore();
  useEventListener('mousedown', (event: MouseEvent) => {
    if (event.button !== 0) return;
    const ui = store.ui;
    const target = event.target;

    runInAction(() => {
      if (ui.contextMenu.isOpen && !closestMarked(target, '.context-menu')) ui.closeContextMenu();
    });
    // The check box handles its own click.
    if (closestMarked(target, '.item-checkbox')) return;

    const itemElement = closestMarked(target, '.item');
    const itemId = itemElement?.getAttribute('data-id');
    if (!itemElement || !itemId) {
      if (!closestMarked(target, '[data-floating-menu="true"]')) {
        run(store, new ExitEditCommand(Triggers.ExitEditWithMouse));
      }
      return;
    }

    runInAction(() => {
      if (ui.context === 'edition') return;
      const box = itemElement.getBoundingClientRect();
      ui.setDragging({
        status: 'start',
        isCopy: false,
        itemId,
        mouseDownX: event.clientX,
        mouseDownY: event.clientY,
        cloneOffsetX: event.clientX - box.left,
        cloneOffsetY: event.clientY - box.top,
        cloneWidth: box.width,
        cloneHeight: box.height,
        selection: ui.selection.slice(),
      });
    });

    if (isModifierHeld(Triggers.ExtendSelectionWithMouse)) {
      run(store, new ExtendSelectionCommand(Triggers.ExtendSelectionWithMouse, { itemId }));
    } else if (isModifierHeld(Triggers.AddToSelectionWithMouse)) {
      run(store, new AddToSelectionCommand(Triggers.AddToSelectionWithMouse, { itemId }));
    } else {
      runInAction(() => {
        if (ui.context !== 'edition') {
          run(store, new SelectCommand(Triggers.SelectWithLeftClick, { itemId }));
          return;
        }
        if (!closestMarked(target, '.editor')) return;
        // The browser places the caret: no later window listener may cancel this press.
        event.stopImmediatePropagation();
        if (ui.editingItemId === itemId) return;
        run(store, new ChangeEditCaretCommand(Triggers.ChangeEditCaretWithMouse, { itemId }));
      });
    }
  });
}

/** Pointer moves, at most once per 16 ms: position, drag start, hovered column and drop target. */
export function useMouseMoveHandler(): void {
  const store = useStore();
  const handle = useCallback(
    (event: MouseEvent) => {
      const ui = store.ui;
      ui.setMousePosition({ clientX: event.clientX, clientY: event.clientY, pageX: event.pageX, pageY: event.pageY });

      runInAction(() => {
        const armed = ui.dragging;
        if (ui.context !== 'selection' || armed === null) return;
        // Only a move with the left button held drags. The web view also sends
        // moves with no button when the page changes under a pointer resting
        // elsewhere, and a release outside the window can go unseen.
        if ((event.buttons & 1) === 0) return;
        const dx = event.clientX - armed.mouseDownX;
        const dy = event.clientY - armed.mouseDownY;
        if (dx * dx + dy * dy <= DRAG_THRESHOLD_PX * DRAG_THRESHOLD_PX) return;
        ui.setDragging({ ...armed, status: 'drag' });
        // A press on one item of a selection narrowed it to that item; the drag takes the whole selection again.
        if (ui.selection.length > 0 && armed.selection.includes(ui.selection[0])) ui.selectedItem(armed.selection);
      });

      const target = event.target;
      ui.setHoveredColumnId(closestDataId(target, '.column'));
      const drop = runInAction(() => findDropTarget(store, target, event.clientY));
      ui.setHoveredItemId(drop?.itemId ?? null, drop?.kind ?? null);
    },
    [store],
  );
  const throttled = useThrottle(handle, MOUSE_MOVE_THROTTLE_MS);
  useEventListener('mousemove', throttled);
}

/** Any release: drop or copy, end the drag, and start editing on a second release on the same item. */
export function useMouseUpHandler(): void {
  const store = useStore();
  const lastRelease = useRef({ itemId: '', timestamp: 0 });
  useEventListener('mouseup', (event: MouseEvent) => {
    const ui = store.ui;
    runInAction(() => {
      if (ui.dragging?.status === 'drag' && ui.isValidDrop()) {
        const drop = isModifierHeld(Triggers.DuplicateSelectionWithDrag)
          ? new DragDuplicateCommand(Triggers.DuplicateSelectionWithDrag)
          : new DragMoveCommand(Triggers.MoveSelectionWithDrag);
        try {
          run(store, drop);
        } catch (error) {
          // Nothing moved; the drag still ends below.
          console.error('Error during command execution:', error);
        }
      }
      run(store, new CancelDragCommand(Triggers.CancelDragWithMouseUp));
    });

    const itemId = closestDataId(event.target, '.item');
    if (itemId === null) return;
    const now = Date.now();
    const last = lastRelease.current;
    if (itemId === last.itemId && now - last.timestamp < DOUBLE_CLICK_MS) {
      lastRelease.current = { itemId: '', timestamp: 0 };
      run(store, new EnterEditCommand(Triggers.EnterEditWithMouse, { trigger: 'DOUBLE_CLICK', itemId }));
    } else {
      lastRelease.current = { itemId, timestamp: now };
    }
  });
}

/** While a drag runs, refreshes every 50 ms whether it would copy (the mark on the dragged clone). */
export function useDragCopyModifier(): void {
  const store = useStore();
  useEffect(() => {
    let timer: ReturnType<typeof setInterval> | null = null;
    const stop = () => {
      if (timer !== null) clearInterval(timer);
      timer = null;
    };
    const dispose = reaction(
      () => store.ui.dragging?.status === 'drag',
      (dragging) => {
        stop();
        if (!dragging) return;
        timer = setInterval(() => {
          runInAction(() => {
            const isCopy = isModifierHeld(Triggers.DuplicateSelectionWithDrag);
            const current = store.ui.dragging;
            if (current !== null && current.isCopy !== isCopy) store.ui.setDragging({ ...current, isCopy });
          });
        }, COPY_MODIFIER_POLL_MS);
      },
      { fireImmediately: true },
    );
    return () => {
      dispose();
      stop();
    };
  }, [store]);
}
