// Shared helpers of the stack tests: a store holding a small document, the
// window service of a recording fake host, and rendering with act.

import { act, type ReactNode } from 'react';
import type { Root } from 'react-dom/client';
import { runInAction } from 'mobx';
import type { PlainItem } from '../../document/document-file';
import { StoreContext } from '../../document/store-context';
import { TestStore } from '../../document/testing';
import { documentText, id, record } from '../../document/test-fixtures';
import type { FakeHost } from '../../host/fake-host';
import { StackStore } from '../store/stack-store';
import { mountPoint } from '../../view/mount-testing';

export { id, record };

export const DOC_PATH = '/docs/stack.vel';

/** The test store with the stack part, as the composition root builds it. */
export class StackTestStore extends TestStore {
  readonly stack = new StackStore(this);
}

/** A stack test store with no document, and `currentFile` current. */
export function createStackTestStore(currentFile: string | null = null): StackTestStore {
  const store = new StackTestStore();
  runInAction(() => store.file.setCurrentFile(currentFile));
  return store;
}

/** A store with the document open (and its path current). */
export function storeWith(records: PlainItem[], path: string | null = DOC_PATH): StackTestStore {
  const store = createStackTestStore(path);
  runInAction(() => store.pool.JSONToPool(documentText(records), path));
  return store;
}

/**
 * root: p (p1, p2 finished, p3), q (folder: qa (qa1, qa2), qb), r (leaf)
 */
export function stackDocument(): PlainItem[] {
  return [
    record('p', 'root', 'a0'),
    record('q', 'root', 'a1'),
    record('r', 'root', 'a2'),
    record('pone', 'p', 'a0'),
    record('ptwo', 'p', 'a1', { finished: true, finishedAt: '2024-05-02T08:30:00.000Z' }),
    record('pthree', 'p', 'a2'),
    record('qa', 'q', 'a0'),
    record('qb', 'q', 'a1'),
    record('qaone', 'qa', 'a0'),
    record('qatwo', 'qa', 'a1'),
  ];
}

export interface WindowState {
  scale: number;
  inner: { width: number; height: number };
  outer: { x: number; y: number };
  decorated: boolean;
  resizable: boolean;
  closable: boolean;
  minimizable: boolean;
  maximizable: boolean;
  alwaysOnTop: boolean;
  monitor: { name: string; size: { width: number; height: number }; position: { x: number; y: number }; scaleFactor: number } | null;
}

/** A window service on the fake host that keeps state in physical pixels, as the shell does. */
export function installWindowService(fake: FakeHost, initial: Partial<WindowState> = {}): WindowState {
  const state: WindowState = {
    scale: 1,
    inner: { width: 1280, height: 800 },
    outer: { x: 0, y: 0 },
    decorated: true,
    resizable: true,
    closable: true,
    minimizable: true,
    maximizable: true,
    alwaysOnTop: false,
    monitor: { name: 'fake', size: { width: 1920, height: 1080 }, position: { x: 0, y: 0 }, scaleFactor: 1 },
    ...initial,
  };
  const w = (name: string, fn: (args: Record<string, unknown>) => unknown) => fake.handle(`plugin:window|${name}`, fn);
  w('scale_factor', () => state.scale);
  w('inner_size', () => ({ ...state.inner }));
  w('outer_position', () => ({ ...state.outer }));
  w('current_monitor', () => state.monitor);
  w('is_decorated', () => state.decorated);
  w('is_resizable', () => state.resizable);
  w('is_closable', () => state.closable);
  w('is_minimizable', () => state.minimizable);
  w('is_maximizable', () => state.maximizable);
  w('set_always_on_top', (a) => {
    state.alwaysOnTop = a.value as boolean;
    return null;
  });
  w('set_decorations', (a) => {
    state.decorated = a.value as boolean;
    return null;
  });
  w('set_resizable', (a) => {
    state.resizable = a.value as boolean;
    return null;
  });
  w('set_closable', (a) => {
    state.closable = a.value as boolean;
    return null;
  });
  w('set_minimizable', (a) => {
    state.minimizable = a.value as boolean;
    return null;
  });
  w('set_maximizable', (a) => {
    state.maximizable = a.value as boolean;
    return null;
  });
  w('set_title_bar_style', () => {
    throw 'Title bar styles are not supported on this platform';
  });
  w('set_focus', () => null);
  w('start_dragging', () => null);
  w('set_size', (a) => {
    const v = a.value as { type: string; width: number; height: number };
    const f = v.type === 'Logical' ? state.scale : 1;
    state.inner = { width: Math.round(v.width * f), height: Math.round(v.height * f) };
    return null;
  });
  w('set_position', (a) => {
    const v = a.value as { type: string; x: number; y: number };
    const f = v.type === 'Logical' ? state.scale : 1;
    state.outer = { x: Math.round(v.x * f), y: Math.round(v.y * f) };
    return null;
  });
  return state;
}

/** The window operations asked of the fake, in order, with their values. */
export function windowOps(fake: FakeHost): string[] {
  return fake.calls
    .filter((c) => c.command.startsWith('plugin:window|set_'))
    .map((c) => {
      const name = c.command.slice('plugin:window|'.length);
      const v = c.args.value as Record<string, unknown> | boolean | string | undefined;
      if (v && typeof v === 'object') {
        const { type: _type, ...rest } = v;
        return `${name}(${Object.values(rest).join(', ')})`;
      }
      return v === undefined ? `${name}()` : `${name}(${String(v)})`;
    });
}

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Mounted {
  container: HTMLElement;
  root: Root;
  rerender: (node: ReactNode) => void;
  unmount: () => void;
}

export function mount(node: ReactNode, store: TestStore): Mounted {
  const { container, root } = mountPoint();
  const wrap = (n: ReactNode) => <StoreContext.Provider value={store}>{n}</StoreContext.Provider>;
  act(() => root.render(wrap(node)));
  return {
    container,
    root,
    rerender: (n) => act(() => root.render(wrap(n))),
    unmount: () => {
      act(() => root.unmount());
      container.remove();
    },
  };
}

/** Lets pending promises and effects run. */
export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i += 1) {
    await act(async () => {
      await Promise.resolve();
    });
  }
}

// Taken before any test fakes the timers: the waits below go on in real time
// while the code under test may run on fake timers.
const realSetTimeout = globalThis.setTimeout;
const nextTurn = (globalThis as unknown as { setImmediate: (cb: () => void) => void }).setImmediate;

/**
 * Waits until `check` passes (returns without throwing), looking every 10 ms
 * and flushing React in between; gives the check's last error after 3,000
 * looks. What comes over the loopback service can take seconds on a busy
 * machine: the budget is a number of looks, which a busy machine stretches,
 * not a time it shortens. Fake timers are left alone.
 */
export async function eventually<T>(check: () => T, looks = 3000): Promise<T> {
  for (let count = 0; ; count += 1) {
    try {
      return check();
    } catch (error) {
      if (count >= looks) throw error;
    }
    await act(async () => {
      await new Promise((resolve) => realSetTimeout(resolve, 10));
    });
  }
}

/** `eventually` for a condition that is true or false. */
export function until(check: () => boolean): Promise<void> {
  return eventually(() => {
    if (!check()) throw new Error(`still not so: ${check.toString()}`);
  });
}

/** Lets the event loop run `count` turns, flushing React after each. */
export async function turns(count: number): Promise<void> {
  for (let i = 0; i < count; i += 1) {
    await act(async () => {
      await new Promise<void>((resolve) => nextTurn(resolve));
    });
  }
}

export function click(element: Element | null): void {
  if (!element) throw new Error('nothing to click');
  act(() => {
    element.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 }));
  });
}

export function byLabel(root: ParentNode, label: string): HTMLButtonElement {
  const found = root.querySelector<HTMLButtonElement>(`[aria-label="${label}"]`);
  if (!found) throw new Error(`no element labelled ${label}`);
  return found;
}
