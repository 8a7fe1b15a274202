export { App } from './App';
export { COMMAND_ENTRIES, commands, Triggers } from './commands';
export type { TriggerName } from './commands';
export { COMPACT_WINDOW_SIZE, MainLayout, showWindow } from './MainLayout';
export { applyDpiZoom, zoomCorrection } from './dpi-zoom';
export { DocumentHandOver } from './hand-over';
export { useAppVersion, useContainerSize, useContextMenuHandler, useStartupFile } from './hooks';
export { mountInterface } from './mount';
export { slotHooks, slots } from './slots';
export type {
  CheckForUpdates,
  CompactWindow,
  CompactWindowSize,
  SlotHooks,
  SlotView,
  SlotViews,
  StackRunnerProps,
  Updater,
} from './slots';
