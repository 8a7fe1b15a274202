// @vitest-environment jsdom
import { runInAction } from 'mobx';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { StoreContext } from '../../document/store-context';
import { createTestStore, type TestStore } from '../../document/testing';
import { documentText, id, record, sampleDocument } from '../../document/test-fixtures';
import { installFakeHost, type FakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';
import { HotkeysProvider } from '../hotkeys';
import { App } from './App';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const PATH = '/docs/list.vel';
const OTHER = '/docs/other.vel';

let fake: FakeHost;
let store: TestStore;
let container: HTMLDivElement;
let root: Root;
let errors: MockInstance;
let startupFile: string | null;

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const currentFile = () => runInAction(() => store.file.currentFile);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  fake = installFakeHost();
  startupFile = PATH;
  fake.handle('show_window', () => null);
  fake.handle('plugin:app|version', () => '0.8.6');
  fake.handle('get_startup_file', () => {
    const answer = startupFile;
    startupFile = null;
    return answer;
  });
  fake.files.set(PATH, documentText(sampleDocument()));
  fake.files.set(OTHER, documentText([record('x', 'root', 'a0')]));
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
  store = createTestStore(null);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
});

function mount() {
  act(() =>
    root.render(
      <StoreContext.Provider value={store}>
        <HotkeysProvider>
          <App />
        </HotkeysProvider>
      </StoreContext.Provider>,
    ),
  );
}

describe('App and the main layout', () => {
  test('nothing is shown before the settings have loaded; then the layout with the version', async () => {
    fake.hold('plugin:store|load');
    store = createTestStore(null);
    mount();
    await settle();
    expect(container.innerHTML).toBe('');
    expect(fake.callsOf('show_window')).toHaveLength(1);
    fake.release('plugin:store|load');
    await settle();
    expect(container.querySelector('main.app[data-version="0.8.6"]')).not.toBeNull();
    expect(fake.callsOf('show_window')).toHaveLength(2);
  });

  test('opens the document named at start, then each document the host hands over, until unmounted', async () => {
    mount();
    await settle();
    await settle();
    expect(currentFile()).toBe(PATH);
    expect(runInAction(() => [...store.ui.selection])).toEqual([id('a')]);

    act(() => fake.emit('file-opened', OTHER));
    await settle();
    expect(currentFile()).toBe(OTHER);

    act(() => root.unmount());
    root = createRoot(container);
    act(() => fake.emit('file-opened', PATH));
    await settle();
    expect(currentFile()).toBe(OTHER);
  });

  test('a failing start-up query is logged and opens nothing', async () => {
    fake.failCommand('get_startup_file', 'bridge closed');
    mount();
    await settle();
    await settle();
    expect(currentFile()).toBeNull();
    expect(errors).toHaveBeenCalledWith('❌ Error configuring file association:', 'bridge closed');
  });
});

test('in strict mode the document named at start still opens', async () => {
  const { StrictMode } = await import('react');
  act(() =>
    root.render(
      <StrictMode>
        <StoreContext.Provider value={store}>
          <HotkeysProvider>
            <App />
          </HotkeysProvider>
        </StoreContext.Provider>
      </StrictMode>,
    ),
  );
  await settle();
  await settle();
  expect(currentFile()).toBe(PATH);
  act(() => fake.emit('file-opened', OTHER));
  await settle();
  expect(currentFile()).toBe(OTHER);
  expect(fake.callsOf('plugin:fs|read_text_file')).toHaveLength(2);
});
