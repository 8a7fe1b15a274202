// @vitest-environment jsdom
import { runInAction } from 'mobx';
import { act, useCallback, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { StoreContext } from '../document/store-context';
import { TestStore as CoreTestStore } from '../document/testing';
import { withFeatures } from './store';
import { documentText, id, record } from '../document/test-fixtures';
import { installFakeHost, type FakeHost } from '../host/fake-host';
import { setHost } from '../host/host';
import { HotkeysProvider } from '../view/hotkeys';
import { mountPoint, unmountPoint } from '../view/mount-testing';

// Every hook of the layout records its name when it runs, then does its work.
const hookCalls = vi.hoisted(() => [] as string[]);

vi.mock('../view/mouse', async (original) => {
  const actual = await original<typeof import('../view/mouse')>();
  const wrap =
    <A extends unknown[]>(name: string, hook: (...args: A) => void) =>
    (...args: A) => {
      hookCalls.push(name);
      hook(...args);
    };
  return {
    ...actual,
    useMouseMoveHandler: wrap('useMouseMoveHandler', actual.useMouseMoveHandler),
    useMouseDownHandler: wrap('useMouseDownHandler', actual.useMouseDownHandler),
    useMouseUpHandler: wrap('useMouseUpHandler', actual.useMouseUpHandler),
    useDragCopyModifier: wrap('useDragCopyModifier', actual.useDragCopyModifier),
  };
});
vi.mock('./hooks', async (original) => {
  const actual = await original<typeof import('./hooks')>();
  return {
    ...actual,
    useContextMenuHandler: () => {
      hookCalls.push('useContextMenuHandler');
      actual.useContextMenuHandler();
    },
    useContainerSize: (ref: Parameters<typeof actual.useContainerSize>[0]) => {
      hookCalls.push('useContainerSize');
      actual.useContainerSize(ref);
    },
    useStartupFile: () => {
      hookCalls.push('useStartupFile');
      actual.useStartupFile();
    },
  };
});
vi.mock('../view/bindings', async (original) => {
  const actual = await original<typeof import('../view/bindings')>();
  return {
    ...actual,
    useKeyboardBindings: () => {
      hookCalls.push('useKeyboardBindings');
      actual.useKeyboardBindings();
    },
  };
});
// The menus draw a mark of their own here; they have their own tests.
vi.mock('../view/menus', () => ({
  ContextMenu: () => <i data-mount="ContextMenu" />,
  CommandMenu: () => <i data-mount="CommandMenu" />,
  FilesDialog: () => <i data-mount="FilesDialog" />,
}));

const { App } = await import('./App');
const { FIRST_SCREEN_WAIT_MS } = await import('./MainLayout');
const { applyDpiZoom, zoomCorrection } = await import('./dpi-zoom');
const { slotHooks, slots } = await import('./slots');
type StackRunnerProps = import('./slots').StackRunnerProps;
type Slots = typeof slots;
type Hooks = typeof slotHooks;

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const PATH = '/docs/list.vel';
const OTHER = '/docs/other.vel';
const BROKEN = '/docs/broken.vel';

let fake: FakeHost;
/** The test store with the features' parts, as the application composes it. */
class TestStore extends withFeatures(CoreTestStore) {}

function createTestStore(currentFile: string | null): TestStore {
  const store = new TestStore();
  runInAction(() => store.file.setCurrentFile(currentFile));
  return store;
}

let store: TestStore;
let container: HTMLDivElement;
let root: Root;
let startupFile: string | null;
let scaleFactor: number;
let logs: MockInstance;
let errors: MockInstance;
let warnings: MockInstance;
const savedSlots: Slots = { ...slots };
const savedHooks: Hooks = { ...slotHooks };

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const read = <T,>(fn: () => T): T => runInAction(fn);
const currentFile = () => read(() => store.file.currentFile);

function marker(name: string) {
  return () => <i data-mount={name} />;
}

beforeEach(() => {
  vi.useFakeTimers();
  hookCalls.length = 0;
  logs = vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  warnings = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  fake = installFakeHost();
  startupFile = null;
  scaleFactor = 1;
  fake.handle('show_window', () => null);
  fake.handle('plugin:app|version', () => '0.8.6');
  fake.handle('plugin:window|scale_factor', () => scaleFactor);
  fake.handle('get_startup_file', () => {
    const answer = startupFile;
    startupFile = null;
    return answer;
  });
  fake.files.set(PATH, documentText([record('a', 'root', 'a0'), record('b', 'root', 'a1'), record('aone', 'a', 'a0')]));
  fake.files.set(OTHER, documentText([record('x', 'root', 'a0')]));
  fake.files.set(BROKEN, '{ not a document');
  for (const name of Object.keys(slots) as (keyof Slots)[]) {
    if (name !== 'stackRunner') (slots as unknown as Record<string, unknown>)[name] = marker(name);
  }
  ({ container, root } = mountPoint());
  store = createTestStore(null);
});

afterEach(async () => {
  // The strict observable-state configuration reports reads outside reactions as warnings.
  expect(warnings.mock.calls.filter((call) => /mobx/i.test(String(call[0])))).toEqual([]);
  await unmountPoint({ container, root });
  Object.assign(slots, savedSlots);
  Object.assign(slotHooks, savedHooks);
  document.documentElement.style.zoom = '';
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
});

function mount(node = <App />) {
  act(() =>
    root.render(
      <StoreContext.Provider value={store}>
        <HotkeysProvider>{node}</HotkeysProvider>
      </StoreContext.Provider>,
    ),
  );
}

async function mountLoaded() {
  mount();
  await settle();
  await settle();
}

async function openDocument(path = PATH) {
  act(() => fake.emit('file-opened', path));
  await settle();
  await settle();
}

const mounts = () => [...container.querySelectorAll('main.app > [data-mount]')].map((e) => e.getAttribute('data-mount'));

describe('application root and main layout', () => {
  test('nothing shows before the settings load; then the layout with the version, and show_window again', async () => {
    fake.hold('plugin:store|load');
    store = createTestStore(null);
    mount();
    await settle();
    expect(container.innerHTML).toBe('');
    expect(fake.callsOf('show_window')).toHaveLength(1);
    fake.release('plugin:store|load');
    await settle();
    await settle();
    expect(container.querySelector('main.app[data-version="0.8.6"]')).not.toBeNull();
    expect(fake.callsOf('show_window')).toHaveLength(2);
  });

  test('mounts the files dialog or the columns first, then every dialog in a fixed order; what the first screen does not show, once it is painted', async () => {
    await mountLoaded();
    const firstScreen = ['ContextMenu', 'CommandMenu', 'updateNotifier', 'helpPopup'];
    expect(mounts()).toEqual(['FilesDialog', ...firstScreen]);
    const dialogs = [
      'ContextMenu',
      'printDialog',
      'stackDialog',
      'settingsDialog',
      'CommandMenu',
      'movePicker',
      'searchDialog',
      'trashDialog',
      'templateMenu',
      'updateNotifier',
      'helpPopup',
      'fileGuard',
    ];
    // No frame is drawn here: the layout stops waiting for one.
    await act(() => vi.advanceTimersByTimeAsync(FIRST_SCREEN_WAIT_MS));
    expect(mounts()).toEqual(['FilesDialog', ...dialogs]);
    await openDocument();
    expect(currentFile()).toBe(PATH);
    expect(mounts()).toEqual(['columns', ...dialogs]);
  });

  test('the views the first screen does not show mount once its first frame has been drawn', async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal('cancelAnimationFrame', () => undefined);
    await mountLoaded();
    expect(mounts()).not.toContain('printDialog');
    act(() => frames.shift()!(performance.now()));
    expect(mounts()).not.toContain('printDialog');
    await settle();
    expect(mounts()).toContain('printDialog');
    expect(mounts()).toContain('fileGuard');
    vi.unstubAllGlobals();
  });

  test('runs its window-wide hooks in the fixed order', async () => {
    await mountLoaded();
    const firstRender = hookCalls.slice(0, 8);
    expect(firstRender).toEqual([
      'useMouseMoveHandler',
      'useMouseDownHandler',
      'useMouseUpHandler',
      'useKeyboardBindings',
      'useDragCopyModifier',
      'useContextMenuHandler',
      'useContainerSize',
      'useStartupFile',
    ]);
  });

  test('a press in the editor while editing keeps its default: the selection handler runs before the opener', async () => {
    await mountLoaded();
    await openDocument();
    const row = document.createElement('div');
    row.innerHTML = `<div class="column-content" data-id="root"><div class="item" data-id="${id('a')}">
      <span class="editor">a</span></div><span class="outside">x</span></div>`;
    document.body.appendChild(row);
    runInAction(() => store.ui.setEditingItemId(id('a')));
    const press = (target: Element) => {
      const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0 });
      act(() => {
        target.dispatchEvent(event);
      });
      return event.defaultPrevented;
    };
    expect(press(row.querySelector('.editor')!)).toBe(false);
    expect(press(row.querySelector('.outside')!)).toBe(true);
    row.remove();
  });

  test('publishes the manual update check while mounted', async () => {
    const checkForUpdates = vi.fn(async () => undefined);
    slotHooks.useUpdater = () => ({ checkForUpdates });
    await mountLoaded();
    expect(window.__checkForUpdates).toBe(checkForUpdates);
    act(() => root.unmount());
    root = createRoot(container);
    expect(window.__checkForUpdates).toBeUndefined();
  });

  test('reports its content size through a resize observer', async () => {
    const observed: Element[] = [];
    let notify: ResizeObserverCallback = () => undefined;
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: ResizeObserverCallback) {
          notify = callback;
        }
        observe(element: Element) {
          observed.push(element);
        }
        disconnect() {}
        unobserve() {}
      },
    );
    await mountLoaded();
    expect(observed.at(-1)).toBe(container.querySelector('main.app'));
    act(() => notify([{ contentRect: { width: 1050, height: 700 } } as ResizeObserverEntry], {} as ResizeObserver));
    expect(read(() => [store.ui.containerSize.width, store.ui.maxDisplayedColumns])).toEqual([1050, 3]);
    vi.unstubAllGlobals();
  });

  test('reads its size once before its first frame is painted, ahead of the observer', async () => {
    vi.stubGlobal(
      'ResizeObserver',
      class {
        observe() {}
        disconnect() {}
        unobserve() {}
      },
    );
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ width: 1050, height: 700 } as DOMRect);
    await mountLoaded();
    expect(read(() => [store.ui.containerSize.width, store.ui.maxDisplayedColumns])).toEqual([1050, 3]);
    vi.unstubAllGlobals();
  });

  test('a running local stack switches to the compact runner; closing it blanks the window until restored', async () => {
    let finishExit: () => void = () => undefined;
    slotHooks.useCompactWindow = (size) => {
      expect(size).toEqual({ width: 400, height: 50 });
      const [isCompactMode, setCompact] = useState(false);
      return {
        isCompactMode,
        enterCompactMode: useCallback(async () => setCompact(true), []),
        exitCompactMode: useCallback(
          () =>
            new Promise<void>((resolve) => {
              finishExit = () => {
                setCompact(false);
                resolve();
              };
            }),
          [],
        ),
      };
    };
    slots.stackRunner = ({ onClose }: StackRunnerProps) => (
      <button data-mount="runner" onClick={onClose}>
        close
      </button>
    );
    await mountLoaded();
    await openDocument();
    act(() => runInAction(() => store.stack.startLocalStack([])));
    await settle();
    expect(read(() => store.ui.context)).toBe('local-stack');
    expect(container.querySelector('[data-mount="runner"]')).not.toBeNull();
    expect(container.querySelector('main.app')).toBeNull();
    act(() => container.querySelector<HTMLElement>('[data-mount="runner"]')!.click());
    expect(container.querySelector('.main-layout__blank')).not.toBeNull();
    expect(read(() => store.stack.localStack.isRunning)).toBe(true);
    await act(async () => finishExit());
    await settle();
    expect(read(() => store.stack.localStack.isRunning)).toBe(false);
    expect(mounts()[0]).toBe('columns');
  });
});

describe('display-scale correction', () => {
  test.each([
    [1.25, 1.25, ''],
    [1.5, 1, '0.6666666666666666'],
    [1, 1.25, '1.25'],
    [1.1, 1.0, '0.9090909090909091'],
    [0.9, 1.0, ''],
    [0, 1, ''],
  ])('scale factor %s with pixel ratio %s gives "%s"', (scale, ratio, zoom) => {
    expect(zoomCorrection(scale, ratio)).toBe(zoom);
  });

  test('runs at mount and on every resize; a later agreement clears the zoom; a failure leaves it', async () => {
    vi.stubGlobal('devicePixelRatio', 1);
    scaleFactor = 1.5;
    await mountLoaded();
    expect(document.documentElement.style.zoom).toBe('0.6666666666666666');
    expect(logs).toHaveBeenCalledWith(
      '🖥️ DPI - Applied zoom correction: 0.6666666666666666 (scaleFactor: 1.5, devicePixelRatio: 1)',
    );
    fake.failCommand('plugin:window|scale_factor', 'no window', 1);
    act(() => window.dispatchEvent(new Event('resize')));
    await settle();
    expect(document.documentElement.style.zoom).toBe('0.6666666666666666');
    expect(warnings).toHaveBeenCalledWith('⚠️ DPI - Failed to check scale factor:', 'no window');
    scaleFactor = 1;
    act(() => window.dispatchEvent(new Event('resize')));
    await settle();
    expect(document.documentElement.style.zoom).toBe('');
    vi.unstubAllGlobals();
  });

  test('applyDpiZoom alone sets the zoom for the current scale factor', async () => {
    vi.stubGlobal('devicePixelRatio', 1.25);
    scaleFactor = 1;
    await applyDpiZoom();
    expect(document.documentElement.style.zoom).toBe('1.25');
    vi.unstubAllGlobals();
  });
});

describe('context-menu opener', () => {
  let page: HTMLDivElement;

  beforeEach(async () => {
    await mountLoaded();
    await openDocument();
    page = document.createElement('div');
    page.innerHTML = `<div class="column" data-id="root">
        <div class="column-header"><span class="title">Root</span></div>
        <div class="column-content" data-id="root">
          <div class="item-container" data-id="${id('b')}"><div class="item" data-id="${id('b')}"><span class="text">b</span></div></div>
          <div class="empty"></div>
        </div>
      </div>`;
    document.body.appendChild(page);
  });

  afterEach(() => page.remove());

  const press = (selector: string, button = 2, x = 40, y = 60) => {
    const event = new MouseEvent('mousedown', { bubbles: true, cancelable: true, button, clientX: x, clientY: y });
    act(() => {
      page.querySelector(selector)!.dispatchEvent(event);
    });
    return event.defaultPrevented;
  };
  const menu = () => read(() => ({ ...store.ui.contextMenu }));

  test('a right press on an item opens the menu at the pointer with that item, without changing the selection', () => {
    const selection = read(() => [...store.ui.selection]);
    runInAction(() => store.ui.updateContextHover('context-delete', null));
    expect(press('.text', 2, 40, 60)).toBe(true);
    expect(menu()).toEqual({ isOpen: true, columnId: 'root', itemId: id('b'), x: 40, y: 60 });
    expect(read(() => store.ui.contextHoverType)).toBeNull();
    expect(read(() => [...store.ui.selection])).toEqual(selection);
  });

  test('on the empty part of a column the menu opens without an item', () => {
    press('.empty');
    expect(menu()).toMatchObject({ isOpen: true, columnId: 'root', itemId: null });
  });

  test('on the column header no menu opens, but the default is cancelled', () => {
    expect(press('.title')).toBe(true);
    expect(menu().isOpen).toBe(false);
  });

  test('with a dialog open (the context menu included) nothing opens and the press keeps its default', () => {
    act(() => runInAction(() => store.ui.setSettingsDialog({ isOpen: true })));
    expect(press('.text')).toBe(false);
    expect(menu().isOpen).toBe(false);
    act(() => runInAction(() => store.ui.setSettingsDialog({ isOpen: false })));
    press('.text', 2, 1, 2);
    expect(press('.empty', 2, 5, 6)).toBe(false);
    expect(menu()).toMatchObject({ itemId: id('b'), x: 1, y: 2 });
  });

  test('a press that closes an open menu on its way (as the menu library does) opens no new one', () => {
    press('.empty', 2, 5, 6);
    const closer = () => runInAction(() => store.ui.closeContextMenu());
    document.addEventListener('pointerdown', closer);
    try {
      const down = new MouseEvent('pointerdown', { bubbles: true, cancelable: true, button: 2 });
      act(() => {
        page.querySelector('.text')!.dispatchEvent(down);
      });
      expect(press('.text', 2, 1, 2)).toBe(false);
      expect(menu().isOpen).toBe(false);
      // The next press begins outside the dialog contexts again.
      press('.text', 2, 1, 2);
      expect(menu()).toMatchObject({ isOpen: true, itemId: id('b') });
    } finally {
      document.removeEventListener('pointerdown', closer);
    }
  });

  test('the web view\'s own menu never opens', () => {
    for (const open of [false, true]) {
      act(() => runInAction(() => store.ui.setSettingsDialog({ isOpen: open })));
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      page.querySelector('.text')!.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
    }
  });
});

describe('documents handed over by the host', () => {
  const selection = () => read(() => [...store.ui.selection]);

  test('the document named at start opens; with none, the layout still follows later hand-overs', async () => {
    startupFile = PATH;
    await mountLoaded();
    expect(currentFile()).toBe(PATH);
    expect(selection()).toEqual([id('a')]);
    expect(logs).toHaveBeenCalledWith('🎉 Opening file:', PATH);

    act(() => root.unmount());
    root = createRoot(container);
    startupFile = null;
    await mountLoaded();
    await openDocument(OTHER);
    expect(currentFile()).toBe(OTHER);
  });

  test('while items are selected a handed-over document replaces the open one', async () => {
    await mountLoaded();
    await openDocument(PATH);
    expect(read(() => store.ui.context)).toBe('selection');
    await openDocument(OTHER);
    expect(currentFile()).toBe(OTHER);
  });

  test.each([
    ['an item is being edited', (s: TestStore) => s.ui.setEditingItemId(id('a')), (s: TestStore) => s.ui.setEditingItemId(null)],
    ['the settings dialog is open', (s: TestStore) => s.ui.setSettingsDialog({ isOpen: true }), (s: TestStore) => s.ui.setSettingsDialog({ isOpen: false })],
    [
      'the context menu is open',
      (s: TestStore) => s.ui.updateContextMenu({ isOpen: true, columnId: 'root', itemId: null, x: 0, y: 0 }),
      (s: TestStore) => s.ui.closeContextMenu(),
    ],
  ])('while %s the document waits and opens once the interface is free', async (_name, busy, free) => {
    await mountLoaded();
    await openDocument(PATH);
    act(() => runInAction(() => busy(store)));
    await openDocument(OTHER);
    expect(currentFile()).toBe(PATH);
    act(() => runInAction(() => free(store)));
    await settle();
    await settle();
    expect(currentFile()).toBe(OTHER);
    expect(fake.callsOf('read_document').filter((call) => call.args.filePath === OTHER)).toHaveLength(1);
  });

  test('of several documents handed over while busy, the last one opens', async () => {
    await mountLoaded();
    await openDocument(PATH);
    act(() => runInAction(() => store.ui.setEditingItemId(id('a'))));
    await openDocument(BROKEN);
    await openDocument(OTHER);
    act(() => runInAction(() => store.ui.setEditingItemId(null)));
    await settle();
    await settle();
    expect(currentFile()).toBe(OTHER);
    expect(fake.callsOf('read_document').some((call) => call.args.filePath === BROKEN)).toBe(false);
  });

  test('a handed-over document that cannot be read leaves the open document open', async () => {
    await mountLoaded();
    await openDocument(PATH);
    await openDocument(BROKEN);
    expect(currentFile()).toBe(PATH);
    expect(selection()).toEqual([id('a')]);
    expect(errors).toHaveBeenCalled();
    await openDocument('/docs/missing.vel');
    expect(currentFile()).toBe(PATH);
  });

  test('a failing start-up query is logged and no hand-over is followed', async () => {
    fake.failCommand('get_startup_file', 'bridge closed');
    await mountLoaded();
    expect(errors).toHaveBeenCalledWith('❌ Error configuring file association:', 'bridge closed');
    await openDocument(OTHER);
    expect(currentFile()).toBeNull();
  });

  test('in strict mode the document named at start opens once', async () => {
    const { StrictMode } = await import('react');
    startupFile = PATH;
    mount(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    await settle();
    await settle();
    expect(currentFile()).toBe(PATH);
    await openDocument(OTHER);
    expect(currentFile()).toBe(OTHER);
    expect(fake.callsOf('read_document')).toHaveLength(2);
  });
});
