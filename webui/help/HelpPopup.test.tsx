// @vitest-environment jsdom
import { rendersDuring } from '../view/columns/render-count';
import { runInAction } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { installFakeHost, type FakeHost } from '../host/fake-host';
import type { UIContext } from '../document/contexts';
import { record } from '../document/test-fixtures';
import { createTestStore, standInDialog, type TestStore } from '../document/testing';
import { commandRegistry } from '../document/command-registry';
import { click, flush, load, renderWithStore, type Rendered, change, cleanUp } from '../view/pickers/render-testing';
import { HelpPopup, ShortcutRow } from './HelpPopup';
import helpCss from './help.css?raw';

let fake: FakeHost;
let store: TestStore;
let view: Rendered;
let errors: MockInstance;

const read = <T,>(fn: () => T): T => runInAction(fn);
const badge = () => [...document.querySelectorAll('.help-badge span')].map((el) => el.textContent).join(' | ');
const panel = () => document.querySelector<HTMLElement>('.help-panel');
const drawn = () => document.querySelector('.help-bar') !== null;
const helpButton = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('.help-button')].find((b) => b.textContent === label)!;
const shortcutRows = () =>
  [...document.querySelectorAll('.help-shortcut')].map((row) => {
    const caps = [...row.querySelectorAll('.key-cap')].map((cap) => `[${cap.textContent}]`);
    const mouse = row.querySelector('.help-mouse__icon')?.getAttribute('data-button');
    return `${row.querySelector('.help-shortcut__description')?.textContent} ${mouse ? `[${mouse} mouse] ` : ''}${caps.join(' ')}`;
  });
const stored = (key: string) => fake.stores.get('configuration.json')?.get(key);

function setWidth(width: number): void {
  change(() => store.ui.setContainerSize(width, 600));
}

function enter(context: UIContext): void {
  change(() => {
    if (context === 'drag') {
      store.ui.setDragging({
        status: 'drag',
        isCopy: false,
        itemId: store.pool.items[0].id,
        mouseDownX: 0,
        mouseDownY: 0,
        cloneOffsetX: 0,
        cloneOffsetY: 0,
        cloneWidth: 0,
        cloneHeight: 0,
        selection: [],
      });
    } else if (context === 'dialog-settings') store.ui.setSettingsDialog({ isOpen: true });
    else if (context === 'dialog-print' || context === 'dialog-templatemenu') standInDialog(store, context).set({ isOpen: true });
    else if (context === 'dialog-confirm') store.ui.setConfirmDialog({ isOpen: true });
    else if (context === 'selection') store.ui.selectedItem(store.pool.items[0].id);
  });
  expect(read(() => store.ui.context)).toBe(context);
}

beforeEach(async () => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  fake = installFakeHost();
  store = createTestStore(null);
  await flush();
  setWidth(1200);
  view = await renderWithStore(store, <HelpPopup />);
});

afterEach(() => cleanUp(view));

describe('HelpPopup', () => {
  test('first start without a document: OVERLAY | FILES with the help of the files dialog', () => {
    expect(badge()).toBe('overlay | files');
    expect(panel()?.dataset.panel).toBe('help');
    expect([...panel()!.querySelectorAll('.help-hint__sentence, .help-link__title')].map((el) => el.textContent)).toEqual([
      'Create a new file or open an existing one to get started.',
      'Introduction',
      'Quick Start Guide',
      'Syncing & backup',
      'Troubleshooting',
    ]);
  });

  test.each([
    [0, false],
    [699, false],
    [700, true],
  ])('at a layout width of %i px the popup is drawn: %s', async (width, shown) => {
    setWidth(width);
    await flush();
    expect(drawn()).toBe(shown);
  });

  test.each(['dialog-confirm', 'dialog-templatemenu'] as const)('nothing is drawn in %s', async (context) => {
    load(store, [record('a', 'root', 'a0')]);
    enter(context);
    await flush();
    expect(drawn()).toBe(false);
  });

  test('a context outside the table draws nothing', async () => {
    expect(drawn()).toBe(true);
    await view.unmount();
    // The same store, but its interface state reports a context value unknown to the table.
    const ui = new Proxy(store.ui, {
      get: (target, key) => (key === 'context' ? 'dialog-nothing' : Reflect.get(target, key, target)),
    });
    const odd = new Proxy(store, { get: (target, key) => (key === 'ui' ? ui : Reflect.get(target, key, target)) });
    view = await renderWithStore(odd, <HelpPopup />);
    expect(drawn()).toBe(false);
    expect(panel()).toBeNull();
  });

  test('the buttons switch the panel; close turns the help off; turning it on brings back the same panel', async () => {
    const steps: [string, string | null][] = [
      ['Toggle help documentation', null],
      ['Toggle keyboard shortcuts', 'shortcuts'],
      ['Toggle help documentation', 'help'],
      ['Toggle keyboard shortcuts', 'shortcuts'],
      ['Toggle keyboard shortcuts', null],
      ['Toggle keyboard shortcuts', 'shortcuts'],
    ];
    for (const [label, expected] of steps) {
      click(helpButton(label));
      await flush();
      expect(panel()?.dataset.panel ?? null, `after ${label}`).toBe(expected);
    }
    expect(helpButton('Toggle keyboard shortcuts').dataset.active).toBe('true');
    click(helpButton('Close help menu'));
    await flush();
    expect(drawn()).toBe(false);
    // The three keys are stored as {"value": ...} entries.
    await flush(400);
    expect([stored('showHelp'), stored('helpActivePanel'), stored('helpPopupVisible')]).toEqual([
      { value: false },
      { value: 'shortcuts' },
      { value: true },
    ]);
    change(() => store.configuration.set('showHelp', true));
    await flush();
    expect(panel()?.dataset.panel).toBe('shortcuts');
  });

  test('a link opens the support address through the opener; a failure is logged and changes nothing', async () => {
    const opened: string[] = [];
    fake.handle('plugin:opener|open_url', (args) => {
      opened.push(String(args.url));
      return null;
    });
    const links = [...document.querySelectorAll<HTMLButtonElement>('.help-link')];
    links.forEach(click);
    await flush();
    expect(opened).toEqual([
      'https://vellanes.io/support',
      'https://vellanes.io/support/quick-start',
      'https://vellanes.io/support/syncing-backup',
      'https://vellanes.io/support/troubleshooting',
    ]);
    fake.failCommand('plugin:opener|open_url', 'Not allowed to open url');
    click(links[0]);
    await flush();
    expect(errors).toHaveBeenCalledWith('Failed to open URL:', 'Not allowed to open url');
    expect(panel()?.dataset.panel).toBe('help');
  });

  test('a change of context replaces the list and keeps the panel open', async () => {
    load(store, [record('a', 'root', 'a0')]);
    await flush();
    expect(badge()).toBe('mode | none');
    // The bar's buttons (each with its tooltip) and the panel's scroll area
    // stay as they were: only the badge and the list inside are drawn again.
    const renders = rendersDuring(() => enter('selection'));
    expect(renders.get('HelpPopup')).toBe(1);
    expect(renders.get('HelpBarButton') ?? 0).toBe(0);
    expect(renders.get('HelpPanel') ?? 0).toBe(0);
    expect(renders.get('PanelList')).toBe(1);
    await flush();
    expect(badge()).toBe('mode | selection');
    expect(panel()!.querySelector('.bg-app-accent')?.textContent).toBe('Active selection');
    expect(panel()!.querySelector('[style*="color"]')?.textContent).toBe('active column');
  });
});

describe('the shortcut list', () => {
  async function shortcutsIn(context: UIContext, platform = 'linux'): Promise<string[]> {
    fake.os.platform = platform;
    load(store, [record('a', 'root', 'a0')]);
    enter(context);
    change(() => {
      store.configuration.set('helpActivePanel', 'shortcuts');
      store.configuration.set('helpPopupVisible', true);
    });
    await flush();
    return shortcutRows();
  }

  test.each([
    ['linux', ['Duplicate the selection by dragging. [left mouse] [Ctrl]', 'Cancel the drag action. [Escape]']],
    ['macos', ['Duplicate the selection by dragging. [left mouse] [⌘]', 'Cancel the drag action. [⎋]']],
  ])('"drag" on %s lists exactly two rows', async (platform, expected) => {
    expect(await shortcutsIn('drag', platform)).toEqual(expected);
  });

  test.each([
    ['dialog-settings', ['Close the settings dialog [Escape]']],
    ['dialog-print', ['Confirm and start printing [Enter]', 'Close the print dialog [Escape]']],
  ] as const)('%s', async (context, expected) => {
    expect(await shortcutsIn(context)).toEqual(expected);
  });

  test('F1 is never listed', async () => {
    expect((await shortcutsIn('selection')).some((row) => row.startsWith('Toggle help display.'))).toBe(false);
  });

  test.each([
    ['CreateChildWithKeyboard', '[Ctrl] [Enter]', '[⌘] [↵]'],
    ['RedoWithKeyboard', '[Ctrl] [Y]', '[⌘] [⇧] [Z]'],
    ['OpenRemoteStackWithKeyboard', '[Alt] [Ctrl] [L]', '[⌥] [⌘] [L]'],
    ['OpenSettingsDialogWithKeyboard', '[Ctrl] [,]', '[⌘] [,]'],
    ['ToggleFinishedWithKeyboard', '[Space]', '[␣]'],
    ['DeleteWithKeyboardAlt', '[Backspace]', '[BACKSPACE]'],
    ['SelectFirstWithKeyboard', '[Home]', '[↖]'],
    ['CancelDragWithEsc', '[Escape]', '[⎋]'],
    ['AddToSelectionWithMouse', '[left mouse] [Ctrl]', '[left mouse] [⌘]'],
  ] as const)('%s: %s elsewhere, %s on macOS', async (name, windows, mac) => {
    await view.unmount();
    const caps: string[] = [];
    for (const platform of ['windows', 'macos']) {
      fake.os.platform = platform;
      const trigger = commandRegistry().trigger(name);
      view = await renderWithStore(store, <ShortcutRow trigger={trigger} />);
      caps.push(shortcutRows()[0].slice(trigger.description.length + 1));
      await view.unmount();
    }
    view = await renderWithStore(store, <></>);
    expect(caps).toEqual([windows, mac]);
  });
});

// A hidden label left at its static position inside the fixed bar is placed
// again and repainted, with its overflowing text, in every layout of the page:
// each key's frame then spread from the change to the bar's corner.
test('the hidden labels of the buttons sit at an offset of the bar, not at their static position', () => {
  const rule = /\.help-visually-hidden\s*\{([^}]*)\}/.exec(helpCss)![1];
  expect(rule).toMatch(/position:\s*absolute/);
  expect(rule).toMatch(/top:\s*0/);
  expect(rule).toMatch(/left:\s*0/);
});
