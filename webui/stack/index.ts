// The stack feature: what the rest of the interface mounts and calls.

export { StackDialog } from './dialog/StackDialog';
export { RemoteStackPanel } from './remote/RemoteStackPanel';
export type { RemoteStackPanelProps } from './remote/RemoteStackPanel';
/** The compact runner of a local run, as the main layout mounts it (property `onClose`). */
export { LocalStackRunner, LocalStackRunner as StackRunner } from './runner/LocalStackRunner';
export type { LocalStackRunnerProps, LocalStackRunnerProps as StackRunnerProps } from './runner/LocalStackRunner';
export { OpenStackDialogCommand } from './dialog/open-stack-dialog-command';
export type { OpenStackDialogParams } from './dialog/open-stack-dialog-command';
export { useStackDialog } from './dialog/useStackDialog';
export { buildUntilTimeOptions } from './dialog/until-options';
export { COMPACT_WINDOW_SIZE, useCompactWindow } from './compact/useCompactWindow';
export type { CompactWindow, CompactWindowOptions, SavedWindowState } from './compact/useCompactWindow';
export { StackStore, findFirstUnfinishedIndex } from './store/stack-store';
export { MAX_STACK_TASKS, StackTaskService } from './tasks/stack-task-service';
export { getPhaseTotalSeconds, getRemainingSeconds, getTimerProgress, isPomodoroBreak } from './timers/timers';
export {
  REMOTE_STACK_RECONNECT_MS,
  parseStackEventData,
  startRemoteStack,
  subscribeRemoteStack,
} from './remote/client';
export type { RemoteStack, StackConnectionState, StartRemoteStackResult } from './remote/client';
export { useRemoteStackConnection } from './remote/useRemoteStackConnection';
export { STACK_SERVICE_BASE_URL, WEB_RUNNER_SITE_BASE_URL, buildStackRunUrl } from './remote/addresses';
export * from './types';
