import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { runInAction } from 'mobx';
import { installFakeHost, type FakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';
import { createStackTestStore as createTestStore, eventually, id, stackDocument, storeWith } from '../testing/fixtures';
import { Triggers } from '../../document/triggers';
import type { StackTask } from '../types';
import { DEFAULT_STACK_CONFIGURATION, IDLE_LOCAL_STACK } from '../types';
import { findFirstUnfinishedIndex } from './stack-store';

const task = (name: string, finished = false): StackTask => ({ id: id(name), text: name, finished });

let fake: FakeHost;
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  fake = installFakeHost();
});
afterEach(async () => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  // The writes that the syncs started end before the host goes.
  await new Promise((resolve) => setTimeout(resolve, 0));
  setHost(undefined);
});

function read<T>(fn: () => T): T {
  return runInAction(fn);
}

describe('findFirstUnfinishedIndex', () => {
  test.each([
    ['empty', [], 0],
    ['all finished', [task('a', true), task('b', true), task('c', true)], 2],
    ['finished, unfinished, unfinished', [task('a', true), task('b'), task('c')], 1],
    ['first unfinished', [task('a'), task('b', true)], 0],
  ])('%s', (_name, tasks, expected) => {
    expect(findFirstUnfinishedIndex(tasks)).toBe(expected);
  });
});

describe('a local run', () => {
  test('starts at the first unfinished task, at the current time', () => {
    vi.useFakeTimers({ now: new Date('2025-03-01T09:00:00.000Z') });
    const store = createTestStore();
    const tasks = [task('a', true), task('b'), task('c')];
    runInAction(() => store.stack.startLocalStack(tasks));
    expect(read(() => store.stack.localStack)).toEqual({
      isRunning: true,
      tasks,
      currentIndex: 1,
      timerStartTime: Date.parse('2025-03-01T09:00:00.000Z'),
    });
    expect(read(() => store.ui.context)).toBe('local-stack');
  });

  test('an empty list runs with no current task, nothing done and no progress', () => {
    const store = createTestStore();
    runInAction(() => store.stack.startLocalStack([]));
    const s = store.stack;
    expect(read(() => [s.localStack.isRunning, s.localStack.currentIndex, s.currentTask, s.isAllDone, s.taskProgressPercent])).toEqual([
      true, 0, undefined, false, 0,
    ]);
  });

  test('completing moves to the first unfinished task of the whole list, then to the last when none is left', () => {
    const store = createTestStore();
    const s = store.stack;
    runInAction(() => s.startLocalStack([task('a'), task('b'), task('c')]));
    runInAction(() => s.setCurrentIndex(2));
    runInAction(() => s.markTaskComplete(id('c')));
    expect(read(() => s.localStack.currentIndex)).toBe(0);
    runInAction(() => s.markTaskComplete(id('a')));
    expect(read(() => [s.localStack.currentIndex, s.completedTasks, s.taskProgressPercent])).toEqual([1, 2, (2 / 3) * 100]);
    expect(read(() => s.taskProgressPercent)).not.toBe(67);
    runInAction(() => s.markTaskComplete(id('b')));
    expect(read(() => [s.localStack.currentIndex, s.isAllDone, s.taskProgressPercent])).toEqual([2, true, 100]);
  });

  test('reopening keeps the index, also for a task before it, and leaves "all done"', () => {
    const store = createTestStore();
    const s = store.stack;
    runInAction(() => s.startLocalStack([task('a', true), task('b', true)]));
    expect(read(() => [s.localStack.currentIndex, s.isAllDone])).toEqual([1, true]);
    runInAction(() => s.markTaskIncomplete(id('a')));
    expect(read(() => [s.localStack.currentIndex, s.isAllDone, s.currentTask?.id])).toEqual([1, false, id('b')]);
  });

  test('records are replaced, never changed in place; the constants stay as they are', () => {
    const store = createTestStore();
    const s = store.stack;
    const tasks = [task('a'), task('b')];
    runInAction(() => s.startLocalStack(tasks));
    const before = read(() => s.localStack);
    runInAction(() => s.markTaskComplete(id('a')));
    const after = read(() => s.localStack);
    expect(after).not.toBe(before);
    expect(after.tasks).not.toBe(before.tasks);
    expect(before.tasks[0].finished).toBe(false);
    expect(after.tasks[1]).toBe(before.tasks[1]);
    runInAction(() => s.stopLocalStack());
    expect(read(() => s.localStack)).toBe(IDLE_LOCAL_STACK);
    expect(IDLE_LOCAL_STACK).toEqual({ isRunning: false, tasks: [], currentIndex: 0, timerStartTime: 0 });
  });

  test.each([-1, 2, 0.5, Number.NaN])('setCurrentIndex(%s) with two tasks changes nothing', (index) => {
    const store = createTestStore();
    const s = store.stack;
    runInAction(() => s.startLocalStack([task('a'), task('b')]));
    runInAction(() => s.setCurrentIndex(1));
    runInAction(() => s.setCurrentIndex(index));
    expect(read(() => s.localStack.currentIndex)).toBe(1);
  });

  test('stopping leaves the configuration, the timer included', () => {
    const store = createTestStore();
    const s = store.stack;
    runInAction(() => s.updateConfiguration({ timer: { type: 'duration', minutes: 25 }, syncFinishedStatus: false }));
    runInAction(() => s.startLocalStack([task('a')]));
    runInAction(() => s.stopLocalStack());
    expect(read(() => s.configuration)).toEqual({ ...DEFAULT_STACK_CONFIGURATION, syncFinishedStatus: false, timer: { type: 'duration', minutes: 25 } });
  });
});

describe('copying finished flags into the document', () => {
  const undoSteps = (store: ReturnType<typeof storeWith>) => read(() => store.history.undoStack.length);

  test('one undo step per sync, with the trigger StackSyncStatus; undo reopens the item', () => {
    const store = storeWith(stackDocument());
    const s = store.stack;
    runInAction(() => s.startLocalStack([task('pone'), task('pthree')]));
    runInAction(() => s.markTaskComplete(id('pone')));
    expect(undoSteps(store)).toBe(1);
    const step = read(() => store.history.undoStack[0]);
    expect(step.trigger).toBe(Triggers.StackSyncStatus);
    const item = store.pool.getItemById(id('pone'))!;
    expect(read(() => [item.finished, item.finishedAt !== null])).toEqual([true, true]);
    runInAction(() => s.markTaskIncomplete(id('pone')));
    expect(undoSteps(store)).toBe(2);
    expect(read(() => [item.finished, item.finishedAt])).toEqual([false, null]);
    runInAction(() => store.history.undo());
    expect(read(() => item.finished)).toBe(true);
  });

  test('the synced flag reaches the file at once, without the autosave delay', async () => {
    vi.useFakeTimers();
    const store = storeWith(stackDocument());
    runInAction(() => store.stack.startLocalStack([task('pone')]));
    runInAction(() => store.stack.markTaskComplete(id('pone')));
    await vi.advanceTimersByTimeAsync(10);
    const written = fake.callsOf('atomic_write').at(-1)?.args as { content: string } | undefined;
    expect(JSON.parse(written!.content).find((r: { id: string }) => r.id === id('pone')).finished).toBe(true);
  });

  test.each([
    ['sync off, complete and reopen', false, 'pone', ['complete', 'reopen'], 0],
    ['item already finished, complete', true, 'ptwo', ['complete'], 0],
    ['item removed from the document', true, 'gone', ['complete', 'reopen'], 0],
    ['item already finished, complete then reopen', true, 'ptwo', ['complete', 'reopen'], 1],
  ])('%s: %s transactions', (_name, sync, name, steps, expected) => {
    const store = storeWith(stackDocument());
    const s = store.stack;
    runInAction(() => s.updateConfiguration({ syncFinishedStatus: sync }));
    runInAction(() => s.startLocalStack([task(name), task('pthree')]));
    for (const step of steps) {
      runInAction(() => (step === 'complete' ? s.markTaskComplete(id(name)) : s.markTaskIncomplete(id(name))));
    }
    expect(undoSteps(store)).toBe(expected);
    expect(read(() => s.localStack.tasks[0].finished)).toBe(steps[steps.length - 1] === 'complete');
  });
});

describe('configuration', () => {
  test('updateConfiguration merges; an absent timer removes it', () => {
    const store = createTestStore();
    const s = store.stack;
    runInAction(() => s.updateConfiguration({ timer: { type: 'pomodoro', workMinutes: 25, breakMinutes: 5 } }));
    runInAction(() => s.updateConfiguration({ includeBreadcrumb: false }));
    expect(read(() => s.configuration.timer)).toEqual({ type: 'pomodoro', workMinutes: 25, breakMinutes: 5 });
    runInAction(() => s.updateConfiguration({ timer: undefined }));
    expect(read(() => 'timer' in s.configuration)).toBe(false);
    expect(read(() => s.configuration.includeBreadcrumb)).toBe(false);
  });

  test('the mode is stored; a reset brings "local" back while the settings keep "remote"; the next start reads "remote"', async () => {
    const store = createTestStore();
    await eventually(() => expect(read(() => store.configuration.isConfigLoaded)).toBe(true));
    runInAction(() => store.stack.setMode('remote'));
    expect(read(() => store.configuration.get('stackMode'))).toBe('remote');
    runInAction(() => store.stack.resetConfiguration());
    expect(read(() => store.stack.configuration)).toBe(DEFAULT_STACK_CONFIGURATION);
    expect(read(() => store.configuration.get('stackMode'))).toBe('remote');
    await eventually(() => expect(fake.callsOf('plugin:store|save').length).toBeGreaterThan(0));

    const next = createTestStore();
    expect(read(() => next.stack.configuration.mode)).toBe('local');
    await eventually(() => expect(read(() => next.stack.configuration.mode)).toBe('remote'));
  });
});
