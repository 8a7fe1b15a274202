// The one screen of the application: the columns of the open document, or
// the files dialog when none is open, with every dialog and menu mounted
// beside them. It installs the window-wide input handling, follows its own
// size for the column layout, opens the documents the host hands over,
// corrects the page zoom, and switches the window to a compact strip while a
// local stack runs. What the first screen does not show (the columns, the
// dialogs, the file guard) is mounted once that screen has been painted,
// each view's code loading apart.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { Suspense, useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useStore } from '../document/store-context';
import { native } from '../host/commands';
import { isInHost } from '../host/host';
import { CommandMenu, ContextMenu, FilesDialog } from '../view/menus';
import { useDragCopyModifier, useMouseDownHandler, useMouseMoveHandler, useMouseUpHandler } from '../view/mouse';
import { applyDpiZoom } from './dpi-zoom';
import { useAppVersion, useContainerSize, useContextMenuHandler, useStartupFile } from './hooks';
import { useKeyboardBindings } from '../view/bindings';
import { laterViews, slotHooks, slots, type CheckForUpdates } from './slots';
import { stackOf } from '../stack/store/stack-store';
import './app.css';

declare global {
  interface Window {
    /** The manual update check, present while the main layout is mounted. */
    __checkForUpdates?: CheckForUpdates;
  }
}

/** The compact window of a running local stack, in logical pixels. */
export const COMPACT_WINDOW_SIZE = { width: 400, height: 50 } as const;

/** Makes the window visible and gives it the focus; the answer is not awaited. */
export function showWindow(): void {
  if (!isInHost()) return;
  native.showWindow().catch((error: unknown) => console.error('show_window failed:', error));
}

/**
 * False until the first frame in which the layout shows has been drawn
 * (its layout and painting done, what remains is the engine's to put on
 * screen); then true for good. Where the page draws no frames (a hidden or
 * headless page), after a short time instead.
 */
export function useFirstScreenPainted(): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => {
    if (painted) return;
    let frame: number | undefined;
    let drawn: ReturnType<typeof setTimeout> | undefined;
    const timer = setTimeout(() => setPainted(true), FIRST_SCREEN_WAIT_MS);
    if (typeof requestAnimationFrame === 'function') {
      // The callback runs as the frame starts; a task queued from it runs once the frame is drawn.
      frame = requestAnimationFrame(() => {
        drawn = setTimeout(() => setPainted(true), 0);
      });
    }
    return () => {
      clearTimeout(timer);
      clearTimeout(drawn);
      if (frame !== undefined) cancelAnimationFrame(frame);
    };
  }, [painted]);
  return painted;
}

/** How long the layout waits for its first frame before it mounts the rest anyway. */
export const FIRST_SCREEN_WAIT_MS = 500;

/** Shows nothing while the view's code loads. */
function WhileLoading({ children }: { children: ReactNode }) {
  return <Suspense fallback={null}>{children}</Suspense>;
}

export const MainLayout = observer(function MainLayout() {
  const store = useStore();
  const painted = useFirstScreenPainted();
  const containerRef = useRef<HTMLElement>(null);
  const { checkForUpdates } = slotHooks.useUpdater();
  const { isCompactMode, enterCompactMode, exitCompactMode } = slotHooks.useCompactWindow(COMPACT_WINDOW_SIZE);
  const [closing, setClosing] = useState(false);
  const isRunning = stackOf(store).localStack.isRunning;

  useEffect(() => {
    if (isRunning && !isCompactMode) void enterCompactMode();
  }, [isRunning, isCompactMode, enterCompactMode]);

  const closeRunner = useCallback(async () => {
    setClosing(true);
    try {
      await exitCompactMode();
    } finally {
      runInAction(() => stackOf(store).stopLocalStack());
      setClosing(false);
    }
  }, [exitCompactMode, store]);

  useEffect(() => {
    showWindow();
    void applyDpiZoom();
    window.addEventListener('resize', applyDpiZoom);
    window.__checkForUpdates = checkForUpdates;
    return () => {
      window.removeEventListener('resize', applyDpiZoom);
      delete window.__checkForUpdates;
    };
  }, [checkForUpdates]);

  // The order in which these add their window listeners, and so the order in which those run.
  useMouseMoveHandler();
  useMouseDownHandler();
  useMouseUpHandler();
  useKeyboardBindings();
  useDragCopyModifier();
  useContextMenuHandler();
  useContainerSize(containerRef);
  useStartupFile();
  const version = useAppVersion();

  // The columns' code is asked for once the first screen is painted, before a document opens.
  useEffect(() => {
    if (painted) laterViews.columns.load().catch((error: unknown) => console.error('loading the columns failed:', error));
  }, [painted]);

  if (closing) return <div className="main-layout__blank" />;
  if (isRunning && isCompactMode) {
    const StackRunner = slots.stackRunner;
    return (
      <WhileLoading>
        <StackRunner onClose={() => void closeRunner()} />
      </WhileLoading>
    );
  }

  const {
    columns: Columns,
    printDialog: PrintDialog,
    stackDialog: StackDialog,
    settingsDialog: SettingsDialog,
    movePicker: MovePicker,
    searchDialog: SearchDialog,
    trashDialog: TrashDialog,
    templateMenu: TemplateMenu,
    updateNotifier: UpdateNotifier,
    helpPopup: HelpPopup,
    fileGuard: FileGuard,
  } = slots;
  const dragging = store.ui.dragging?.status === 'drag';
  return (
    <main ref={containerRef} className={dragging ? 'app main-layout cursor-grabbing' : 'app main-layout'} data-version={version}>
      {store.file.currentFile !== null ? (
        <WhileLoading>
          <Columns />
        </WhileLoading>
      ) : (
        <FilesDialog />
      )}
      <ContextMenu />
      {painted && (
        <WhileLoading>
          <PrintDialog />
          <StackDialog />
          <SettingsDialog />
        </WhileLoading>
      )}
      <CommandMenu />
      {painted && (
        <WhileLoading>
          <MovePicker />
          <SearchDialog />
          <TrashDialog />
          <TemplateMenu />
        </WhileLoading>
      )}
      <UpdateNotifier />
      <HelpPopup />
      {painted && (
        <WhileLoading>
          <FileGuard />
        </WhileLoading>
      )}
    </main>
  );
});
