// Render helpers of the dialog tests (jsdom): a component inside the store
// and toast providers, key presses, clicks and pointer entries, and a
// document made of records.

import { Toast } from '@base-ui/react/toast';
import { runInAction } from 'mobx';
import { act, StrictMode, type ReactNode } from 'react';
import type { Root } from 'react-dom/client';
import { vi } from 'vitest';
import { StoreContext } from '../../document/store-context';
import type { RootStore } from '../../document/root-store';
import type { PlainItem } from '../../document/document-file';
import { setHost } from '../../host/host';
import { mountPoint, unmountPoint } from '../mount-testing';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Rendered {
  container: HTMLElement;
  root: Root;
  unmount: () => Promise<void>;
}

/** After a test: unmounts its tree, empties the page, and puts the timers, the mocks and the host back. */
export async function cleanUp(view: Rendered): Promise<void> {
  await view.unmount();
  document.body.innerHTML = '';
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
}

export async function renderWithStore(store: RootStore, node: ReactNode, strict = false): Promise<Rendered> {
  const { container, root } = mountPoint();
  const tree = (
    <StoreContext.Provider value={store}>
      <Toast.Provider>{node}</Toast.Provider>
    </StoreContext.Provider>
  );
  await act(async () => root.render(strict ? <StrictMode>{tree}</StrictMode> : tree));
  return {
    container,
    root,
    unmount: () => unmountPoint({ container, root }),
  };
}

export function press(target: Element, key: string, init: KeyboardEventInit = {}): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

export function click(target: Element): void {
  act(() => {
    (target as HTMLElement).click();
  });
}

// Where the pointer stands on the screen, moved on by each hover.
let pointerX = 0;

/** The pointer moving onto the element: it enters, then moves over it. */
export function hover(target: Element): void {
  pointerX += 10;
  const at = { screenX: pointerX, screenY: 100, clientX: pointerX, clientY: 100 };
  act(() => {
    target.dispatchEvent(new MouseEvent('mouseover', { bubbles: true, relatedTarget: document.body, ...at }));
    target.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, ...at }));
  });
}

/** A press and release on the element that no move brought the pointer to, as a driven click or a tap. */
export function clickWithoutMove(target: Element): void {
  pointerX += 10;
  const at = { screenX: pointerX, screenY: 100, clientX: pointerX, clientY: 100, bubbles: true };
  act(() => {
    target.dispatchEvent(new MouseEvent('mouseover', { relatedTarget: document.body, ...at }));
    for (const type of ['mousedown', 'mouseup', 'click']) target.dispatchEvent(new MouseEvent(type, at));
  });
}

/** What the web view sends when the page moves under a resting pointer: the same place again. */
export function restingPointerOver(target: Element): void {
  const at = { screenX: pointerX, screenY: 100, clientX: pointerX, clientY: 100 };
  act(() => {
    target.dispatchEvent(new MouseEvent('mouseover', { bubbles: true, relatedTarget: document.body, ...at }));
    target.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, ...at }));
  });
}

/** Lets timers and promises run. */
export async function flush(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

export function load(store: RootStore, records: PlainItem[], path = '/docs/list.vel'): void {
  act(() => {
    runInAction(() => {
      store.pool.JSONToPool(JSON.stringify(records));
      store.file.setCurrentFile(path);
    });
  });
}

/** A change of the store that the mounted views follow. */
export function change(fn: () => void): void {
  act(() => {
    runInAction(fn);
  });
}

/** Types into a controlled text field as a user would. */
export function typeInto(input: HTMLInputElement, value: string): void {
  act(() => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

export function rows(): HTMLElement[] {
  return [...document.querySelectorAll<HTMLElement>('.tree-row')];
}

export function rowTexts(): string[] {
  return rows().map((row) => row.querySelector('.tree-row__text')?.textContent ?? '');
}

export function highlightedIndex(): number {
  return rows().findIndex((row) => row.classList.contains('tree-row--highlighted'));
}
