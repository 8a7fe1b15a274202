// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { act, useState } from 'react';
import { installFakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';
import { createStackTestStore, click, mount, type StackTestStore, type Mounted } from '../testing/fixtures';
import type { StackConfiguration, StackTimer } from '../types';
import { DEFAULT_STACK_CONFIGURATION } from '../types';
import { DURATION_ITEMS, MODE_ITEMS, timerForType } from './choices';
import { ConfigurationPanel, RunningTaskList, TaskPreview, TimerSettings } from './panels';

let page: Mounted | null = null;
let store: StackTestStore;
let timer: StackTimer | undefined;

beforeEach(() => {
  vi.useFakeTimers({ now: new Date(2025, 2, 1, 14, 3, 0), toFake: ['Date'] });
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  installFakeHost();
  store = createStackTestStore();
  timer = undefined;
});
afterEach(() => {
  page?.unmount();
  page = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
});

function Timer() {
  const [value, setValue] = useState<StackTimer | undefined>(undefined);
  timer = value;
  return <TimerSettings timer={value} includeBreadcrumb onTimerChange={setValue} onBreadcrumbChange={() => undefined} />;
}

const labels = () => [...document.querySelectorAll('.settings-row .w-label')].map((e) => e.textContent);
const trigger = (label: string) => document.querySelector<HTMLElement>(`[aria-label="${label}"]`)!;
async function choose(selectLabel: string, option: string) {
  const t = trigger(selectLabel);
  await act(async () => {
    t.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button: 0 }));
    t.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
    t.click();
    await Promise.resolve();
  });
  await act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });
  const item = [...document.querySelectorAll<HTMLElement>('.stack-select__popup[data-open] .stack-select__item')].find(
    (e) => e.querySelector('.stack-select__label')?.textContent === option,
  );
  if (!item) throw new Error(`no option ${option}`);
  act(() => void item.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button: 0 })));
  click(item);
  await act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });
}

describe('timer settings', () => {
  test('no timer: only the breadcrumb switch and the type; "Duration" adds its select at 30 minutes', async () => {
    page = mount(<Timer />, store);
    expect(labels()).toEqual(['Display Breadcrumb', 'Timer Type']);
    await choose('Timer Type', 'Duration');
    expect(timer).toEqual({ type: 'duration', minutes: 30 });
    expect(labels()).toEqual(['Display Breadcrumb', 'Timer Type', 'Duration']);
    expect(trigger('Duration').textContent).toBe('30 minutes');
  });

  test('pomodoro defaults come back after another type; each interval keeps the other', async () => {
    page = mount(<Timer />, store);
    await choose('Timer Type', 'Pomodoro');
    await choose('Work duration', '50 minutes');
    expect(timer).toEqual({ type: 'pomodoro', workMinutes: 50, breakMinutes: 5 });
    await choose('Break duration', '10 minutes');
    expect(timer).toEqual({ type: 'pomodoro', workMinutes: 50, breakMinutes: 10 });
    await choose('Timer Type', 'Duration');
    await choose('Timer Type', 'Pomodoro');
    expect(timer).toEqual({ type: 'pomodoro', workMinutes: 25, breakMinutes: 5 });
  });

  test('"Until" chosen later than the list was built shows its time as the label', async () => {
    page = mount(<Timer />, store);
    vi.setSystemTime(new Date(2025, 2, 1, 14, 59, 0));
    await choose('Timer Type', 'Until');
    expect(timer).toMatchObject({ type: 'until', time: '15:10' });
    expect(trigger('End time').textContent).toBe('15:10');
    expect(timerForType('until', new Date(2025, 2, 1, 14, 3))).toMatchObject({ time: '14:15' });
  });
});

describe('configuration panel', () => {
  test('"Don\'t Sync Status" on turns the sync off; the mode list offers Remote first', async () => {
    let fields: Partial<StackConfiguration> = {};
    page = mount(
      <ConfigurationPanel
        stackScope="column"
        config={{ ...DEFAULT_STACK_CONFIGURATION }}
        onScopeChange={() => undefined}
        onModeChange={() => undefined}
        onConfigChange={(f) => (fields = f)}
      />,
      store,
    );
    const switches = document.querySelectorAll<HTMLElement>('[role="switch"]');
    expect([...switches].map((s) => s.getAttribute('aria-checked'))).toEqual(['false', 'false']);
    click(switches[1]);
    expect(fields).toEqual({ syncFinishedStatus: false });
    expect(MODE_ITEMS.map((e) => e.value)).toEqual(['remote', 'local']);
    expect(DURATION_ITEMS.map((e) => e.label)).toHaveLength(15);
  });
});

describe('task lists', () => {
  test('the preview shows breadcrumbs joined, finished tasks struck through', () => {
    page = mount(
      <TaskPreview
        tasks={[
          { id: 'a', text: 'one', finished: false, breadcrumb: ['p', 'q'] },
          { id: 'b', text: 'two', finished: true, breadcrumb: [] },
        ]}
      />,
      store,
    );
    expect([...document.querySelectorAll('.stack-task__breadcrumb')].map((e) => e.textContent)).toEqual(['p › q']);
    expect(document.querySelector('.stack-task__text--finished')?.textContent).toBe('two');
  });

  test('the running list: progress, dimmed finished rows, and "No tasks"', () => {
    page = mount(<RunningTaskList tasks={[{ id: 'a', finished: true, text: 'one' }, { id: 'b', finished: false }]} />, store);
    expect(document.querySelector('.stack-running__count')?.textContent).toBe('1 / 2');
    expect((document.querySelector('.stack-running__fill') as HTMLElement).style.width).toBe('50%');
    expect(document.querySelectorAll('.stack-running__row--finished')).toHaveLength(1);
    page.rerender(<RunningTaskList tasks={[]} />);
    expect(document.querySelector('.stack-running__empty')?.textContent).toContain('No tasks');
  });
});
