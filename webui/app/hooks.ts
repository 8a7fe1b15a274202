// The main layout's own window-wide hooks: the context-menu opener, the
// container size for the column layout and the documents handed over by the
// host.

import { autorun, runInAction } from 'mobx';
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { app, events, native } from '../host/commands';
import { isInHost } from '../host/host';
import { useStore } from '../document/store-context';
import { useEventListener } from '../view/hotkeys';
import { closestDataId } from '../view/mouse/dom';
import { DocumentHandOver } from './hand-over';

/**
 * The web view's own menu never opens. A press outside the dialog contexts
 * keeps no default action (no focus move, no text selection); a right press
 * on a column's content opens the context menu there.
 *
 * A press is judged by the context in which it began: an open menu closes
 * itself on the same press (its outside-press handling runs first), and that
 * press must not open a new menu.
 */
export function useContextMenuHandler(): void {
  const store = useStore();
  const lastContext = useRef<string>('none');
  const press = useRef<{ context: string; byPointer: boolean } | null>(null);

  useEffect(
    () =>
      autorun(() => {
        lastContext.current = store.ui.context;
      }),
    [store],
  );

  useEffect(() => {
    const onPointerDown = () => {
      press.current = { context: lastContext.current, byPointer: true };
    };
    const onMouseDown = () => {
      if (!press.current?.byPointer) press.current = { context: lastContext.current, byPointer: false };
    };
    window.addEventListener('pointerdown', onPointerDown, true);
    window.addEventListener('mousedown', onMouseDown, true);
    return () => {
      window.removeEventListener('pointerdown', onPointerDown, true);
      window.removeEventListener('mousedown', onMouseDown, true);
    };
  }, []);

  useEventListener('contextmenu', (event: MouseEvent) => event.preventDefault());

  useEventListener('mousedown', (event: MouseEvent) => {
    const context = press.current?.context ?? lastContext.current;
    press.current = null;
    if (context.startsWith('dialog-')) return;
    event.preventDefault();
    if (event.button !== 2) return;
    const columnId = closestDataId(event.target, '.column-content');
    if (columnId === null) return;
    const itemId = closestDataId(event.target, '.item');
    runInAction(() => {
      store.ui.updateContextHover(null, null);
      store.ui.updateContextMenu({ isOpen: true, columnId, itemId, x: event.clientX, y: event.clientY });
    });
  });
}

/**
 * Reports the content size of the element to the interface state; the
 * observer is renewed after every render. The size is also read once as the
 * element first appears, before that frame is painted: what depends on it
 * (the help bar, the number of columns) is then in the first frame rather
 * than in the one after the observer's first report.
 */
export function useContainerSize(ref: RefObject<HTMLElement | null>): void {
  const store = useStore();
  const observed = useRef<{ element: HTMLElement; observer: ResizeObserver } | null>(null);

  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const { width, height } = element.getBoundingClientRect();
    if (width > 0 && height > 0) runInAction(() => store.ui.setContainerSize(width, height));
  }, [ref, store]);

  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    if (observed.current?.element === element) return;
    observed.current?.observer.disconnect();
    const observer = new ResizeObserver((entries) => {
      runInAction(() => {
        for (const entry of entries) store.ui.setContainerSize(entry.contentRect.width, entry.contentRect.height);
      });
    });
    observer.observe(element);
    observed.current = { element, observer };
    return () => {
      observer.disconnect();
      observed.current = null;
    };
  });
}

/** Opens the document named at start, then every document that the host hands over, while the layout lives. */
export function useStartupFile(): void {
  const store = useStore();
  // One hand-over per layout, kept across the double effects of strict mode.
  const handOver = useRef<DocumentHandOver | null>(null);
  handOver.current ??= new DocumentHandOver(store);

  useEffect(() => {
    const documents = handOver.current!;
    documents.start();
    if (!isInHost()) return () => documents.stop();
    let stopped = false;
    let unlisten: (() => void) | undefined;
    (async () => {
      // The host hands the path out once: it is taken even when this layout
      // went away meanwhile (strict mode mounts it twice).
      const path = await native.getStartupFile();
      if (typeof path === 'string' && path !== '') documents.open(path);
      if (stopped) return;
      const off = await events.onFileOpened((opened) => {
        if (!stopped && typeof opened === 'string' && opened !== '') documents.open(opened);
      });
      if (stopped) off();
      else unlisten = off;
    })().catch((error: unknown) => console.error('❌ Error configuring file association:', error));
    return () => {
      stopped = true;
      unlisten?.();
      documents.stop();
    };
  }, [store]);
}

/** The application's version, from the host; empty until it answers (and outside the shell). */
export function useAppVersion(): string {
  const [version, setVersion] = useState('');
  useEffect(() => {
    if (!isInHost()) return;
    let live = true;
    app
      .version()
      .then((value) => {
        if (live && typeof value === 'string') setVersion(value);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);
  return version;
}
