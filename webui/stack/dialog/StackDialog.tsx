// The stack dialog: choose what a stack runs through and how, see its tasks,
// and launch it locally or remotely; a remote stack is followed here for as
// long as the dialog stays open.

import { observer } from 'mobx-react-lite';
import { useEffect, useRef } from 'react';
import { opener } from '../../host/commands';
import { eventKey } from '../../view/hotkeys/keys';
import { Icon, Widgets } from '../../view/widgets';
import type { DialogChangeDetails } from '../../view/widgets';
import { STACK_HELP_URL } from '../remote/addresses';
import { RemoteStackPanel } from '../remote/RemoteStackPanel';
import { useRemoteStackConnection } from '../remote/useRemoteStackConnection';
import { MAX_STACK_TASKS } from '../tasks/stack-task-service';
import { ConfigurationPanel, RunningTaskList, TaskPreview, TimerSettings } from './panels';
import { useStackDialog, type StackDialogPhase } from './useStackDialog';
import '../stack.css';

const TITLES: Record<StackDialogPhase, { title: string; description: string }> = {
  configuration: { title: 'Launch Stack', description: 'Configure the stack settings before launching' },
  launching: { title: 'Launching...', description: 'Creating the stack...' },
  running: { title: 'Stack Running', description: 'Scan the QR code to access tasks on your mobile device' },
  error: { title: 'Stack Error', description: 'An error occurred while creating the stack' },
};

/**
 * Whether a key press belongs to an open select list, which chooses with
 * Enter and closes with Escape. Whatever else has the focus, a select's
 * button or a switch among them, the keys are the dialog's.
 */
function takenByOpenList(): boolean {
  return document.querySelector('.stack-select__popup[data-open]') !== null;
}

function openHelp(): void {
  try {
    opener.openUrl(STACK_HELP_URL).catch((error: unknown) => console.error('Failed to open help URL:', error));
  } catch (error) {
    console.error('Failed to open help URL:', error);
  }
}

export const StackDialog = observer(function StackDialog() {
  const model = useStackDialog();
  const { isOpen, phase, error, stackId, currentStack, stackTasks, taskCount, isLaunchDisabled, config } = model;
  const connection = useRemoteStackConnection(model.mode === 'remote' ? stackId : null, config.syncFinishedStatus);
  const { connectionState } = connection;
  const { updateCurrentStack } = model;

  useEffect(() => {
    if (connectionState.status === 'connected') updateCurrentStack(connectionState.stack);
  }, [connectionState, updateCurrentStack]);

  // The newest model for the key handler.
  const latest = useRef(model);
  latest.current = model;
  useEffect(() => {
    if (!isOpen) return;
    const onKeyDown = (event: KeyboardEvent) => {
      const m = latest.current;
      if (eventKey(event) === 'Escape') {
        if (takenByOpenList()) return;
        event.preventDefault();
        m.closeDialog();
        return;
      }
      if (eventKey(event) === 'Enter') {
        if (event.shiftKey || event.ctrlKey || event.metaKey || event.altKey || takenByOpenList()) return;
        // The dialog's key: it launches or does nothing, and never presses a focused button.
        event.preventDefault();
        if (m.phase !== 'configuration' || m.isLaunchDisabled) return;
        void m.launchStack();
      }
    };
    // Ahead of the page's other key handlers, which may claim Enter for themselves.
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [isOpen]);

  const onOpenChange = (open: boolean, details?: DialogChangeDetails) => {
    // Escape is answered by the dialog's own key handler.
    if (open || details?.reason === 'escape-key') return;
    model.closeDialog();
  };

  const { title, description } = TITLES[phase];
  const runningTasks = Array.isArray(currentStack?.data?.tasks) ? currentStack!.data.tasks : [];

  return (
    <Widgets.Dialog open={isOpen} onOpenChange={onOpenChange} width="1000px" height="680px" className="stack-dialog">
      <Widgets.Header icon="layer-group" title={title} description={description} onClose={model.closeDialog} />
      <div className="stack-dialog__body" data-phase={phase}>
        {phase === 'configuration' && (
          <>
            <div className="stack-dialog__column stack-dialog__column--preview">
              <div className="stack-dialog__preview-box">
                <TaskPreview tasks={stackTasks} />
              </div>
              {taskCount >= MAX_STACK_TASKS && (
                <div className="stack-dialog__limit">Limited to 1000 tasks for performance</div>
              )}
            </div>
            <div className="stack-dialog__column stack-dialog__column--scroll">
              <ConfigurationPanel
                stackScope={model.stackScope}
                config={config}
                onScopeChange={model.updateStackScope}
                onModeChange={model.updateMode}
                onConfigChange={model.updateConfig}
              />
            </div>
            <div className="stack-dialog__column stack-dialog__column--scroll">
              <TimerSettings
                timer={config.timer}
                includeBreadcrumb={config.includeBreadcrumb}
                onTimerChange={(timer) => model.updateConfig({ timer })}
                onBreadcrumbChange={(includeBreadcrumb) => model.updateConfig({ includeBreadcrumb })}
              />
            </div>
          </>
        )}
        {phase === 'launching' && (
          <div className="stack-dialog__launching">
            <Icon name="spinner" className="fa-spin stack-dialog__spinner" />
            <Widgets.Text>Creating stack...</Widgets.Text>
          </div>
        )}
        {phase === 'running' && (
          <>
            <div className="stack-dialog__half">
              {stackId !== null && <RemoteStackPanel stackId={stackId} connectionState={connectionState} />}
            </div>
            <div className="stack-dialog__half">
              <RunningTaskList tasks={runningTasks} />
            </div>
          </>
        )}
        {phase === 'error' && (
          <div className="stack-dialog__error">
            <Icon name="triangle-exclamation" className="stack-dialog__error-icon" />
            <span className="stack-dialog__error-text">{error?.message}</span>
          </div>
        )}
      </div>
      <Widgets.Footer>
        <div className="stack-dialog__footer-left">
          {(phase === 'configuration' || phase === 'running') && (
            <Widgets.Button variant="ghost" size="icon-only" icon="circle-question" onClick={openHelp} />
          )}
        </div>
        <div className="stack-dialog__footer-right">
          {phase === 'configuration' && (
            <>
              <Widgets.Button variant="secondary" onClick={model.closeDialog}>
                Cancel
              </Widgets.Button>
              <Widgets.Button variant="primary" icon="play" disabled={isLaunchDisabled} onClick={() => void model.launchStack()}>
                {`Launch Stack (${taskCount} task${taskCount === 1 ? '' : 's'})`}
              </Widgets.Button>
            </>
          )}
          {phase === 'launching' && (
            <Widgets.Button variant="secondary" onClick={model.closeDialog}>
              Cancel
            </Widgets.Button>
          )}
          {(phase === 'running' || phase === 'error') && (
            <Widgets.Button variant="secondary" onClick={model.closeDialog}>
              Close
            </Widgets.Button>
          )}
        </div>
      </Widgets.Footer>
    </Widgets.Dialog>
  );
});
