// The print dialog mounted in the program's page on the recording fake host,
// for end-to-end tests: bundled at test time and loaded into a blank page,
// where it replaces the native bridge with the fake inside this bundle only.
// `window.__PRINT_DIALOG_KIT__` sets up a store with a small document, opens
// the dialog, scripts the host and reads back what the page shows.

import { runInAction } from 'mobx';
import type { ReactElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { StoreContext } from '../../webui/document/store-context';
import { Triggers } from '../../webui/app/commands';
import { useKeyboardBindings } from '../../webui/view/bindings';
import { HotkeysProvider } from '../../webui/view/hotkeys';
import { PrintDialog } from '../../webui/printing/dialog/PrintDialog';
import { PrintErrorPanel } from '../../webui/printing/dialog/PrintErrorPanel';
import { OpenPrintDialogCommand, type OpenPrintDialogParams } from '../../webui/printing/dialog/print-commands';
import { printRunOf } from '../../webui/printing/dialog/print-run';
import type { PrintError } from '../../webui/printing/dialog/types';
import { installPrintingHost, removePrintingHost, type PrintingHost } from '../../webui/printing/testing/host';
import { id, storeWith, type Row } from '../../webui/printing/testing/documents';
import type { TestStore } from '../../webui/document/testing';
import '../../webui/styles/app.css';
import '../../webui/styles/widgets.css';
import { printDialogOf } from '../../webui/printing/dialog/dialog-part';

function Bindings() {
  useKeyboardBindings();
  return null;
}

/** As the main layout has it: under the hotkey engine with the keyboard bindings. */
function InPage() {
  return (
    <HotkeysProvider>
      <Bindings />
      <PrintDialog />
    </HotkeysProvider>
  );
}

let host: PrintingHost | undefined;
let store: TestStore | undefined;
let root: Root | undefined;
let container: HTMLDivElement | undefined;
const consoleErrors: string[] = [];

const originalError = console.error.bind(console);
console.error = (...args: unknown[]) => {
  consoleErrors.push(args.map((arg) => (arg instanceof Error ? arg.message : String(arg))).join(' '));
  originalError(...args);
};

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function need<T>(value: T | undefined, what: string): T {
  if (value === undefined) throw new Error(`the kit has no ${what}: call setUp first`);
  return value;
}

function tearDown(): void {
  if (root) flushSync(() => root!.unmount());
  root = undefined;
  container?.remove();
  container = undefined;
  if (host) removePrintingHost();
  host = undefined;
  store = undefined;
  consoleErrors.length = 0;
}

/** The settings calls, as [ConfigurationStore method, ...arguments]. */
type SettingsCall = [method: string, ...args: unknown[]];

function applySettings(calls: SettingsCall[]): void {
  const configuration = need(store, 'store').configuration as unknown as Record<string, (...args: unknown[]) => unknown>;
  runInAction(() => {
    for (const [method, ...args] of calls) configuration[method](...args);
  });
}

function mount(node: ReactElement): void {
  container = document.createElement('div');
  container.className = 'print-dialog-kit';
  document.body.appendChild(container);
  root = createRoot(container);
  const current = need(store, 'store');
  flushSync(() => root!.render(<StoreContext.Provider value={current}>{node}</StoreContext.Provider>));
}

/** Rows of a folder "box" with `count` unfinished tasks and two finished ones ahead of and behind them. */
function boxRows(count: number): Row[] {
  const rows: Row[] = [['box', 'root', 'a0', 'Box']];
  for (let i = 0; i < count; i++) rows.push([`t${i}z`, 'box', `a${String(i).padStart(4, '0')}`, `Task ${i}`]);
  rows.push(['early', 'box', 'Z0', 'Done early', true], ['late', 'box', 'b0', 'Done late', true]);
  return rows;
}

const kit = {
  id,
  /** A fresh fake host and store with the rows (or a box of `count` tasks), the settings applied, the dialog mounted. */
  async setUp(rows: Row[] | { box: number }, settings: SettingsCall[] = [], view: 'dialog' | 'none' = 'dialog'): Promise<void> {
    tearDown();
    host = installPrintingHost();
    host.host.handle('get_all_printers', () => []);
    host.host.handle('plugin:opener|open_url', () => null);
    store = storeWith(Array.isArray(rows) ? rows : boxRows(rows.box));
    runInAction(() => store!.file.setCurrentFile('/docs/test.vel'));
    const end = Date.now() + 5000;
    while (!runInAction(() => store!.configuration.isConfigLoaded)) {
      if (Date.now() > end) throw new Error('the settings did not load');
      await sleep(10);
    }
    applySettings(settings);
    if (view === 'dialog') mount(<InPage />);
  },
  settings: applySettings,
  setting(key: string): unknown {
    const configuration = need(store, 'store').configuration as unknown as { get(key: string): unknown };
    return runInAction(() => JSON.parse(JSON.stringify(configuration.get(key) ?? null)));
  },
  select(names: string[]): void {
    runInAction(() => need(store, 'store').ui.selectedItem(names.map(id)));
  },
  open(params?: OpenPrintDialogParams, selected?: string[]): void {
    if (selected && selected.length > 0) kit.select(selected);
    const current = need(store, 'store');
    runInAction(() => current.commands.executeCommand(new OpenPrintDialogCommand(Triggers.OpenPrintDialogWithKeyboard, params)));
  },
  /** The store's `printDialog` record, as plain data. */
  dialog(): Record<string, unknown> {
    return runInAction(() => JSON.parse(JSON.stringify(printDialogOf(need(store, 'store')).state)));
  },
  settingsDialog(): Record<string, unknown> {
    return runInAction(() => JSON.parse(JSON.stringify(need(store, 'store').ui.settingsDialog)));
  },
  setSettingsDialog(value: Record<string, unknown>): void {
    runInAction(() => need(store, 'store').ui.setSettingsDialog(value as never));
  },
  calls(command: string): number {
    return need(host, 'host').host.callsOf(command).length;
  },
  hold(command: string): void {
    need(host, 'host').host.hold(command);
  },
  release(command: string): void {
    need(host, 'host').host.release(command);
  },
  heldCount(command: string): number {
    return need(host, 'host').host.heldCount(command);
  },
  fail(command: string, error: string, times = 1): void {
    need(host, 'host').host.failCommand(command, error, times);
  },
  clipboard(): string | null {
    return need(host, 'host').host.clipboard;
  },
  isPrinting(): boolean {
    return runInAction(() => printRunOf(need(store, 'store')).isPrinting);
  },
  finished(names: string[]): boolean[] {
    const current = need(store, 'store');
    return runInAction(() => names.map((name) => current.pool.getItemById(id(name))!.finished));
  },
  undoSteps(): number {
    return runInAction(() => need(store, 'store').history.undoStack.length);
  },
  undo(): void {
    runInAction(() => need(store, 'store').history.undo());
  },
  consoleErrors(): string[] {
    return [...consoleErrors];
  },
  /** Mounts the error panel alone with this error, in place of the dialog. */
  showErrorPanel(error: PrintError): void {
    if (root) flushSync(() => root!.unmount());
    container?.remove();
    mount(<PrintErrorPanel error={error} />);
  },
  /**
   * For each preview canvas: whether its bottom row is all opaque black,
   * and whether the row above it is all white; null while not drawn yet.
   */
  previewRows(): { bottomBlack: boolean; aboveWhite: boolean }[] | null {
    const canvases = [...document.querySelectorAll<HTMLCanvasElement>('.print-preview__canvas')];
    const rows = [];
    for (const canvas of canvases) {
      const context = canvas.getContext('2d');
      if (!context || canvas.width === 0 || canvas.height < 2) return null;
      const { width, height } = canvas;
      const bottom = context.getImageData(0, height - 1, width, 1).data;
      const above = context.getImageData(0, height - 2, width, 1).data;
      if (above.every((value) => value === 0)) return null;
      rows.push({
        bottomBlack: bottom.every((value, i) => (i % 4 === 3 ? value === 255 : value === 0)),
        aboveWhite: above.every((value) => value === 255),
      });
    }
    return rows;
  },
  tearDown,
};

declare global {
  interface Window {
    __PRINT_DIALOG_KIT__?: typeof kit;
  }
}

window.__PRINT_DIALOG_KIT__ = kit;
