// The panels inside the stack dialog: the configuration rows, the breadcrumb
// switch with the timer, the task preview and the task list of a running
// remote stack. They keep no state beyond the list of end times; every
// choice goes straight to the dialog's operations.

import { useState } from 'react';
import { ScrollContainer, SettingsRow, Switch, Widgets, Icon } from '../../view/widgets';
import type { RemoteStackTask } from '../remote/client';
import type { StackConfiguration, StackMode, StackTask, StackTimer } from '../types';
import {
  DURATION_ITEMS,
  MODE_ITEMS,
  SCOPE_ITEMS,
  STACK_OPTION_ITEMS,
  TIMER_TYPE_ITEMS,
  timerForType,
  type StackScope,
} from './choices';
import { Select, TaskCheckbox } from './Select';
import { buildUntilTimeOptions, systemTimeZone } from './until-options';

export interface ConfigurationPanelProps {
  stackScope: StackScope;
  config: StackConfiguration;
  onScopeChange: (scope: StackScope) => void;
  onModeChange: (mode: StackMode) => void;
  onConfigChange: (fields: Partial<StackConfiguration>) => void;
}

export function ConfigurationPanel({ stackScope, config, onScopeChange, onModeChange, onConfigChange }: ConfigurationPanelProps) {
  return (
    <div className="stack-panel">
      <SettingsRow label="Mode" description="Choose how to run the stack">
        <Select items={MODE_ITEMS} value={config.mode} onChange={(mode) => onModeChange(mode as StackMode)} ariaLabel="Mode" />
      </SettingsRow>
      <SettingsRow label="What to Execute" description="Choose the scope of tasks to include in the stack">
        <Select
          items={SCOPE_ITEMS}
          value={stackScope}
          onChange={(scope) => onScopeChange(scope as StackScope)}
          ariaLabel="What to Execute"
        />
      </SettingsRow>
      <SettingsRow label="Stack Options" description="Select how tasks should be processed">
        <Select
          items={STACK_OPTION_ITEMS}
          value={config.stackOption}
          onChange={(stackOption) => onConfigChange({ stackOption: stackOption as StackConfiguration['stackOption'] })}
          ariaLabel="Stack Options"
        />
      </SettingsRow>
      <SettingsRow variant="switch" label="Add Finished Tasks" description="Include already completed tasks in the stack">
        <Switch checked={config.includeFinishedTasks} onChange={(on) => onConfigChange({ includeFinishedTasks: on })} />
      </SettingsRow>
      <SettingsRow variant="switch" label="Don't Sync Status" description="Disable synchronization of task completion status">
        <Switch checked={!config.syncFinishedStatus} onChange={(on) => onConfigChange({ syncFinishedStatus: !on })} />
      </SettingsRow>
    </div>
  );
}

export interface TimerSettingsProps {
  timer: StackTimer | undefined;
  includeBreadcrumb: boolean;
  onTimerChange: (timer: StackTimer | undefined) => void;
  onBreadcrumbChange: (on: boolean) => void;
}

export function TimerSettings({ timer, includeBreadcrumb, onTimerChange, onBreadcrumbChange }: TimerSettingsProps) {
  // Built once when the settings appear; not refreshed while they stay on screen.
  const [untilItems] = useState(() => buildUntilTimeOptions().map((time) => ({ label: time, value: time })));
  return (
    <div className="stack-panel">
      <SettingsRow variant="switch" label="Display Breadcrumb" description="Show the full hierarchy path for each task">
        <Switch checked={includeBreadcrumb} onChange={onBreadcrumbChange} />
      </SettingsRow>
      <SettingsRow label="Timer Type" description="Add time pressure to your session">
        <Select
          items={TIMER_TYPE_ITEMS}
          value={timer ? timer.type : 'none'}
          onChange={(type) => onTimerChange(timerForType(type))}
          ariaLabel="Timer Type"
        />
      </SettingsRow>
      {timer?.type === 'duration' && (
        <SettingsRow label="Duration" description="How long should the session last?">
          <Select
            items={DURATION_ITEMS}
            value={String(timer.minutes)}
            onChange={(minutes) => onTimerChange({ type: 'duration', minutes: Number(minutes) })}
            ariaLabel="Duration"
          />
        </SettingsRow>
      )}
      {timer?.type === 'until' && (
        <SettingsRow label="End time" description="When should the session end?">
          <Select
            items={untilItems}
            value={timer.time}
            onChange={(time) => onTimerChange({ type: 'until', time, timezone: systemTimeZone() })}
            ariaLabel="End time"
          />
        </SettingsRow>
      )}
      {timer?.type === 'pomodoro' && (
        <>
          <SettingsRow label="Work duration" description="Length of each focused work interval">
            <Select
              items={DURATION_ITEMS}
              value={String(timer.workMinutes)}
              onChange={(minutes) => onTimerChange({ ...timer, workMinutes: Number(minutes) })}
              ariaLabel="Work duration"
            />
          </SettingsRow>
          <SettingsRow label="Break duration" description="Length of each break interval">
            <Select
              items={DURATION_ITEMS}
              value={String(timer.breakMinutes)}
              onChange={(minutes) => onTimerChange({ ...timer, breakMinutes: Number(minutes) })}
              ariaLabel="Break duration"
            />
          </SettingsRow>
        </>
      )}
    </div>
  );
}

function Breadcrumb({ breadcrumb }: { breadcrumb?: readonly string[] }) {
  if (!breadcrumb || breadcrumb.length === 0) return null;
  return <div className="stack-task__breadcrumb">{breadcrumb.join(' › ')}</div>;
}

export function TaskPreview({ tasks }: { tasks: readonly StackTask[] }) {
  if (tasks.length === 0) {
    return (
      <div className="stack-preview__empty">
        <Icon name="filter-circle-xmark" className="stack-preview__empty-icon" />
        <Widgets.Text className="stack-preview__empty-text">No tasks match your filters</Widgets.Text>
      </div>
    );
  }
  return (
    <ScrollContainer>
      <div className="stack-preview">
        {tasks.map((task) => (
          <div key={task.id} className="stack-task" data-task-id={task.id}>
            <Breadcrumb breadcrumb={task.breadcrumb} />
            <div className="stack-task__line">
              <span className={task.finished ? 'stack-task__text stack-task__text--finished' : 'stack-task__text'}>{task.text}</span>
              {task.finished && <Icon name="check" className="stack-task__check" />}
            </div>
          </div>
        ))}
      </div>
    </ScrollContainer>
  );
}

export function RunningTaskList({ tasks }: { tasks: readonly RemoteStackTask[] }) {
  if (tasks.length === 0) {
    return (
      <div className="stack-running__empty">
        <Icon name="inbox" className="stack-running__empty-icon" />
        <Widgets.Text className="stack-running__empty-text">No tasks</Widgets.Text>
      </div>
    );
  }
  const finished = tasks.filter((task) => task.finished === true).length;
  const width = (finished / tasks.length) * 100;
  return (
    <div className="stack-running">
      <div className="stack-running__header">
        <span>Progress</span>
        <span className="stack-running__count">
          {finished} / {tasks.length}
        </span>
      </div>
      <div className="stack-running__bar">
        <div className="stack-running__fill" style={{ width: `${width}%` }} />
      </div>
      <ScrollContainer>
        <div className="stack-running__list">
          {tasks.map((task, index) => (
            <div
              key={`${task.id}-${index}`}
              className={task.finished ? 'stack-running__row stack-running__row--finished' : 'stack-running__row'}
              data-task-id={task.id}
            >
              <TaskCheckbox value={task.finished === true} />
              <div className="stack-running__texts">
                <Breadcrumb breadcrumb={Array.isArray(task.breadcrumb) ? task.breadcrumb : undefined} />
                <span className={task.finished ? 'stack-task__text stack-task__text--finished' : 'stack-task__text'}>
                  {typeof task.text === 'string' ? task.text : ''}
                </span>
              </div>
            </div>
          ))}
        </div>
      </ScrollContainer>
    </div>
  );
}
