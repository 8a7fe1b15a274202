// @vitest-environment jsdom
// The stack dialog in a rendered page, with the fake stack service on the loopback interface.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { act } from 'react';
import { runInAction } from 'mobx';
import { EventSource } from 'eventsource';
import { startStackService, type FakeStackService } from '../../../tests/fakes/stack-service.mjs';
import {
  click,
  eventually,
  id,
  mount,
  record,
  settle,
  stackDocument,
  storeWith,
  type StackTestStore,
  type Mounted,
} from '../testing/fixtures';
import { Triggers } from '../../document/triggers';
import { OpenStackDialogWithKeyboard } from './entries';
import { installFakeHost, type FakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';
import { useKeyboardBindings } from '../../view/bindings';
import { HotkeysProvider } from '../../view/hotkeys';
import { decodeQrSvg, qrErrorLevel } from '../testing/qr';
import { OpenStackDialogCommand } from './open-stack-dialog-command';
import { StackDialog } from './StackDialog';
import { applyStackScope } from './useStackDialog';
import { stackDialogOf } from './dialog-part';

let service: FakeStackService;
let fake: FakeHost;
let store: StackTestStore;
let page: Mounted | null = null;

beforeAll(async () => {
  (globalThis as { EventSource?: unknown }).EventSource = EventSource;
  service = await startStackService();
  window.__VELLANES_OVERRIDES__ = { STACK_SERVICE_BASE_URL: service.url };
});
afterAll(async () => {
  delete window.__VELLANES_OVERRIDES__;
  await service.close();
});
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  fake = installFakeHost();
  fake.handle('plugin:opener|open_url', () => null);
  store = storeWith([...stackDocument(), record('mark', 'r', 'a0', { text: '<b>bold</b> & <i>x</i>' } as never)]);
});
afterEach(async () => {
  page?.unmount();
  await store.autosave.flushPendingSave();
  page = null;
  vi.restoreAllMocks();
  setHost(undefined);
});

function Keys() {
  useKeyboardBindings();
  return null;
}

function open() {
  page = mount(
    <HotkeysProvider>
      <Keys />
      <StackDialog />
    </HotkeysProvider>,
    store,
  );
}

const dialog = () => document.querySelector('.stack-dialog');
const title = () => document.querySelector('.w-header__title')?.textContent;
const previewTexts = () => [...document.querySelectorAll('.stack-preview .stack-task__text')].map((e) => e.textContent);
const button = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('.stack-dialog button')].find((b) => b.textContent?.trim().startsWith(text)) ?? null;
const key = (k: string, init: KeyboardEventInit = {}, target: EventTarget = document.body) =>
  act(() => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...init }));
  });
const select = (ids: string[]) => runInAction(() => store.ui.selectedItem(ids.length === 1 ? ids[0] : ids));
const openWith = (params: Record<string, unknown> = {}) =>
  act(() => store.commands.executeCommand(new OpenStackDialogCommand(Triggers.OpenStackDialogWithMouse, params)));
const setRemote = () => act(() => runInAction(() => store.stack.setMode('remote')));

describe('opening', () => {
  test.each([
    ['one item: its column', ['pthree'], 'column', ['pone', 'pthree']],
    ['two items: those two', ['pthree', 'pone'], 'selection', ['pone', 'pthree']],
  ])('Ctrl+L with %s', async (_name, selected, scope, expected) => {
    open();
    select(selected.map(id));
    key('l', { ctrlKey: true });
    await settle();
    expect(dialog()).not.toBeNull();
    expect(runInAction(() => stackDialogOf(store).state.stackScope)).toBe(scope);
    expect(previewTexts()).toEqual(expected);
    expect(button('Launch Stack')?.textContent).toContain(`Launch Stack (${expected.length} tasks)`);
  });

  test('Ctrl+L with nothing selected does nothing', async () => {
    open();
    key('l', { ctrlKey: true });
    await settle();
    expect(dialog()).toBeNull();
  });

  test('from a column header while another column holds the selection; then the scope "selection"', async () => {
    open();
    select([id('qaone')]);
    openWith({ parentId: id('p') });
    await settle();
    expect(previewTexts()).toEqual(['pone', 'pthree']);
    // The scope select's operation, as the configuration panel calls it.
    act(() => applyStackScope(store, 'selection'));
    await settle();
    expect(previewTexts()).toEqual(['qaone']);
  });

  test('texts with markup are shown as text; an empty scope disables the launch', async () => {
    open();
    openWith({ parentId: id('r') });
    await settle();
    expect(previewTexts()).toEqual(['<b>bold</b> & <i>x</i>']);
    expect(document.querySelector('.stack-preview b')).toBeNull();
    act(() => applyStackScope(store, 'selection'));
    await settle();
    expect(document.querySelector('.stack-preview__empty')?.textContent).toContain('No tasks match your filters');
    const launch = button('Launch Stack')!;
    expect(launch.textContent).toContain('Launch Stack (0 tasks)');
    expect(launch.disabled).toBe(true);
    key('Enter');
    await settle();
    expect(service.starts).toHaveLength(0);
  });
});

describe('the opening command', () => {
  test.each([
    ['none', () => undefined, true],
    ['selection', () => select([id('pone')]), true],
    ['dialog-contextmenu', () => runInAction(() => store.ui.updateContextMenu({ isOpen: true, columnId: null, itemId: null, x: 0, y: 0 })), true],
    ['local-stack', () => runInAction(() => store.stack.startLocalStack([])), false],
    ['dialog-settings', () => runInAction(() => store.ui.setSettingsDialog({ isOpen: true })), false],
  ])('in the context %s', (context, arrange, accepted) => {
    arrange();
    expect(runInAction(() => store.ui.context)).toBe(context);
    const command = new OpenStackDialogCommand(Triggers.OpenStackDialogWithMouse, { parentId: 'root' });
    expect(runInAction(() => command.canExecute(store))).toBe(accepted);
  });

  test('with nothing selected the first column gives the top-level items', () => {
    act(() => store.commands.executeCommand(new OpenStackDialogCommand(OpenStackDialogWithKeyboard.trigger, { parentId: 'root' })));
    expect(runInAction(() => stackDialogOf(store).state)).toEqual({
      isOpen: true,
      firstLevelItemIds: [id('p'), id('q'), id('r')],
      stackScope: 'column',
      parentColumnId: 'root',
    });
  });

  test('one item with forceSelection gives the scope "selection"', () => {
    select([id('pone')]);
    act(() => store.commands.executeCommand(new OpenStackDialogCommand(Triggers.OpenStackDialogWithMouse, { forceSelection: true })));
    expect(runInAction(() => [stackDialogOf(store).state.stackScope, stackDialogOf(store).state.firstLevelItemIds])).toEqual(['selection', [id('pone')]]);
  });
});

describe('a local launch', () => {
  test('Enter launches; the dialog closes at once and the run keeps the settings', async () => {
    open();
    openWith({ parentId: id('p') });
    act(() => runInAction(() => store.stack.updateConfiguration({ timer: { type: 'duration', minutes: 10 } })));
    await settle();
    key('Enter', { shiftKey: true });
    await settle();
    expect(dialog()).not.toBeNull();
    key('Enter');
    await settle();
    expect(runInAction(() => [stackDialogOf(store).state, store.stack.localStack.isRunning, store.stack.localStack.tasks.length])).toEqual([
      { isOpen: false },
      true,
      2,
    ]);
    expect(runInAction(() => store.stack.configuration.timer)).toEqual({ type: 'duration', minutes: 10 });
  });

  // The keys are the dialog's whatever has the focus inside it.
  test.each([
    ["a select's button", '.stack-dialog .stack-select__trigger'],
    ['a switch', '.stack-dialog [role="switch"]'],
  ])('with the focus on %s, Enter launches and Escape closes', async (_, focused) => {
    open();
    openWith({ parentId: id('p') });
    await settle();
    key('Enter', {}, document.querySelector(focused)!);
    await settle();
    expect(runInAction(() => [stackDialogOf(store).state.isOpen, store.stack.localStack.isRunning])).toEqual([false, true]);
    act(() => runInAction(() => store.stack.stopLocalStack()));
    openWith({ parentId: id('p') });
    await settle();
    key('Escape', {}, document.querySelector(focused)!);
    await settle();
    expect(dialog()).toBeNull();
  });

  test('an open select list keeps Escape and Enter for itself', async () => {
    open();
    openWith({ parentId: id('p') });
    await settle();
    const list = document.createElement('div');
    list.className = 'stack-select__popup';
    list.setAttribute('data-open', '');
    document.body.appendChild(list);
    key('Escape', {}, list);
    key('Enter', {}, list);
    await settle();
    list.remove();
    expect(runInAction(() => [stackDialogOf(store).state.isOpen, store.stack.localStack.isRunning])).toEqual([true, false]);
  });

  test('Escape closes in every phase, here while launching, and resets', async () => {
    open();
    const release = service.scriptNextStart({ hold: true });
    openWith({ parentId: id('p') });
    setRemote();
    await settle();
    click(button('Launch Stack'));
    await eventually(() => expect(title()).toBe('Launching...'));
    key('Escape');
    await settle();
    expect(dialog()).toBeNull();
    expect(runInAction(() => store.stack.configuration.mode)).toBe('local');
    release();
    await eventually(() => expect(service.stacks.size).toBeGreaterThan(0));
    await settle(10);
    openWith({ parentId: id('p') });
    await settle();
    expect(title()).toBe('Launch Stack');
  });

  test('Cancel resets the settings to their defaults, mode included', async () => {
    open();
    openWith({ parentId: id('p') });
    setRemote();
    act(() => runInAction(() => store.stack.updateConfiguration({ includeFinishedTasks: true })));
    await settle();
    click(button('Cancel'));
    await settle();
    expect(dialog()).toBeNull();
    expect(runInAction(() => [store.stack.configuration.mode, store.stack.configuration.includeFinishedTasks])).toEqual(['local', false]);
  });
});

describe('a remote launch', () => {
  async function launchRemote(parentId = id('p')) {
    openWith({ parentId });
    setRemote();
    await settle();
    click(button('Launch Stack'));
  }
  const running = () => eventually(() => expect(title()).toBe('Stack Running'));

  test('sends the preview, shows a QR code of the link, follows updates into the document in one undo step', async () => {
    open();
    act(() => runInAction(() => store.stack.updateConfiguration({ includeBreadcrumb: false })));
    // An 80-byte link: version 5 at level L, where level M would also fit.
    service.nextId = 'k'.repeat(36);
    await launchRemote();
    await running();
    const sent = service.starts.at(-1)!;
    expect(sent.body).toBe(
      JSON.stringify({ tasks: [{ id: id('pone'), text: 'pone', finished: false }, { id: id('pthree'), text: 'pthree', finished: false }], configuration: {} }),
    );
    const stackId = [...service.stacks.keys()].at(-1)!;
    const link = `https://vellanes.com/free-tool/stack-run?id=${stackId}`;
    const svg = document.querySelector<SVGSVGElement>('.remote-stack__qr svg')!;
    const qr = decodeQrSvg(svg)!;
    expect(qr.text).toBe(link);
    expect(link).toHaveLength(80);
    expect([qr.version, qr.cells]).toEqual([5, 37]);
    expect(qrErrorLevel(svg)).toBe('L');
    click(document.querySelector('.remote-stack__link'));
    await settle();
    expect(fake.callsOf('plugin:opener|open_url').map((c) => c.args.url)).toEqual([link]);

    await eventually(() => expect(document.querySelector('.remote-stack__status')?.textContent).toBe('Connected'));
    expect(runInAction(() => store.history.undoStack.length)).toBe(0);
    act(() => service.setFinished(stackId, id('pone'), true));
    await eventually(() => expect(runInAction(() => store.pool.getItemById(id('pone'))!.finished)).toBe(true));
    expect(runInAction(() => store.history.undoStack.map((t) => t.trigger?.name))).toEqual(['StackSyncStatus']);
    await eventually(() => expect(document.querySelector('.stack-running__count')?.textContent).toBe('1 / 2'));
    // A repeat of the same flags runs no transaction: once the change sent after it is in, there is one more, not two.
    act(() => service.pushUpdate(stackId));
    act(() => service.setFinished(stackId, id('pthree'), true));
    await eventually(() => expect(runInAction(() => store.pool.getItemById(id('pthree'))!.finished)).toBe(true));
    expect(runInAction(() => store.history.undoStack.length)).toBe(2);

    click(button('Close'));
    await settle();
    await eventually(() => expect(service.openStreams(stackId)).toBe(0));
  });

  test('a 503 answer shows the server error', async () => {
    open();
    service.scriptNextStart({ status: 503, body: 'Service Unavailable', contentType: 'text/plain' });
    await launchRemote();
    await eventually(() => expect(title()).toBe('Stack Error'));
    expect(document.querySelector('.stack-dialog__error')?.textContent).toBe('Server error: 503 - Service Unavailable');
    // Enter does nothing here, not even press the focused Close button.
    const enter = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    act(() => {
      button('Close')!.dispatchEvent(enter);
    });
    await settle();
    expect([title(), enter.defaultPrevented]).toEqual(['Stack Error', true]);
  });

  test('cancel while launching, relaunch, the first answer coming last: the second stack shows', async () => {
    open();
    const releaseFirst = service.scriptNextStart({ hold: true });
    await launchRemote();
    await eventually(() => expect(title()).toBe('Launching...'));
    click(button('Cancel'));
    await settle();
    expect(dialog()).toBeNull();
    const releaseSecond = service.scriptNextStart({ hold: true });
    await launchRemote(id('q'));
    await eventually(() => expect(service.starts.length).toBeGreaterThanOrEqual(2));
    releaseSecond();
    await running();
    const second = [...service.stacks.keys()].at(-1)!;
    releaseFirst();
    await eventually(() => expect(service.stacks.size).toBeGreaterThanOrEqual(2));
    await settle(10);
    expect(document.querySelector('.remote-stack__link')?.textContent).toContain(`id=${encodeURIComponent(second)}`);
    expect(title()).toBe('Stack Running');
  });

  test('an id with "&#" reaches the stream and the link intact', async () => {
    open();
    service.nextId = 'id&x#1';
    await launchRemote();
    await running();
    await eventually(() => expect(service.streamOpens('id&x#1')).toBe(1));
    expect(document.querySelector('.remote-stack__link')?.textContent).toBe('https://vellanes.com/free-tool/stack-run?id=id%26x%231');
    expect(decodeQrSvg(document.querySelector<SVGSVGElement>('.remote-stack__qr svg')!)!.text).toBe(
      'https://vellanes.com/free-tool/stack-run?id=id%26x%231',
    );
  });
});
