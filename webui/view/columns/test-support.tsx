// Rendering the column views against a test store, for the view tests.

import { runInAction } from 'mobx';
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { vi } from 'vitest';
import { StoreContext } from '../../document/store-context';
import { createTestStore, type TestStore } from '../../document/testing';
import { documentText } from '../../document/test-fixtures';
import type { PlainItem } from '../../document/document-file';
import { HotkeysProvider } from '../hotkeys';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface ViewHarness {
  store: TestStore;
  container: HTMLDivElement;
  render(node: ReactNode): void;
  /** Runs `fn` inside an action and lets React draw the result. */
  change(fn: () => void): void;
  read<T>(fn: () => T): T;
  cleanup(): void;
}

export function viewHarness(records: PlainItem[] = [], file: string | null = '/docs/list.vel'): ViewHarness {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  const store = createTestStore(file);
  runInAction(() => store.pool.JSONToPool(documentText(records)));
  const container = document.createElement('div');
  document.body.appendChild(container);
  let root: Root | null = createRoot(container);
  return {
    store,
    container,
    render(node) {
      act(() =>
        root!.render(
          <StoreContext.Provider value={store}>
            <HotkeysProvider>{node}</HotkeysProvider>
          </StoreContext.Provider>,
        ),
      );
    },
    change(fn) {
      act(() => runInAction(fn));
    },
    read(fn) {
      return runInAction(fn);
    },
    cleanup() {
      if (root) act(() => root!.unmount());
      root = null;
      container.remove();
      // The views read observables only inside reactions and actions.
      const strict = warn.mock.calls.filter((call) => /mobx/i.test(String(call[0])));
      vi.restoreAllMocks();
      if (strict.length > 0) throw new Error(`MobX strict-mode warnings: ${strict.map((c) => String(c[0])).join('; ')}`);
    },
  };
}

/** Presses a key on the element (the document's body by default). */
export function pressKey(
  key: string,
  modifiers: Partial<Pick<KeyboardEventInit, 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>> = {},
  target: EventTarget = document.body,
): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

/** Lets pending timers of `ms` run and React draw what they changed. */
export function advance(ms: number): void {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

/** Lets what runs once the last command has returned run, then timers of `ms`, and React draw what they changed. */
export async function settle(ms = 0): Promise<void> {
  await act(async () => {
    await Promise.resolve();
    vi.advanceTimersByTime(ms);
  });
}

export function rowOf(container: ParentNode, itemId: string): HTMLElement | null {
  return container.querySelector(`.item-container[data-id="${itemId}"]`);
}
