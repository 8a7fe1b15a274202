// @vitest-environment jsdom
// The compact strip against a recording window service of the fake host.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { act } from 'react';
import { runInAction } from 'mobx';
import {
  installWindowService,
  mount,
  stackDocument,
  storeWith,
  windowOps,
  type StackTestStore,
  type Mounted,
  type WindowState,
} from '../testing/fixtures';
import { installFakeHost, type FakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';
import { nearest, useCompactWindow, type CompactWindow, type CompactWindowOptions } from './useCompactWindow';

let fake: FakeHost;
let store: StackTestStore;
let page: Mounted | null = null;
let hook: CompactWindow;
let logs: string[];
let errors: unknown[][];

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  logs = [];
  errors = [];
  vi.spyOn(console, 'log').mockImplementation((...args: unknown[]) => void logs.push(args.map(String).join(' ')));
  vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) => void errors.push(args));
  fake = installFakeHost();
  store = storeWith(stackDocument());
  probeOptions = {};
});
afterEach(() => {
  page?.unmount();
  page = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
});

let probeOptions: CompactWindowOptions = {};
function Probe() {
  hook = useCompactWindow(undefined, probeOptions);
  return null;
}

function withWindow(initial: Partial<WindowState>) {
  const w = installWindowService(fake, initial);
  page = mount(<Probe />, store);
  return w;
}

async function call<T>(fn: () => Promise<T>): Promise<T> {
  let result!: T;
  await act(async () => {
    const running = fn();
    await vi.runAllTimersAsync();
    result = await running;
  });
  return result;
}

const setPositions = () => windowOps(fake).filter((op) => op.startsWith('set_position'));

test('nearest rounds halves upward', () => {
  expect([nearest(2.5), nearest(-2.5), nearest(-2.6), nearest(800.8), nearest(560)]).toEqual([3, -2, -3, 801, 560]);
});

describe('entering', () => {
  test.each([
    ['a 3840 × 2160 monitor at scale 2', { x: 0, y: 0 }, { width: 3840, height: 2160 }, 2, 'set_position(760, 40)'],
    ['a monitor left of the main one', { x: -1920, y: 0 }, { width: 1920, height: 1080 }, 1, 'set_position(-1160, 40)'],
  ])('first run on %s', async (_name, position, size, scaleFactor, expected) => {
    withWindow({ scale: scaleFactor, monitor: { name: 'm', position, size, scaleFactor } });
    await call(() => hook.enterCompactMode());
    expect(hook.isCompactMode).toBe(true);
    expect(windowOps(fake)).toEqual(['set_always_on_top(true)', 'set_decorations(false)', 'set_resizable(false)', 'set_size(400, 50)', expected]);
    expect(hook.isCompactMode).toBe(true);
  });

  test('a stored position is used without asking for the monitor', async () => {
    runInAction(() => store.configuration.set('compactWindowPosition', { x: 12, y: -7 }));
    withWindow({});
    await call(() => hook.enterCompactMode());
    expect(setPositions()).toEqual(['set_position(12, -7)']);
    expect(fake.callsOf('plugin:window|current_monitor')).toHaveLength(0);
  });

  test.each([
    ['no monitor', () => null],
    ['a failing monitor query', () => {
      throw 'no monitor here';
    }],
  ])('%s leaves the window where it is, silently', async (_name, monitor) => {
    withWindow({});
    fake.handle('plugin:window|current_monitor', monitor);
    await call(() => hook.enterCompactMode());
    expect(hook.isCompactMode).toBe(true);
    expect(setPositions()).toEqual([]);
    expect(errors).toEqual([]);
  });

  test('a failing step logs, stays normal and undoes nothing', async () => {
    probeOptions = { leaveRunOnFailure: false };
    withWindow({});
    fake.failCommand('plugin:window|set_size', 'size refused');
    await call(() => hook.enterCompactMode());
    expect(errors).toEqual([['Failed to enter compact mode:', 'size refused']]);
    expect(hook.isCompactMode).toBe(false);
    expect(windowOps(fake)).toEqual(['set_always_on_top(true)', 'set_decorations(false)', 'set_resizable(false)', 'set_size(400, 50)']);
  });
});

describe('moves while compact', () => {
  test('each move stores the logical position read from the window; exit stops storing', async () => {
    const w = withWindow({ scale: 2 });
    await call(() => hook.enterCompactMode());
    w.outer = { x: -5, y: 81 };
    await act(async () => {
      fake.emit('moved', { x: 999, y: 999 });
      await vi.runAllTimersAsync();
    });
    expect(runInAction(() => store.configuration.get('compactWindowPosition'))).toEqual({ x: -2, y: 41 });
    await call(() => hook.exitCompactMode());
    w.outer = { x: 500, y: 500 };
    await act(async () => {
      fake.emit('moved', { x: 500, y: 500 });
      await vi.runAllTimersAsync();
    });
    expect(runInAction(() => store.configuration.get('compactWindowPosition'))).toEqual({ x: -2, y: 41 });
  });
});

describe('exiting', () => {
  test('with a frame: the whole sequence with its waits, then focus; the saved size comes back', async () => {
    const w = withWindow({ scale: 1.25, inner: { width: 1001, height: 700 }, outer: { x: 126, y: 50 }, maximizable: false });
    await call(() => hook.enterCompactMode());
    fake.calls.length = 0;
    logs.length = 0;
    const times: [string, number][] = [];
    const start = Date.now();
    for (const name of ['set_decorations', 'set_size', 'set_focus']) {
      const original = name;
      fake.handle(`plugin:window|${original}`, (a) => {
        times.push([original, Date.now() - start]);
        if (original === 'set_decorations') w.decorated = a.value as boolean;
        if (original === 'set_size') {
          const v = a.value as { width: number; height: number };
          w.inner = { width: v.width * w.scale, height: v.height * w.scale };
        }
        return null;
      });
    }
    await call(() => hook.exitCompactMode());
    expect(hook.isCompactMode).toBe(false);
    expect(windowOps(fake)).toEqual([
      'set_always_on_top(false)',
      'set_closable(true)',
      'set_minimizable(true)',
      'set_maximizable(false)',
      'set_position(101, 40)',
      'set_title_bar_style(visible)',
      'set_resizable(true)',
      'set_size(801, 560)',
      'set_decorations(true)',
      'set_size(802, 560)',
      'set_size(801, 560)',
      'set_focus()',
    ]);
    expect(times).toEqual([
      ['set_size', 0],
      ['set_decorations', 120],
      ['set_size', 220],
      ['set_size', 240],
      ['set_focus', 240],
    ]);
    expect(logs).toEqual([
      expect.stringMatching(/^\[exitCompactMode\] Starting, previousState: /),
      '[exitCompactMode] Setting alwaysOnTop to false',
      '[exitCompactMode] Restoring closable/minimizable/maximizable',
      '[exitCompactMode] Setting position: 101 40',
      '[exitCompactMode] Setting title bar style to visible',
      '[exitCompactMode] setTitleBarStyle failed: Title bar styles are not supported on this platform',
      '[exitCompactMode] Setting resizable: true',
      '[exitCompactMode] Setting size: 801 560',
      '[exitCompactMode] Waiting 120ms before setDecorations',
      '[exitCompactMode] Setting decorations to true',
      '[exitCompactMode] Setting focus',
      '[exitCompactMode] Complete, setting isCompactMode to false',
    ]);
    expect(hook.isCompactMode).toBe(false);
    expect(w.inner).toEqual({ width: 801 * 1.25, height: 700 });
  });

  test('without a frame before: no title bar step, no waits, no one-pixel resize', async () => {
    withWindow({ decorated: false });
    await call(() => hook.enterCompactMode());
    fake.calls.length = 0;
    logs.length = 0;
    await call(() => hook.exitCompactMode());
    expect(windowOps(fake)).toEqual([
      'set_always_on_top(false)',
      'set_closable(true)',
      'set_minimizable(true)',
      'set_maximizable(true)',
      'set_position(0, 0)',
      'set_resizable(true)',
      'set_size(1280, 800)',
      'set_focus()',
    ]);
    expect(logs.some((l) => l.includes('title bar') || l.includes('Waiting'))).toBe(false);
  });

  test('without a saved state: only always-on-top off, frame on, resizable on', async () => {
    withWindow({});
    await call(() => hook.exitCompactMode());
    expect(windowOps(fake)).toEqual(['set_always_on_top(false)', 'set_decorations(true)', 'set_resizable(true)']);
    expect(logs).toEqual(['[exitCompactMode] Starting, previousState: null', '[exitCompactMode] No previous state - using defaults']);
  });

  test('a failing step logs and stays compact with the saved state', async () => {
    withWindow({});
    await call(() => hook.enterCompactMode());
    fake.failCommand('plugin:window|set_position', 'no', 1);
    await call(() => hook.exitCompactMode());
    expect(errors).toEqual([['Failed to exit compact mode:', 'no']]);
    expect(hook.isCompactMode).toBe(true);
    fake.calls.length = 0;
    await call(() => hook.exitCompactMode());
    expect(hook.isCompactMode).toBe(false);
    expect(windowOps(fake)).toContain('set_size(1280, 800)');
  });
});
