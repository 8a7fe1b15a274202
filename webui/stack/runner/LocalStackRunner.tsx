// The strip that a local run shows: one task at a time between the run's
// progress bar at the top and the timer's bar at the bottom, with previous,
// next, complete and close; a break view during a pomodoro break and a done
// view once every task is finished.

import { observer } from 'mobx-react-lite';
import { useEffect, useState } from 'react';
import { useStore } from '../../document/store-context';
import { Icon } from '../../view/widgets';
import { dragArea, onWindowDragPress } from '../compact/window-drag';
import { getPhaseTotalSeconds, getRemainingSeconds, getTimerProgress, isPomodoroBreak } from '../timers/timers';
import { stackOf } from '../store/stack-store';
import '../stack.css';

export const STARTING_ANIMATION_MS = 600;
export const TIMER_REFRESH_MS = 100;

export interface LocalStackRunnerProps {
  onClose: () => void;
}

function Bar({ edge, kind, percent }: { edge: 'top' | 'bottom'; kind: 'task' | 'timer'; percent: number }) {
  const width = Number.isFinite(percent) ? Math.min(100, Math.max(0, percent)) : 0;
  return (
    <div className={`local-stack-runner__bar local-stack-runner__bar--${edge}`} data-bar={kind}>
      <div className={`local-stack-runner__fill local-stack-runner__fill--${kind}`} style={{ width: `${width}%` }} />
    </div>
  );
}

function CloseButton({ onClose }: { onClose: () => void }) {
  return (
    <button type="button" className="local-stack-runner__button local-stack-runner__button--close" aria-label="Close" onClick={() => onClose()}>
      <Icon name="xmark" />
    </button>
  );
}

export const LocalStackRunner = observer(function LocalStackRunner({ onClose }: LocalStackRunnerProps) {
  const stack = stackOf(useStore());
  const { currentIndex, timerStartTime } = stack.localStack;
  const timer = stack.configuration.timer;
  const task = stack.currentTask;
  const totalTasks = stack.totalTasks;
  const isAllDone = stack.isAllDone;
  const taskProgress = stack.taskProgressPercent;

  const [starting, setStarting] = useState(true);
  const [remaining, setRemaining] = useState(0);
  const [onBreak, setOnBreak] = useState(false);

  useEffect(() => {
    const timeout = setTimeout(() => setStarting(false), STARTING_ANIMATION_MS);
    return () => clearTimeout(timeout);
  }, []);

  useEffect(() => {
    if (!timer) {
      setRemaining(0);
      return;
    }
    const refresh = () => setRemaining(getRemainingSeconds(timer, timerStartTime));
    refresh();
    const interval = setInterval(refresh, TIMER_REFRESH_MS);
    return () => clearInterval(interval);
  }, [timer, timerStartTime]);

  useEffect(() => {
    if (!timer || timer.type !== 'pomodoro' || isAllDone) {
      setOnBreak(false);
      return;
    }
    const refresh = () => setOnBreak(isPomodoroBreak(timer, timerStartTime));
    refresh();
    const interval = setInterval(refresh, TIMER_REFRESH_MS);
    return () => clearInterval(interval);
  }, [timer, timerStartTime, isAllDone]);

  // Recomputed with every refresh of the remaining seconds.
  const timerProgress = timer ? getTimerProgress(timer, getPhaseTotalSeconds(timer, timerStartTime), remaining) : 0;

  if (onBreak && timer && !isAllDone) {
    return (
      <div className="local-stack-runner local-stack-runner--break" {...dragArea} onMouseDown={onWindowDragPress}>
        <div className="local-stack-runner__break" {...dragArea}>
          <Icon name="mug-hot" />
          <span>Break</span>
        </div>
        <div className="local-stack-runner__buttons">
          <CloseButton onClose={onClose} />
        </div>
        <Bar edge="bottom" kind="timer" percent={timerProgress} />
      </div>
    );
  }

  if (isAllDone) {
    return (
      <div className="local-stack-runner local-stack-runner--done" {...dragArea} onMouseDown={onWindowDragPress}>
        <div className="local-stack-runner__spacer" />
        <div className="local-stack-runner__done" {...dragArea}>
          <span>🎉</span>
          <span>All Done!</span>
        </div>
        <div className="local-stack-runner__buttons local-stack-runner__buttons--done">
          <CloseButton onClose={onClose} />
        </div>
      </div>
    );
  }

  const finished = task?.finished === true;
  const breadcrumb = task?.breadcrumb && task.breadcrumb.length > 0 ? task.breadcrumb : null;
  const canGoBack = currentIndex > 0;
  const canGoOn = currentIndex < totalTasks - 1;
  return (
    <div
      className={starting ? 'local-stack-runner local-stack-runner--task local-stack-runner--starting' : 'local-stack-runner local-stack-runner--task'}
      {...dragArea}
      onMouseDown={onWindowDragPress}
    >
      <Bar edge="top" kind="task" percent={taskProgress} />
      <div className="local-stack-runner__task" {...dragArea}>
        {breadcrumb && (
          <div className="local-stack-runner__breadcrumb" {...dragArea}>
            {breadcrumb.join(' › ')}
          </div>
        )}
        <div
          className={finished ? 'local-stack-runner__text local-stack-runner__text--finished' : 'local-stack-runner__text'}
          {...dragArea}
        >
          {task ? task.text : 'No task'}
        </div>
      </div>
      <div className="local-stack-runner__buttons">
        <button
          type="button"
          className="local-stack-runner__button local-stack-runner__button--nav"
          aria-label="Previous task"
          disabled={!canGoBack}
          onClick={() => {
            if (currentIndex > 0) stack.setCurrentIndex(currentIndex - 1);
          }}
        >
          <Icon name="angle-left" />
        </button>
        <button
          type="button"
          className="local-stack-runner__button local-stack-runner__button--nav"
          aria-label="Next task"
          disabled={!canGoOn}
          onClick={() => {
            if (currentIndex < totalTasks - 1) stack.setCurrentIndex(currentIndex + 1);
          }}
        >
          <Icon name="angle-right" />
        </button>
        <button
          type="button"
          className="local-stack-runner__button local-stack-runner__button--complete"
          aria-label={finished ? 'Mark incomplete' : 'Mark complete'}
          onClick={() => {
            if (!task) return;
            if (task.finished) stack.markTaskIncomplete(task.id);
            else stack.markTaskComplete(task.id);
          }}
        >
          <Icon name={finished ? 'xmark' : 'check'} />
        </button>
        <CloseButton onClose={onClose} />
      </div>
      {timer && <Bar edge="bottom" kind="timer" percent={timerProgress} />}
    </div>
  );
});
