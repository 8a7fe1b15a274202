// The update notifier: check, install with progress, restart.

export { UpdateNotifier, UpdateToasts } from './UpdateNotifier';
export type { UpdateToastsProps } from './UpdateNotifier';
export { CheckForUpdatesCommand } from './check-command';
export {
  RESTART_DELAY_MS,
  checkTarget,
  installUpdate,
  openChangelog,
  runUpdateCheck,
  updaterState,
  useUpdater,
} from './updater';
export type { UpdatePhase, UpdaterSnapshot, UseUpdater } from './updater';
