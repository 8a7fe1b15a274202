// Rendering the printing views in tests: a store on the recording fake host
// with a document loaded, the views mounted in jsdom, and small helpers to
// find, click, type and wait.

import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { runInAction } from 'mobx';
import { StoreContext } from '../../document/store-context';
import type { TestStore } from '../../document/testing';
import { installFakeSurfaces, restoreSurfaces, type FakeSurfaces } from '../testing/fake-surface';
import { installPrintingHost, removePrintingHost, type PrintingHost } from '../testing/host';
import { storeWith, type Row } from '../testing/documents';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Kit {
  host: PrintingHost;
  surfaces: FakeSurfaces;
  store: TestStore;
  render(node: ReactNode): Promise<void>;
  unmount(): Promise<void>;
}

let root: Root | undefined;
let container: HTMLDivElement | undefined;

export const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Waits (with real time passing) until `check` gives a true value; flushes React on the way. */
export async function waitFor<T>(check: () => T, what = 'condition', timeout = 3000): Promise<NonNullable<T>> {
  const end = Date.now() + timeout;
  let last: unknown;
  for (;;) {
    try {
      const value = check();
      if (value) return value as NonNullable<T>;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
    await act(async () => {
      await sleep(10);
    });
  }
}

export async function flush(ms = 0): Promise<void> {
  await act(async () => {
    await sleep(ms);
  });
}

/** A store on a fresh printing host, settings loaded, with the rows as its document. */
export async function setUp(rows: Row[] = []): Promise<Kit> {
  const host = installPrintingHost();
  host.host.handle('get_all_printers', () => []);
  const surfaces = installFakeSurfaces();
  const store = storeWith(rows);
  runInAction(() => store.file.setCurrentFile('/docs/test.vel'));
  await waitFor(() => runInAction(() => store.configuration.isConfigLoaded), 'the settings');
  const kit: Kit = {
    host,
    surfaces,
    store,
    async render(node) {
      container = document.createElement('div');
      document.body.appendChild(container);
      root = createRoot(container);
      await act(async () => root!.render(<StoreContext.Provider value={store}>{node}</StoreContext.Provider>));
    },
    async unmount() {
      await tearDown();
    },
  };
  return kit;
}

export async function tearDown(): Promise<void> {
  if (root) await act(async () => root!.unmount());
  root = undefined;
  container?.remove();
  container = undefined;
  document.body.innerHTML = '';
  removePrintingHost();
  restoreSurfaces();
}

export function buttons(): HTMLButtonElement[] {
  return [...document.querySelectorAll('button')];
}

export function buttonByText(text: string): HTMLButtonElement {
  const found = buttons().find((button) => button.textContent?.trim() === text);
  if (!found) throw new Error(`no button "${text}" among ${buttons().map((b) => JSON.stringify(b.textContent)).join(', ')}`);
  return found;
}

export function maybeButton(text: string): HTMLButtonElement | undefined {
  return buttons().find((button) => button.textContent?.trim() === text);
}

export async function click(element: Element): Promise<void> {
  await act(async () => {
    (element as HTMLElement).click();
  });
}

/**
 * A keydown on the target, by default where a real key goes: the focused
 * element, else the body. It bubbles up to the document and the window.
 */
export async function press(key: string, init: KeyboardEventInit = {}, target?: EventTarget): Promise<KeyboardEvent> {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  await act(async () => {
    (target ?? document.activeElement ?? document.body).dispatchEvent(event);
  });
  return event;
}

export function text(): string {
  return document.body.textContent ?? '';
}

/** Opens a select from its trigger and chooses the entry with that label. */
export async function choose(trigger: Element, label: string): Promise<void> {
  await act(async () => {
    trigger.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  });
  const option = await waitFor(
    () => [...document.querySelectorAll('[role="option"]')].find((entry) => entry.textContent?.trim().startsWith(label)),
    `the entry "${label}"`,
  );
  await act(async () => {
    option.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerType: 'mouse' }));
    option.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    option.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerType: 'mouse' }));
    option.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    (option as HTMLElement).click();
  });
  await flush(20);
}

/** Sets an input's text as typing would, firing React's change handling. */
export async function typeInto(input: HTMLInputElement | HTMLTextAreaElement, value: string): Promise<void> {
  const prototype = input instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(prototype, 'value')!.set!;
  await act(async () => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
