// @vitest-environment jsdom
import { runInAction } from 'mobx';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { Triggers } from '../../document/triggers';
import { OpenPrintDialogWithKeyboard } from './entries';
import { useKeyboardBindings } from '../../view/bindings';
import { HotkeysProvider } from '../../view/hotkeys';
import type { Row } from '../testing/documents';
import { id } from '../testing/documents';
import { MAX_PRINT_ITEMS, type PrintOption } from '../items/print-item';
import { PrintDialog } from './PrintDialog';
import { PrintErrorPanel } from './PrintErrorPanel';
import type { PrintError } from './types';
import { OpenPrintDialogCommand, type OpenPrintDialogParams } from './print-commands';
import { printRunOf } from './print-run';
import { PRINTING_SUPPORT_URL } from './config';
import {
  buttonByText,
  buttons,
  choose,
  click,
  flush,
  maybeButton,
  press,
  setUp,
  sleep,
  tearDown,
  text,
  waitFor,
  type Kit,
} from './test-kit';
import { printDialogOf } from './dialog-part';

// A folder "home" with three tasks, a folder "work" with one, and a
// top-level task.
const ROWS: Row[] = [
  ['home', 'root', 'a0', 'Home'],
  ['work', 'root', 'a1', 'Work'],
  ['solo', 'root', 'a2', 'Solo task'],
  ['milk', 'home', 'a0', 'Buy milk'],
  ['bread', 'home', 'a1', 'Buy bread'],
  ['eggs', 'home', 'a2', 'Buy eggs'],
  ['mail', 'work', 'a0', 'Answer mail'],
];

let kit: Kit;
afterEach(async () => {
  vi.useRealTimers();
  await tearDown();
  vi.restoreAllMocks();
});

function receiptReady() {
  runInAction(() => {
    kit.store.configuration.setPrintingMode('receipt_printer');
    kit.store.configuration.updatePrintingReceipt({ printerId: 'TM-T20', model: 'epson-tm-t20iii', printType: 'direct' });
  });
}

function open(params?: OpenPrintDialogParams) {
  runInAction(() => kit.store.commands.executeCommand(new OpenPrintDialogCommand(OpenPrintDialogWithKeyboard.trigger, params)));
}

function select(...names: string[]) {
  runInAction(() => kit.store.ui.selectedItem(names.map(id)));
}

const dialogState = () => runInAction(() => JSON.parse(JSON.stringify(printDialogOf(kit.store).state)));

function Bindings() {
  useKeyboardBindings();
  return null;
}

/**
 * The dialog as the main layout has it: under the page's hotkey engine with
 * the keyboard bindings, which claim Enter on the document (for editing and
 * creating items) in every context.
 */
function InPage() {
  return (
    <HotkeysProvider>
      <Bindings />
      <PrintDialog />
    </HotkeysProvider>
  );
}

/** The dialog is ready: the preview is drawn and the 300 ms after it have passed. */
async function ready(label?: string) {
  const check = () => {
    const button = maybeButton(label ?? '') ?? [...document.querySelectorAll('.print-button')][0];
    return button && !(button as HTMLButtonElement).disabled && (!label || button.textContent === label);
  };
  try {
    // A cold start of the renderer takes longer than the rest.
    await waitFor(check, 'the print button', 1000);
  } catch (error) {
    const shown = buttons().map((b) => `${b.textContent}${b.disabled ? ' (disabled)' : ''}`);
    throw new Error(`${(error as Error).message} ${label ?? ''}; buttons: ${shown.join(', ')}`);
  }
}

describe('opening the dialog', () => {
  beforeEach(async () => {
    kit = await setUp(ROWS);
  });

  test.each<[string, string[], OpenPrintDialogParams | undefined, object]>([
    ['no arguments, nothing selected', [], undefined, { firstLevelItemIds: [], printScope: 'column', parentColumnId: null }],
    [
      'no arguments, one item selected: its whole column',
      ['bread'],
      undefined,
      { firstLevelItemIds: [id('milk'), id('bread'), id('eggs')], printScope: 'column', parentColumnId: id('home') },
    ],
    [
      'no arguments, three selected: the selection',
      ['milk', 'bread', 'eggs'],
      undefined,
      { firstLevelItemIds: [id('milk'), id('bread'), id('eggs')], printScope: 'selection', parentColumnId: id('home') },
    ],
    [
      'the top-level column, whatever is selected',
      ['bread'],
      { parentId: 'root' },
      { firstLevelItemIds: [id('home'), id('work'), id('solo')], printScope: 'column', parentColumnId: 'root' },
    ],
    [
      'forced selection of one item keeps its column',
      ['bread'],
      { forceSelection: true },
      { firstLevelItemIds: [id('bread')], printScope: 'selection', parentColumnId: id('home') },
    ],
  ])('%s', (_name, selected, params, expected) => {
    if (selected.length > 0) select(...selected);
    open(params);
    expect(dialogState()).toEqual({ isOpen: true, ...expected });
  });

  test('the command does not run while the dialog is open', () => {
    open({ parentId: 'root' });
    select('bread');
    open({ parentId: id('work') });
    expect(dialogState().parentColumnId).toBe('root');
  });
});

describe('the print button and Enter', () => {
  beforeEach(async () => {
    kit = await setUp(ROWS);
    receiptReady();
    await kit.render(<InPage />);
  });

  test.each<[string, string[], OpenPrintDialogParams | undefined, PrintOption, string]>([
    ['no ticket: an empty column', [], { parentId: id('solo') }, 'individual', 'Print (0 items)'],
    ['one ticket', [], { parentId: id('work') }, 'individual', 'Print (1 item)'],
    ['two tickets', ['milk', 'bread'], undefined, 'individual', 'Print (2 items)'],
    ['folders left out under "individual"', [], { parentId: 'root' }, 'individual', 'Print (1 item)'],
    ['a folder ticket counts as one, however long its checklist', [], { parentId: 'root' }, 'folder_or_task', 'Print (3 items)'],
  ])('%s', async (_name, selected, params, printOption, label) => {
    runInAction(() => kit.store.configuration.set('printOption', printOption));
    if (selected.length > 0) select(...selected);
    open(params);
    await waitFor(() => text().includes(label), label);
  });

  test('nothing to print: "Nothing to print" and the button stays disabled', async () => {
    open();
    await waitFor(() => text().includes('Nothing to print'), 'the empty preview');
    await sleep(350);
    expect(buttonByText('Print (0 items)').disabled).toBe(true);
    await press('Enter');
    expect(kit.host.host.callsOf('print')).toHaveLength(0);
  });

  test('Enter prints once and closes; with a modifier, repeated or while loading it prints nothing', async () => {
    open({ parentId: id('home') });
    // While the preview loads.
    await press('Enter');
    await ready('Print (3 items)');
    for (const init of [{ shiftKey: true }, { ctrlKey: true }, { metaKey: true }, { altKey: true }, { repeat: true }]) {
      await press('Enter', init);
    }
    // An Enter that a control inside the dialog has already handled.
    const handled = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    handled.preventDefault();
    await act(async () => {
      buttonByText('Print (3 items)').dispatchEvent(handled);
    });
    await flush(50);
    expect(kit.host.host.callsOf('print')).toHaveLength(0);
    expect(dialogState().isOpen).toBe(true);
    const event = await press('Enter');
    expect(event.defaultPrevented).toBe(true);
    await waitFor(() => !dialogState().isOpen, 'the dialog to close');
    expect(kit.host.host.callsOf('print')).toHaveLength(1);
  });

  test('Enter on a select\'s trigger, in its open list or held down prints nothing; then a plain Enter prints', async () => {
    open({ parentId: id('home') });
    await ready('Print (3 items)');
    const trigger = document.querySelectorAll('[role="combobox"]')[1];
    expect(trigger.textContent).toContain('Individual tasks');
    await choose(trigger, 'Folder or individual task (non-recursive)');
    expect(runInAction(() => kit.store.configuration.get('printOption'))).toBe('folder_or_task');
    await ready('Print (3 items)');

    await press('Enter', {}, trigger);
    await act(async () => {
      trigger.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    });
    const option = await waitFor(
      () => (trigger.getAttribute('aria-expanded') === 'true' ? document.querySelector('[role="option"]') : null),
      'the open list',
    );
    await press('Enter', {}, option);
    await press('Enter', {}, document.querySelector('[role="listbox"]') ?? option);
    await press('Enter', { repeat: true }, document.body);
    await flush(50);
    expect(kit.host.host.callsOf('print')).toHaveLength(0);
    expect(dialogState().isOpen).toBe(true);

    await choose(trigger, 'Individual tasks');
    await ready('Print (3 items)');
    await press('Enter', {}, document.body);
    await waitFor(() => !dialogState().isOpen, 'the dialog to close');
    expect(kit.host.host.callsOf('print')).toHaveLength(1);
  });

  test('a double click and Enter before the next render make one print', async () => {
    open({ parentId: id('home') });
    await ready('Print (3 items)');
    kit.host.host.hold('print');
    const button = buttonByText('Print (3 items)');
    // One batch: React renders only after all three, so each still sees an enabled button.
    await act(async () => {
      button.click();
      button.click();
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    });
    await waitFor(() => text().includes('Printing...'), 'Printing...');
    kit.host.host.release('print');
    await waitFor(() => !dialogState().isOpen, 'the dialog to close');
    expect(kit.host.host.callsOf('print')).toHaveLength(1);
  });

  test('help opens the support page; a refusal is logged', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    kit.host.host.failCommand('plugin:opener|open_url', 'not allowed', 1);
    open({ parentId: id('home') });
    await ready();
    await click(document.querySelector('.print-dialog__help')!);
    await flush();
    expect(errors).toHaveBeenCalledWith('Failed to open compatible printers URL:', 'not allowed');
    kit.host.host.handle('plugin:opener|open_url', () => null);
    await click(document.querySelector('.print-dialog__help')!);
    expect(kit.host.host.callsOf('plugin:opener|open_url').map((call) => call.args.url)).toEqual([
      PRINTING_SUPPORT_URL,
      PRINTING_SUPPORT_URL,
    ]);
    expect(PRINTING_SUPPORT_URL).toBe('https://vellanes.io/support/printing');
  });
});

describe('a print that runs while the dialog closes and opens again', () => {
  beforeEach(async () => {
    kit = await setUp(ROWS);
    receiptReady();
    runInAction(() => kit.store.configuration.set('printMarkAsFinished', true));
    await kit.render(<InPage />);
  });

  test('shows "Printing...", refuses a second start, prints once, closes and marks once', async () => {
    open({ parentId: id('home') });
    await ready('Print (3 items)');
    kit.host.host.hold('print');
    await click(buttonByText('Print (3 items)'));
    await waitFor(() => text().includes('Printing...'), 'Printing...');
    expect(buttonByText('Cancel').disabled).toBe(true);

    // The header's close button still closes.
    await click(document.querySelector('[aria-label="Close"]')!);
    expect(dialogState().isOpen).toBe(false);
    open({ parentId: id('home') });
    await waitFor(() => text().includes('Printing...'), 'Printing... after reopening');
    await sleep(350);
    await press('Enter');
    expect(kit.host.host.heldCount('print')).toBe(1);

    kit.host.host.release('print');
    await waitFor(() => !dialogState().isOpen, 'the dialog to close');
    expect(kit.host.host.callsOf('print')).toHaveLength(1);
    const finished = () =>
      runInAction(() => ['milk', 'bread', 'eggs'].map((name) => kit.store.pool.getItemById(id(name))!.finished));
    expect(finished()).toEqual([true, true, true]);
    expect(runInAction(() => kit.store.history.undoStack.length)).toBe(1);
    runInAction(() => kit.store.history.undo());
    expect(finished()).toEqual([false, false, false]);
  });

  test('every printed task already finished: the print succeeds, nothing is recorded, the dialog closes', async () => {
    runInAction(() => {
      kit.store.configuration.set('printFinishedTasks', true);
      kit.store.transactions.transaction(
        () => {
          for (const name of ['milk', 'bread', 'eggs']) kit.store.pool.getItemById(id(name))!.updateFinished(true);
        },
        Triggers.MarkPrintedAsFinished,
        'transaction',
      );
    });
    const undoSteps = runInAction(() => kit.store.history.undoStack.length);
    open({ parentId: id('home') });
    await ready('Print (3 items)');
    await click(buttonByText('Print (3 items)'));
    await waitFor(() => !dialogState().isOpen, 'the dialog to close');
    expect(kit.host.host.callsOf('print')).toHaveLength(1);
    expect(runInAction(() => kit.store.history.undoStack.length)).toBe(undoSteps);
  });

  test('a failure after closing is shown at the next opening', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    open({ parentId: id('home') });
    await ready('Print (3 items)');
    kit.host.host.hold('print');
    await click(buttonByText('Print (3 items)'));
    await click(document.querySelector('[aria-label="Close"]')!);
    kit.host.host.failCommand('print', 'Printer offline', 1);
    kit.host.host.release('print');
    await waitFor(() => !runInAction(() => printRunOf(kit.store).isPrinting), 'the print to end');
    open({ parentId: id('home') });
    await waitFor(() => text().includes('Print Failed'), 'the error panel');
    expect(text()).toContain('Printer offline');
    expect(runInAction(() => kit.store.pool.getItemById(id('milk'))!.finished)).toBe(false);
  });
});

describe('errors', () => {
  beforeEach(async () => {
    kit = await setUp(ROWS);
    receiptReady();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await kit.render(<InPage />);
    open({ parentId: id('home') });
    await ready('Print (3 items)');
  });

  test('a rejection: "Print Failed", the driver text, "Close"; Dismiss restores; a successful Try Again closes', async () => {
    kit.host.host.failCommand('print', 'Printer offline', 1);
    await click(buttonByText('Print (3 items)'));
    await waitFor(() => text().includes('Print Failed'), 'the error panel');
    expect(text()).toContain('Direct printing failed: Printer offline');
    expect(maybeButton('Close')).toBeDefined();
    expect(maybeButton('Cancel')).toBeUndefined();
    expect(text()).not.toContain('The printed result may differ');
    expect(console.error).toHaveBeenCalledWith('Print execution failed:', expect.anything());

    await click(buttonByText('Dismiss'));
    expect(text()).toContain('What to Print');
    expect(buttonByText('Print (3 items)').disabled).toBe(false);

    kit.host.host.failCommand('print', 'Printer offline', 1);
    await press('Enter');
    await waitFor(() => text().includes('Print Failed'), 'the error panel again');
    await click(buttonByText('Try Again'));
    await waitFor(() => !dialogState().isOpen, 'the dialog to close after Try Again');
    expect(kit.host.host.callsOf('print')).toHaveLength(3);
  });

  test('Enter on the error panel prints again', async () => {
    kit.host.host.failCommand('print', 'Paper out', 1);
    await press('Enter');
    await waitFor(() => text().includes('Print Failed'), 'the error panel');
    await press('Enter');
    await waitFor(() => !dialogState().isOpen, 'the dialog to close');
    expect(kit.host.host.callsOf('print')).toHaveLength(2);
  });

  test('a marking failure after printing offers no Try Again, and Enter does nothing', async () => {
    runInAction(() => kit.store.configuration.set('printMarkAsFinished', true));
    const transactions = kit.store.transactions;
    const commit = vi.spyOn(transactions, 'transaction').mockImplementation(() => {
      throw new Error('The document could not be changed');
    });
    await click(buttonByText('Print (3 items)'));
    await waitFor(() => text().includes('Print Failed'), 'the error panel');
    commit.mockRestore();
    expect(text()).toContain('The document could not be changed');
    expect(maybeButton('Try Again')).toBeUndefined();
    expect(maybeButton('Dismiss')).toBeDefined();
    await press('Enter');
    await flush(50);
    expect(kit.host.host.callsOf('print')).toHaveLength(1);
    expect(text()).toContain('The document could not be changed');
  });

  test('the copied report has four lines; a clipboard refusal keeps "Copy"', async () => {
    kit.host.host.failCommand('print', 'Printer offline', 1);
    await click(buttonByText('Print (3 items)'));
    await waitFor(() => text().includes('Print Failed'), 'the error panel');
    kit.host.host.failCommand('plugin:clipboard-manager|write_text', 'clipboard busy', 1);
    await click(buttonByText('Copy'));
    await flush();
    expect(console.error).toHaveBeenCalledWith('Failed to copy error to clipboard:', 'clipboard busy');
    expect(maybeButton('Copy')).toBeDefined();
    await click(buttonByText('Copy'));
    await waitFor(() => maybeButton('Copied!'), 'Copied!');
    const lines = kit.host.host.clipboard!.split('\n');
    expect(lines).toHaveLength(4);
    expect(lines[0]).toBe('[Print Error]');
    expect(lines[1]).toBe('Code: PRINT_FAILED');
    expect(lines[2]).toMatch(/^Time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(lines[3]).toBe('Message: Direct printing failed: Printer offline');
  });
});

describe('settings and warnings', () => {
  beforeEach(async () => {
    kit = await setUp(ROWS);
  });

  test('invalid settings: the red box, no print button, Enter inert; "Open Print Settings" opens the Printing tab', async () => {
    runInAction(() => kit.store.ui.setSettingsDialog({ activeTab: 'interface' }));
    await kit.render(<InPage />);
    open({ parentId: id('home') });
    await waitFor(() => text().includes('No output directory selected. Please select an output directory in settings.'), 'the message');
    expect(document.querySelector('.print-button')).toBeNull();
    expect(text()).not.toContain('What to Print');
    await sleep(350);
    await press('Enter');
    await flush(50);
    // No print was tried: it would have failed with the same text in the error panel.
    expect(text()).not.toContain('Print Failed');
    expect(dialogState().isOpen).toBe(true);
    await click(buttonByText('Open Print Settings'));
    expect(dialogState().isOpen).toBe(false);
    expect(runInAction(() => ({ ...kit.store.ui.settingsDialog }))).toEqual({ isOpen: true, activeTab: 'printing' });
  });

  test.each<[string, number, string | null]>([
    ['100 lines', 100, null],
    ['101 lines', 101, 'You are about to print a large number of items.'],
    ['1000 tickets', MAX_PRINT_ITEMS, `Limited to ${MAX_PRINT_ITEMS} items for performance`],
  ])('%s', async (_name, count, warning) => {
    await tearDown();
    const rows: Row[] = [['box', 'root', 'a0', 'Box']];
    for (let i = 0; i < count; i++) rows.push([`t${i}z`, 'box', `a${String(i).padStart(4, '0')}`, `Task ${i}`]);
    // Finished tasks ahead of the cap and behind it are left out while
    // collecting, so 1,000 unfinished tasks make 1,000 tickets.
    rows.push(['early', 'box', 'Z0', 'Done early', true], ['late', 'box', 'b0', 'Done late', true]);
    kit = await setUp(rows);
    runInAction(() => {
      kit.store.configuration.set('printBreadcrumb', false);
      kit.store.configuration.setPrintingMode('bluetooth_printer');
      kit.store.configuration.updatePrintingBluetooth({ deviceId: 'AA:BB' });
    });
    await kit.render(<InPage />);
    open({ parentId: id('box') });
    await waitFor(() => text().includes(`Print (${count} items)`), 'the count');
    const warnings = [...document.querySelectorAll('.print-warning')].map((node) => node.textContent);
    expect(warnings).toEqual(warning ? [`\u00a0${warning}`] : []);
  });

  test('Bluetooth: the preview stays empty and printing becomes possible 300 ms after opening', async () => {
    runInAction(() => {
      kit.store.configuration.setPrintingMode('bluetooth_printer');
      kit.store.configuration.updatePrintingBluetooth({ deviceId: 'AA:BB' });
    });
    await kit.render(<InPage />);
    // The views' timers are fake (the kit waits on the real ones): the
    // loading delay passes when the test says so, however busy the machine.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    open({ parentId: id('home') });
    await flush();
    const button = () => buttonByText('Print (3 items)');
    expect(button().disabled).toBe(true);
    expect(document.querySelector('.print-dialog__preview')!.children).toHaveLength(0);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(299);
    });
    expect(button().disabled).toBe(true);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(button().disabled).toBe(false);
    expect(document.querySelector('.print-dialog__preview')!.children).toHaveLength(0);
  });
});

describe('the error report', () => {
  test.each<[string, PrintError, string]>([
    ['with a code', { message: 'Direct printing failed: Printer offline', code: 'PRINT_FAILED' }, 'Code: PRINT_FAILED'],
    ['without a code', { message: 'Something broke' }, 'Code: UNKNOWN'],
  ])('%s: "Copy" writes the four lines', async (_name, error, codeLine) => {
    kit = await setUp();
    await kit.render(<PrintErrorPanel error={error} />);
    expect(maybeButton('Try Again')).toBeUndefined();
    expect(maybeButton('Dismiss')).toBeUndefined();
    await click(buttonByText('Copy'));
    await waitFor(() => maybeButton('Copied!'), 'Copied!');
    const lines = kit.host.host.clipboard!.split('\n');
    expect(lines).toEqual(['[Print Error]', codeLine, expect.stringMatching(/^Time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/), `Message: ${error.message}`]);
    // What was copied is what the panel draws, up to the time of drawing.
    const drawn = document.querySelector('.print-error__report')!.textContent!.split('\n');
    expect([drawn[0], drawn[1], drawn[3]]).toEqual([lines[0], lines[1], lines[3]]);
  });
});

describe('the system printer preview', () => {
  test.each<[boolean, boolean]>([
    [true, true],
    [false, false],
  ])('"Prevent Trim" %s: each ticket\'s bottom row is black: %s', async (preventTrim, black) => {
    kit = await setUp(ROWS);
    runInAction(() => {
      kit.store.configuration.setPrintingMode('lp_printer');
      kit.store.configuration.updatePrintingLp({ printerId: 'Office', preventTrim });
    });
    const drawn: { data: Uint8ClampedArray; width: number; height: number }[] = [];
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function () {
      return { putImageData: (image: ImageData) => drawn.push(image) } as unknown as CanvasRenderingContext2D;
    } as never);
    await kit.render(<InPage />);
    open({ parentId: id('home') });
    await ready('Print (3 items)');
    await waitFor(() => drawn.length === 3, 'three tickets drawn');
    for (const { data, width, height } of drawn) {
      const bottom = data.subarray((height - 1) * width * 4, height * width * 4);
      const allBlack = bottom.every((value, i) => (i % 4 === 3 ? value === 255 : value === 0));
      expect(allBlack).toBe(black);
      // The row above it is the ticket's white margin either way.
      const above = data.subarray((height - 2) * width * 4, (height - 1) * width * 4);
      expect(above.every((value) => value === 255)).toBe(true);
    }
  });
});
