// The one screen of the application: the columns of the open document, or
// the files dialog when none is open, with every dialog and menu mounted
// beside them. It installs the window-wide input handling, follows its own
// size for the column layout, opens the documents the host hands over,
// corrects the page zoom, and switches the window to a compact strip while a
// local stack runs.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useStore } from '../document/store-context';
import { native } from '../host/commands';
import { isInHost } from '../host/host';
import { CommandMenu, ContextMenu, FilesDialog } from '../view/menus';
import { useDragCopyModifier, useMouseDownHandler, useMouseMoveHandler, useMouseUpHandler } from '../view/mouse';
import { applyDpiZoom } from './dpi-zoom';
import { useAppVersion, useContainerSize, useContextMenuHandler, useStartupFile } from './hooks';
import { useKeyboardBindings } from '../view/bindings';
import { slotHooks, slots, type CheckForUpdates } from './slots';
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

export const MainLayout = observer(function MainLayout() {
  const store = useStore();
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

  if (closing) return <div className="main-layout__blank" />;
  if (isRunning && isCompactMode) {
    const StackRunner = slots.stackRunner;
    return <StackRunner onClose={() => void closeRunner()} />;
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
      {store.file.currentFile !== null ? <Columns /> : <FilesDialog />}
      <ContextMenu />
      <PrintDialog />
      <StackDialog />
      <SettingsDialog />
      <CommandMenu />
      <MovePicker />
      <SearchDialog />
      <TrashDialog />
      <TemplateMenu />
      <UpdateNotifier />
      <HelpPopup />
      <FileGuard />
    </main>
  );
});
