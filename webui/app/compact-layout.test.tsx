// @vitest-environment jsdom
// The main layout with the stack's dialog, runner and compact window in its slots.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { Toast } from '@base-ui/react/toast';
import { act } from 'react';
import { runInAction } from 'mobx';
import { installFakeHost, type FakeHost } from '../host/fake-host';
import { setHost } from '../host/host';
import { HotkeysProvider } from '../view/hotkeys';
import { byLabel, click, id, installWindowService, mount, settle, stackDocument, storeWith, type Mounted, type StackTestStore } from '../stack/testing/fixtures';

vi.mock('../view/menus', () => ({
  ContextMenu: () => null,
  CommandMenu: () => null,
  FilesDialog: () => null,
}));

const { MainLayout } = await import('./MainLayout');
const { slotHooks, slots } = await import('./slots');
const { StackDialog, StackRunner, useCompactWindow } = await import('../stack/index');

let fake: FakeHost;
let store: StackTestStore;
let page: Mounted | null = null;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  fake = installFakeHost();
  fake.handle('show_window', () => null);
  fake.handle('get_startup_file', () => null);
  fake.handle('plugin:app|version', () => '0.8.6');
  store = storeWith(stackDocument());
  slots.columns = () => <div className="normal-view">columns</div>;
  // The other dialogs, whose scripts load apart, have their own tests.
  for (const name of ['printDialog', 'settingsDialog', 'movePicker', 'searchDialog', 'trashDialog', 'templateMenu', 'fileGuard'] as const) {
    slots[name] = () => null;
  }
  slots.stackDialog = StackDialog;
  slots.stackRunner = StackRunner;
  slotHooks.useCompactWindow = useCompactWindow;
});
afterEach(() => {
  page?.unmount();
  page = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
});

const flush = () => act(async () => void (await vi.runAllTimersAsync()));
const view = () => page!.container;

function layout() {
  const w = installWindowService(fake);
  page = mount(
    <Toast.Provider>
      <HotkeysProvider>
        <MainLayout />
      </HotkeysProvider>
    </Toast.Provider>,
    store,
  );
  return w;
}

describe('a local run in the main layout', () => {
  test('the window becomes the strip; finishing and closing restore it, stop the run and keep the finished item', async () => {
    const w = layout();
    expect(view().querySelector('.normal-view')).not.toBeNull();
    act(() => runInAction(() => store.stack.startLocalStack([{ id: id('pone'), text: 'pone', finished: false }])));
    await flush();
    expect(view().querySelector('.local-stack-runner')).not.toBeNull();
    expect([w.inner, w.alwaysOnTop, w.decorated, w.resizable]).toEqual([{ width: 400, height: 50 }, true, false, false]);
    click(byLabel(view(), 'Mark complete'));
    expect(view().textContent).toContain('All Done!');
    click(byLabel(view(), 'Close'));
    expect(view().querySelector('.local-stack-runner')).toBeNull();
    await flush();
    await settle();
    expect(view().querySelector('.normal-view')).not.toBeNull();
    expect(runInAction(() => store.stack.localStack.isRunning)).toBe(false);
    expect([w.inner, w.alwaysOnTop, w.decorated, w.resizable]).toEqual([{ width: 1280, height: 800 }, false, true, true]);
    expect(runInAction(() => store.pool.getItemById(id('pone'))!.finished)).toBe(true);
    expect(JSON.parse(fake.files.get('/docs/stack.vel') ?? '[]').find((r: { id: string }) => r.id === id('pone'))?.finished).toBe(true);
  });

  test('a failed entry puts the window back and ends the run, so commands apply again', async () => {
    const w = layout();
    fake.failCommand('plugin:window|set_size', 'refused', 1);
    act(() => runInAction(() => store.stack.startLocalStack([{ id: id('pone'), text: 'pone', finished: false }])));
    await flush();
    await settle();
    expect(runInAction(() => [store.stack.localStack.isRunning, store.ui.context])).toEqual([false, 'none']);
    expect(view().querySelector('.normal-view')).not.toBeNull();
    expect([w.alwaysOnTop, w.decorated, w.resizable]).toEqual([false, true, true]);
    expect(fake.callsOf('plugin:window|set_size').map((c) => c.args.value)).toContainEqual({ type: 'Logical', width: 1280, height: 800 });
  });
});
