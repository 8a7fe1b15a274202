// The views, dialogs and hooks that the main layout mounts but that other
// parts of the interface provide. The layout takes each of them from this one
// table.

import type { ComponentType } from 'react';
import { FileGuard } from '../file-guard';
import { HelpPopup } from '../help/HelpPopup';
import { MoveMenu } from '../pickers/MoveMenu';
import { SearchDialog } from '../pickers/SearchDialog';
import { PrintDialog } from '../printing/dialog/PrintDialog';
import { SettingsDialog } from '../printing/settings/SettingsDialog';
import { useCompactWindow } from '../stack/compact/useCompactWindow';
import { StackDialog } from '../stack/dialog/StackDialog';
import { LocalStackRunner } from '../stack/runner/LocalStackRunner';
import { TemplateDialog } from '../templates/TemplateDialog';
import { TrashDialog } from '../trash/TrashDialog';
import { UpdateNotifier } from '../updates/UpdateNotifier';
import { useUpdater } from '../updates/updater';
import { ColumnsContainer } from '../view/columns/ColumnsContainer';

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

export const slots: SlotViews = {
  columns: ColumnsContainer,
  printDialog: PrintDialog,
  stackDialog: StackDialog,
  settingsDialog: SettingsDialog,
  movePicker: MoveMenu,
  searchDialog: SearchDialog,
  trashDialog: TrashDialog,
  templateMenu: TemplateDialog,
  updateNotifier: UpdateNotifier,
  helpPopup: HelpPopup,
  fileGuard: FileGuard,
  stackRunner: LocalStackRunner,
};

export const slotHooks: SlotHooks = {
  useUpdater,
  useCompactWindow,
};
