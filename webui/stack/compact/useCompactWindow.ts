// Turns the application window into the compact strip of a local run and
// back: it remembers the window's size, position and flags, makes the window
// small, frameless, fixed and always on top, places it where the user last
// left such a strip (or centred near the top of its monitor), stores every
// move, and on exit restores what it changed.

import { runInAction } from 'mobx';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useStore } from '../../document/store-context';
import { appWindow } from '../../host/commands';
import type { Unlisten } from '../../host/host';
import { stackOf } from '../store/stack-store';

export const COMPACT_WINDOW_SIZE = Object.freeze({ width: 400, height: 50 });

/** Logical pixels 40 below the monitor's top edge. */
const TOP_MARGIN = 40;

export interface SavedWindowState {
  width: number;
  height: number;
  x: number;
  y: number;
  decorations: boolean;
  resizable: boolean;
  closable: boolean;
  minimizable: boolean;
  maximizable: boolean;
}

export interface CompactWindow {
  isCompactMode: boolean;
  /**
   * Resolves once the strip is on. When entering fails it logs, puts the
   * window back and stops the local run. Never rejects.
   */
  enterCompactMode: () => Promise<void>;
  /** Resolves once the window is back, or after a logged failure. Never rejects. */
  exitCompactMode: () => Promise<void>;
}

/** The integer nearest to v, halves going upward. */
export const nearest = (v: number) => Math.floor(v + 0.5);

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export interface CompactWindowOptions {
  /** After a failed entry: restore the window and stop the local run (default true). */
  leaveRunOnFailure?: boolean;
}

export function useCompactWindow(
  size: { width: number; height: number } = COMPACT_WINDOW_SIZE,
  { leaveRunOnFailure = true }: CompactWindowOptions = {},
): CompactWindow {
  const store = useStore();
  const [isCompactMode, setIsCompactMode] = useState(false);
  const saved = useRef<SavedWindowState | null>(null);
  const removeMoved = useRef<Unlisten | null>(null);
  const mounted = useRef(true);
  const compactMode = useRef(false);
  const { width: compactWidth, height: compactHeight } = size;

  const setMode = (on: boolean) => {
    compactMode.current = on;
    setIsCompactMode(on);
  };

  const dropMoveHandler = () => {
    const remove = removeMoved.current;
    removeMoved.current = null;
    try {
      remove?.();
    } catch {
      // The listener is gone already.
    }
  };

  useEffect(() => {
    mounted.current = true;
    return () => {
      // The owner goes away: stop storing moves; the window is not restored.
      mounted.current = false;
      dropMoveHandler();
    };
  }, []);

  // A run left behind the normal view would have every command refused
  // (the context stays "local-stack"): put the window back and end the run.
  const exitRef = useRef<() => Promise<void>>(async () => undefined);
  const abandonRun = async () => {
    await exitRef.current();
    runInAction(() => stackOf(store).stopLocalStack());
  };

  const onMoved = useCallback(async () => {
    try {
      const [position, scale] = await Promise.all([appWindow.outerPosition(), appWindow.scaleFactor()]);
      runInAction(() =>
        store.configuration.set('compactWindowPosition', { x: nearest(position.x / scale), y: nearest(position.y / scale) }),
      );
    } catch {
      // A move that cannot be read is not stored.
    }
  }, [store]);

  const enterCompactMode = useCallback(async (): Promise<void> => {
    try {
      const [inner, outer, scale, decorations, resizable, closable, minimizable, maximizable] = await Promise.all([
        appWindow.innerSize(),
        appWindow.outerPosition(),
        appWindow.scaleFactor(),
        appWindow.isDecorated(),
        appWindow.isResizable(),
        appWindow.isClosable(),
        appWindow.isMinimizable(),
        appWindow.isMaximizable(),
      ]);
      saved.current = {
        width: nearest(inner.width / scale),
        height: nearest(inner.height / scale),
        x: nearest(outer.x / scale),
        y: nearest(outer.y / scale),
        decorations,
        resizable,
        closable,
        minimizable,
        maximizable,
      };
      await appWindow.setAlwaysOnTop(true);
      await appWindow.setDecorations(false);
      await appWindow.setResizable(false);
      await appWindow.setSize(compactWidth, compactHeight);
      const stored = runInAction(() => store.configuration.get('compactWindowPosition'));
      if (stored && typeof stored.x === 'number' && typeof stored.y === 'number') {
        await appWindow.setPosition(stored.x, stored.y);
      } else {
        try {
          const monitor = await appWindow.currentMonitor();
          if (monitor) {
            const s = monitor.scaleFactor;
            await appWindow.setPosition(
              nearest(monitor.position.x / s + (monitor.size.width / s - compactWidth) / 2),
              nearest(monitor.position.y / s + TOP_MARGIN),
            );
          }
        } catch {
          // The strip stays where the window is.
        }
      }
      dropMoveHandler();
      const remove = await appWindow.onMoved(() => void onMoved());
      if (!mounted.current) {
        remove();
      } else {
        removeMoved.current = remove;
      }
      setMode(true);
    } catch (error) {
      console.error('Failed to enter compact mode:', error);
      if (leaveRunOnFailure) await abandonRun();
    }
  }, [store, compactWidth, compactHeight, onMoved, leaveRunOnFailure]);

  const exitCompactMode = useCallback(async (): Promise<void> => {
    dropMoveHandler();
    const previous = saved.current;
    console.log('[exitCompactMode] Starting, previousState:', previous);
    try {
      if (!previous) {
        console.log('[exitCompactMode] No previous state - using defaults');
        await appWindow.setAlwaysOnTop(false);
        await appWindow.setDecorations(true);
        await appWindow.setResizable(true);
        setMode(false);
        return;
      }
      console.log('[exitCompactMode] Setting alwaysOnTop to false');
      await appWindow.setAlwaysOnTop(false);
      console.log('[exitCompactMode] Restoring closable/minimizable/maximizable');
      await appWindow.setClosable(previous.closable);
      await appWindow.setMinimizable(previous.minimizable);
      await appWindow.setMaximizable(previous.maximizable);
      console.log('[exitCompactMode] Setting position:', previous.x, previous.y);
      await appWindow.setPosition(previous.x, previous.y);
      if (previous.decorations) {
        console.log('[exitCompactMode] Setting title bar style to visible');
        try {
          await appWindow.setTitleBarStyle('visible');
        } catch (error) {
          console.log('[exitCompactMode] setTitleBarStyle failed:', error);
        }
      }
      console.log('[exitCompactMode] Setting resizable:', previous.resizable);
      await appWindow.setResizable(previous.resizable);
      console.log('[exitCompactMode] Setting size:', previous.width, previous.height);
      await appWindow.setSize(previous.width, previous.height);
      if (previous.decorations) {
        console.log('[exitCompactMode] Waiting 120ms before setDecorations');
        await wait(120);
        console.log('[exitCompactMode] Setting decorations to true');
        await appWindow.setDecorations(true);
        await wait(100);
        await appWindow.setSize(previous.width + 1, previous.height);
        await wait(20);
        await appWindow.setSize(previous.width, previous.height);
      }
      console.log('[exitCompactMode] Setting focus');
      await appWindow.setFocus();
      saved.current = null;
      console.log('[exitCompactMode] Complete, setting isCompactMode to false');
      setMode(false);
    } catch (error) {
      console.error('Failed to exit compact mode:', error);
    }
  }, []);

  exitRef.current = exitCompactMode;

  return { isCompactMode, enterCompactMode, exitCompactMode };
}
