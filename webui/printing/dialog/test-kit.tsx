// Rendering the printing views in tests: a store on the recording fake host
// with a document loaded, the views mounted in jsdom, and small helpers to
// find, click, type and wait.

import { act, type ReactNode } from 'react';
import { afterEach } from 'vitest';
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

// Taken before any test fakes the timers: the kit waits in real time while
// the views' own timers may be under a test's control.
const realSetTimeout = globalThis.setTimeout;
export const sleep = (ms: number) => new Promise((resolve) => realSetTimeout(resolve, ms));

// Each test ends with a new generation. A test that timed out goes on running
// in the background; the first of its steps to wake after the end throws, so
// it stops there instead of clicking through the next test's views.
let generation = 0;
afterEach(() => {
  generation += 1;
});

async function actWithin(started: number, work: () => Promise<unknown> | void): Promise<void> {
  await act(async () => {
    await work();
  });
  if (generation !== started) throw new Error('the test has ended');
}

/**
 * Waits until `check` gives a true value: it looks each time the page changes
 * (so a state shown only for a moment, like "Copied!", is seen as it is
 * drawn) and every 10 ms, flushing React in between. The budget is a number
 * of looks, not of milliseconds: what the views wait for here (the fake
 * host's answers, their own timers) arrives within a number of turns that
 * does not grow when the machine is busy, while the clock does.
 */
export async function waitFor<T>(check: () => T, what = 'condition', looks = 300): Promise<NonNullable<T>> {
  const started = generation;
  let found: NonNullable<T> | undefined;
  let last: unknown;
  const look = () => {
    if (found) return;
    try {
      const value = check();
      if (value) found = value as NonNullable<T>;
    } catch (error) {
      last = error;
    }
  };
  const observer = new MutationObserver(look);
  observer.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  try {
    for (let count = 0; ; count += 1) {
      look();
      if (found) return found;
      if (count >= looks) throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
      await actWithin(started, () => sleep(10));
      if (found) return found;
    }
  } finally {
    observer.disconnect();
  }
}

export async function flush(ms = 0): Promise<void> {
  await actWithin(generation, () => sleep(ms));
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
      await actWithin(generation, () => root!.render(<StoreContext.Provider value={store}>{node}</StoreContext.Provider>));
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
  await actWithin(generation, () => {
    (element as HTMLElement).click();
  });
}

/**
 * A keydown on the target, by default where a real key goes: the focused
 * element, else the body. It bubbles up to the document and the window.
 */
export async function press(key: string, init: KeyboardEventInit = {}, target?: EventTarget): Promise<KeyboardEvent> {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  await actWithin(generation, () => {
    (target ?? document.activeElement ?? document.body).dispatchEvent(event);
  });
  return event;
}

export function text(): string {
  return document.body.textContent ?? '';
}

/** Opens a select from its trigger and chooses the entry with that label. */
export async function choose(trigger: Element, label: string): Promise<void> {
  const started = generation;
  await actWithin(started, () => {
    trigger.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  });
  const option = await waitFor(
    () => [...document.querySelectorAll('[role="option"]')].find((entry) => entry.textContent?.trim().startsWith(label)),
    `the entry "${label}"`,
  );
  await actWithin(started, () => {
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
  await actWithin(generation, () => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
