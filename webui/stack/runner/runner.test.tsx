// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { act } from 'react';
import { runInAction } from 'mobx';
import { byLabel, click, id, mount, stackDocument, storeWith, type StackTestStore, type Mounted } from '../testing/fixtures';
import { installFakeHost, type FakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';
import type { StackTask, StackTimer } from '../types';
import { LocalStackRunner } from './LocalStackRunner';

let fake: FakeHost;
let store: StackTestStore;
let page: Mounted | null = null;
let closes = 0;

beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2025-03-01T09:00:00.000Z') });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  fake = installFakeHost();
  fake.handle('plugin:window|start_dragging', () => null);
  store = storeWith(stackDocument());
  closes = 0;
});
afterEach(() => {
  page?.unmount();
  page = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
});

const task = (name: string, extra: Partial<StackTask> = {}): StackTask => ({ id: id(name), text: name, finished: false, ...extra });

function run(tasks: StackTask[], timer?: StackTimer) {
  runInAction(() => {
    store.stack.updateConfiguration({ timer });
    store.stack.startLocalStack(tasks);
  });
  page = mount(<LocalStackRunner onClose={() => (closes += 1)} />, store);
}

const root = () => page!.container.firstElementChild as HTMLElement;
const text = () => root().querySelector('.local-stack-runner__text')?.textContent;
const breadcrumb = () => root().querySelector('.local-stack-runner__breadcrumb')?.textContent ?? null;
const barWidth = (kind: 'task' | 'timer') =>
  (root().querySelector(`[data-bar="${kind}"] .local-stack-runner__fill`) as HTMLElement | null)?.style.width ?? null;
const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe('task view', () => {
  test('an empty list: "No task", both navigation buttons off, complete does nothing', () => {
    run([]);
    expect(text()).toBe('No task');
    expect(barWidth('task')).toBe('0%');
    expect([byLabel(root(), 'Previous task').disabled, byLabel(root(), 'Next task').disabled]).toEqual([true, true]);
    click(byLabel(root(), 'Mark complete'));
    expect(runInAction(() => store.history.undoStack.length)).toBe(0);
    expect(barWidth('timer')).toBeNull();
  });

  test.each([
    ['with a breadcrumb', task('pone', { breadcrumb: ['p', 'deep'] }), 'p › deep', 'pone'],
    ['with an empty breadcrumb', task('pone', { breadcrumb: [] }), null, 'pone'],
    ['with an empty text', task('pone', { text: '' }), null, ''],
    ['with markup in its text', task('pone', { text: '<b>x</b>' }), null, '<b>x</b>'],
  ])('a task %s', (_name, t, crumb, line) => {
    run([t]);
    expect(breadcrumb()).toBe(crumb);
    expect(text()).toBe(line);
    expect(root().querySelector('b')).toBeNull();
  });

  test('navigation, completion moving back to the first unfinished task, reopening, then the done view', () => {
    run([task('pone'), task('pthree'), task('r')]);
    expect(root().className).toContain('local-stack-runner--starting');
    advance(600);
    expect(root().className).not.toContain('local-stack-runner--starting');
    expect(byLabel(root(), 'Previous task').disabled).toBe(true);
    click(byLabel(root(), 'Next task'));
    click(byLabel(root(), 'Next task'));
    expect(text()).toBe('r');
    expect(byLabel(root(), 'Next task').disabled).toBe(true);
    click(byLabel(root(), 'Mark complete'));
    expect(text()).toBe('pone');
    expect(parseFloat(barWidth("task")!)).toBeCloseTo(100 / 3, 9);
    click(byLabel(root(), 'Mark complete'));
    click(byLabel(root(), 'Previous task'));
    expect(text()).toBe('pone');
    click(byLabel(root(), 'Mark incomplete'));
    expect(text()).toBe('pone');
    expect(byLabel(root(), 'Mark complete')).toBeTruthy();
    click(byLabel(root(), 'Mark complete'));
    click(byLabel(root(), 'Mark complete'));
    expect(root().className).toContain('local-stack-runner--done');
    expect(root().textContent).toContain('🎉');
    expect(root().textContent).toContain('All Done!');
    expect([...root().querySelectorAll('button')].map((b) => b.getAttribute('aria-label'))).toEqual(['Close']);
    click(byLabel(root(), 'Close'));
    expect(closes).toBe(1);
    // Each completion of a document item was one undo step.
    expect(runInAction(() => store.history.undoStack.map((t) => t.trigger?.name))).toEqual([
      'StackSyncStatus', 'StackSyncStatus', 'StackSyncStatus', 'StackSyncStatus', 'StackSyncStatus',
    ]);
  });

  test('a press on the text starts a window drag; one on a button does not', () => {
    run([task('pone')]);
    const press = (el: Element, button = 0) =>
      act(() => void el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button })));
    press(root().querySelector('.local-stack-runner__text')!);
    press(byLabel(root(), 'Next task'));
    press(root().querySelector('.local-stack-runner__text')!, 2);
    expect(fake.callsOf('plugin:window|start_dragging')).toHaveLength(1);
  });
});

describe('timers', () => {
  test('no timer: no bottom bar and no break view', () => {
    run([task('pone')]);
    advance(5000);
    expect(barWidth('timer')).toBeNull();
  });

  test('a duration bar follows the clock, and a 10-minute jump shows after one tick', () => {
    run([task('pone')], { type: 'duration', minutes: 30 });
    expect(barWidth('timer')).toBe('0%');
    advance(180_000);
    expect(parseFloat(barWidth('timer')!)).toBeCloseTo(10, 5);
    // The wall clock jumps ten minutes; the timers count from the start, not from ticks.
    vi.setSystemTime(Date.now() + 600_000);
    advance(100);
    expect(parseFloat(barWidth('timer')!)).toBeCloseTo(((180 + 600 + 0.1) / 1800) * 100, 3);
  });

  test('a pomodoro break shows only Close; the same task comes back after it; no break once all is done', () => {
    run([task('pone'), task('pthree')], { type: 'pomodoro', workMinutes: 1, breakMinutes: 1 });
    advance(60_000);
    expect(root().className).toContain('local-stack-runner--break');
    expect(root().textContent).toContain('Break');
    expect([...root().querySelectorAll('button')].map((b) => b.getAttribute('aria-label'))).toEqual(['Close']);
    expect(parseFloat(barWidth('timer')!)).toBeCloseTo(0, 5);
    advance(30_000);
    expect(parseFloat(barWidth('timer')!)).toBeCloseTo(50, 5);
    advance(30_000);
    expect(text()).toBe('pone');
    runInAction(() => {
      store.stack.markTaskComplete(id('pone'));
      store.stack.markTaskComplete(id('pthree'));
    });
    advance(60_000);
    expect(root().className).toContain('local-stack-runner--done');
  });

  test('pomodoro 0/0 gives an empty bar, never NaN', () => {
    run([task('pone')], { type: 'pomodoro', workMinutes: 0, breakMinutes: 0 });
    advance(1000);
    expect(barWidth('timer')).toBe('0%');
  });
});
