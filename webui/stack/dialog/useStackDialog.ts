// The stack dialog's state and logic: its phase, the tasks of its scope,
// the launch (local or remote) and the close, which resets the settings.

import { runInAction } from 'mobx';
import { useCallback, useMemo, useRef, useState } from 'react';
import type { RootStore } from '../../document/root-store';
import { useStore } from '../../document/store-context';
import { startRemoteStack, type RemoteStack } from '../remote/client';
import { stackOf } from '../store/stack-store';
import { StackTaskService } from '../tasks/stack-task-service';
import type { StackConfiguration, StackMode, StackTask } from '../types';
import type { StackScope } from './choices';
import { stackDialogOf } from './dialog-part';

export type StackDialogPhase = 'configuration' | 'launching' | 'running' | 'error';

export interface StackDialogModel {
  isOpen: boolean;
  phase: StackDialogPhase;
  error: { message: string } | null;
  stackId: string | null;
  currentStack: RemoteStack | null;
  stackTasks: StackTask[];
  stackScope: StackScope;
  config: StackConfiguration;
  mode: StackMode;
  isLaunchDisabled: boolean;
  taskCount: number;
  updateStackScope: (scope: StackScope) => void;
  updateMode: (mode: StackMode) => void;
  updateConfig: (fields: Partial<StackConfiguration>) => void;
  launchStack: () => Promise<boolean>;
  updateCurrentStack: (stack: RemoteStack) => void;
  closeDialog: () => void;
  resetDialog: () => void;
}

/** The new scope's ids, in one action with the record. */
export function applyStackScope(store: RootStore, scope: StackScope): void {
  runInAction(() => {
    const ui = store.ui;
    const record = stackDialogOf(store).state;
    let ids = record.firstLevelItemIds ?? [];
    if (scope === 'selection') {
      ids = ui.selection.slice();
    } else {
      const ofParent = store.columns.getColumnItemIds(record.parentColumnId);
      if (ofParent) ids = ofParent;
      else if (ui.selection.length > 0) {
        const column = store.columns.getColumnByChildId(ui.selection[0]);
        if (column) ids = column.columnItems.map((entry) => entry.item.id);
      }
    }
    stackDialogOf(store).set({ ...record, firstLevelItemIds: ids, stackScope: scope });
  });
}

export function useStackDialog(): StackDialogModel {
  const store = useStore();
  const stack = stackOf(store);
  const ui = store.ui;
  const [phase, setPhase] = useState<StackDialogPhase>('configuration');
  const [error, setError] = useState<{ message: string } | null>(null);
  const [stackId, setStackId] = useState<string | null>(null);
  const [currentStack, setCurrentStack] = useState<RemoteStack | null>(null);
  const [service] = useState(() => new StackTaskService(store));
  // Each launch gets a token; an answer counts only while its token is the current one.
  const launchToken = useRef(0);
  const phaseRef = useRef(phase);
  phaseRef.current = phase;

  const dialog = stackDialogOf(store).state;
  const isOpen = dialog.isOpen;
  const stackScope: StackScope = dialog.stackScope ?? 'column';
  const config = stack.configuration;
  const scopeIds: string[] = !isOpen
    ? []
    : stackScope === 'selection'
      ? ui.selection.slice()
      : (dialog.firstLevelItemIds ?? []).slice();
  const scopeKey = scopeIds.join('\n');
  const { stackOption, includeBreadcrumb, includeFinishedTasks } = config;

  const stackTasks = useMemo(() => {
    if (!isOpen || scopeIds.length === 0) return [];
    return service.generateStackTasks({ stackOption, includeBreadcrumb, includeFinishedTasks, itemIds: scopeIds });
    // The list is built again only when the dialog opens or one of its inputs changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, scopeKey, stackOption, includeBreadcrumb, includeFinishedTasks, service]);

  const taskCount = stackTasks.length;
  const isLaunchDisabled = taskCount === 0 || phase === 'launching';

  const resetDialog = useCallback(() => {
    runInAction(() => stack.resetConfiguration());
    setPhase('configuration');
    setError(null);
    setStackId(null);
    setCurrentStack(null);
  }, [stack]);

  const closeDialog = useCallback(() => {
    launchToken.current += 1;
    runInAction(() => {
      if (stack.configuration.mode === 'local' && stack.localStack.isRunning) stack.stopLocalStack();
    });
    resetDialog();
    runInAction(() => stackDialogOf(store).set({ isOpen: false }));
  }, [stack, ui, resetDialog]);

  const launchStack = useCallback(async (): Promise<boolean> => {
    if (stackTasks.length === 0) {
      setError({ message: 'No tasks to launch' });
      return false;
    }
    if (phaseRef.current === 'launching') return false;
    const { mode, timer } = stack.configuration;
    if (mode === 'local') {
      runInAction(() => {
        stack.startLocalStack(stackTasks);
        stackDialogOf(store).set({ isOpen: false });
      });
      return true;
    }
    const token = ++launchToken.current;
    setPhase('launching');
    phaseRef.current = 'launching';
    setError(null);
    const result = await startRemoteStack({ tasks: stackTasks, configuration: timer ? { timer } : {} });
    if (token !== launchToken.current) return false;
    if (result.ok) {
      setStackId(result.stack.id);
      setCurrentStack(result.stack);
      setPhase('running');
      return true;
    }
    setError({ message: result.error });
    setPhase('error');
    return false;
  }, [stack, ui, stackTasks]);

  const updateStackScope = useCallback((scope: StackScope) => applyStackScope(store, scope), [store]);
  const updateMode = useCallback((mode: StackMode) => runInAction(() => stack.setMode(mode)), [stack]);
  const updateConfig = useCallback(
    (fields: Partial<StackConfiguration>) => runInAction(() => stack.updateConfiguration(fields)),
    [stack],
  );
  const updateCurrentStack = useCallback((next: RemoteStack) => setCurrentStack(next), []);

  return {
    isOpen,
    phase,
    error,
    stackId,
    currentStack,
    stackTasks,
    stackScope,
    config,
    mode: config.mode,
    isLaunchDisabled,
    taskCount,
    updateStackScope,
    updateMode,
    updateConfig,
    launchStack,
    updateCurrentStack,
    closeDialog,
    resetDialog,
  };
}
