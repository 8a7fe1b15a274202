// The views, dialogs and hooks that the main layout mounts but that other
// parts of the interface provide. The layout takes each of them from this one
// table.

import { createElement, use, type ComponentType, type FunctionComponent } from 'react';
import { HelpPopup } from '../help/HelpPopup';
import { useCompactWindow } from '../stack/compact/useCompactWindow';
import { UpdateNotifier } from '../updates/UpdateNotifier';
import { useUpdater } from '../updates/updater';

/** Views without properties: each shows itself from its flag in the interface state. */
export type SlotView = ComponentType<Record<string, never>>;

export interface StackRunnerProps {
  /** Called by the runner's close buttons. */
  onClose: () => void;
}

export interface SlotViews {
  /** The columns of the open document. */
  columns: SlotView;
  printDialog: SlotView;
  stackDialog: SlotView;
  settingsDialog: SlotView;
  /** The move and restore picker. */
  movePicker: SlotView;
  searchDialog: SlotView;
  trashDialog: SlotView;
  templateMenu: SlotView;
  /** Makes one automatic update check when it mounts. */
  updateNotifier: SlotView;
  helpPopup: SlotView;
  /** The save problem, the questions about the file on disk and the opening progress. */
  fileGuard: SlotView;
  /** The compact view of a running local stack. */
  stackRunner: ComponentType<StackRunnerProps>;
}

export type CheckForUpdates = (manual: boolean) => Promise<void>;

export interface Updater {
  /** The same function for the hook's lifetime. */
  checkForUpdates: CheckForUpdates;
}

export interface CompactWindowSize {
  width: number;
  height: number;
}

export interface CompactWindow {
  isCompactMode: boolean;
  enterCompactMode: () => Promise<void>;
  exitCompactMode: () => Promise<void>;
}

export interface SlotHooks {
  /** Needs the toast provider around the calling component. */
  useUpdater: () => Updater;
  useCompactWindow: (size: CompactWindowSize) => CompactWindow;
}

/** A view whose code loads apart from the first screen's, when it first renders or when asked for. */
export interface LaterView<P> {
  /**
   * Suspends (up to the nearest Suspense) while the code loads; once it has
   * loaded, renders the view at once, in the same commit: a document opened
   * after the columns' code came shows its rows in the frame its store is
   * filled, not a frame or a reveal later.
   */
  view: FunctionComponent<P>;
  /** Loads the code without rendering the view; a failed load is tried again at the next ask. */
  load: () => Promise<unknown>;
}

export function later<M, P extends object>(load: () => Promise<M>, pick: (module: M) => ComponentType<P>): LaterView<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<void> | null = null;
  const ensure = (): Promise<void> =>
    (loading ??= load().then(
      (module) => {
        loaded = pick(module);
      },
      (error: unknown) => {
        loading = null;
        throw error;
      },
    ));
  function Later(props: P) {
    if (loaded === null) use(ensure());
    return createElement(loaded!, props);
  }
  return { view: Later, load: ensure };
}

/**
 * The views that the first screen does not show. Each comes in a script of
 * its own: the main layout mounts them after its first frame has been
 * painted, and loads the columns' script then, before a document is opened.
 * The help bar is on the first screen, and the update notifier's empty toast
 * area, mounted later, would make the window draw again.
 */
export const laterViews = {
  columns: later(() => import('../view/columns/ColumnsContainer'), (m) => m.ColumnsContainer),
  printDialog: later(() => import('../printing/dialog/PrintDialog'), (m) => m.PrintDialog),
  stackDialog: later(() => import('../stack/dialog/StackDialog'), (m) => m.StackDialog),
  settingsDialog: later(() => import('../printing/settings/SettingsDialog'), (m) => m.SettingsDialog),
  movePicker: later(() => import('../pickers/MoveMenu'), (m) => m.MoveMenu),
  searchDialog: later(() => import('../pickers/SearchDialog'), (m) => m.SearchDialog),
  trashDialog: later(() => import('../trash/TrashDialog'), (m) => m.TrashDialog),
  templateMenu: later(() => import('../templates/TemplateDialog'), (m) => m.TemplateDialog),
  fileGuard: later(() => import('../file-guard'), (m) => m.FileGuard),
  stackRunner: later(() => import('../stack/runner/LocalStackRunner'), (m) => m.LocalStackRunner),
};

export const slots: SlotViews = {
  columns: laterViews.columns.view,
  printDialog: laterViews.printDialog.view,
  stackDialog: laterViews.stackDialog.view,
  settingsDialog: laterViews.settingsDialog.view,
  movePicker: laterViews.movePicker.view,
  searchDialog: laterViews.searchDialog.view,
  trashDialog: laterViews.trashDialog.view,
  templateMenu: laterViews.templateMenu.view,
  updateNotifier: UpdateNotifier,
  helpPopup: HelpPopup,
  fileGuard: laterViews.fileGuard.view,
  stackRunner: laterViews.stackRunner.view,
};

export const slotHooks: SlotHooks = {
  useUpdater,
  useCompactWindow,
};
