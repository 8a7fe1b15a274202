// @vitest-environment jsdom
import { runInAction } from 'mobx';
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { HotkeysProvider } from '../view/hotkeys';
import type { RootStore } from './root-store';
import { rootStore, StoreContext, useStore, useTriggerHotkey } from './store-context';
import { createTestStore, type TestStore } from './testing';
import { documentText, id, sampleDocument, testTrigger } from './test-fixtures';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;
let store: TestStore;

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
  store = createTestStore('/docs/list.vel');
  runInAction(() => store.pool.JSONToPool(documentText(sampleDocument())));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.restoreAllMocks();
});

function render(node: ReactNode) {
  act(() =>
    root.render(
      <StoreContext.Provider value={store}>
        <HotkeysProvider>{node}</HotkeysProvider>
      </StoreContext.Provider>,
    ),
  );
}

function press(key: string): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  act(() => {
    document.body.dispatchEvent(event);
  });
  return event;
}

const selectionOnly = { ...testTrigger('OnSelection'), context: ['selection'] };

function Binding({ callback, preventDefault }: { callback: () => void; preventDefault?: boolean }) {
  useTriggerHotkey(selectionOnly, 'delete', callback, { preventDefault });
  return null;
}

describe('useTriggerHotkey', () => {
  test('runs only in a context of the trigger; a prevented default is prevented even when refused', () => {
    const callback = vi.fn();
    render(<Binding callback={callback} preventDefault />);
    const refused = press('Delete');
    expect(callback).not.toHaveBeenCalled();
    expect(refused.defaultPrevented).toBe(true);

    runInAction(() => store.ui.selectedItem(id('a')));
    press('Delete');
    expect(callback).toHaveBeenCalledTimes(1);
  });

  test('a callback that changed between renders: the key runs the newest', () => {
    runInAction(() => store.ui.selectedItem(id('a')));
    const first = vi.fn();
    const second = vi.fn();
    render(<Binding callback={first} />);
    render(<Binding callback={second} />);
    const event = press('Delete');
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([0, 1]);
    expect(event.defaultPrevented).toBe(false);
  });
});

test('useStore outside any provider gives the one root store', () => {
  let seen: RootStore | undefined;
  function Probe() {
    seen = useStore();
    return null;
  }
  act(() => root.render(<Probe />));
  expect(seen).toBe(rootStore);
});
