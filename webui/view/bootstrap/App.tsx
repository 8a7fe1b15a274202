// The root component and the main layout around the document. The root
// renders nothing until the settings have loaded; the layout then asks the
// host for a document named at start and follows the documents that a second
// start of the program hands over.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useEffect, useRef, useState, type RefObject } from 'react';
import { native, events, app } from '../../host/commands';
import { isInHost } from '../../host/host';
import { OpenFileCommand } from '../../document/file-store';
import type { RootStore } from '../../document/root-store';
import { useStore } from '../../document/store-context';
import { Triggers } from '../../document/triggers';

function showWindow(): void {
  if (!isInHost()) return;
  native.showWindow().catch((error: unknown) => console.error('show_window failed', error));
}

export const App = observer(function App() {
  const store = useStore();
  useEffect(() => showWindow(), []);
  if (!store.configuration.isConfigLoaded) return null;
  return <MainLayout />;
});

function openFromHost(store: RootStore, path: string): void {
  console.log('🎉 Opening file:', path);
  store.commands.executeCommand(new OpenFileCommand(Triggers.OpenRecentFileWithCli, { path }));
}

/** Opens the document named at start, then every document the host hands over, while the layout lives. */
export function useStartupFile(): void {
  const store = useStore();
  useEffect(() => {
    if (!isInHost()) return;
    let stopped = false;
    let unlisten: (() => void) | undefined;
    (async () => {
      // The host hands the path out once: it is opened even when this
      // layout went away meanwhile (strict mode mounts it twice).
      const path = await native.getStartupFile();
      if (typeof path === 'string' && path !== '') openFromHost(store, path);
      if (stopped) return;
      const off = await events.onFileOpened((opened) => {
        if (!stopped && typeof opened === 'string' && opened !== '') openFromHost(store, opened);
      });
      if (stopped) off();
      else unlisten = off;
    })().catch((error: unknown) => console.error('❌ Error configuring file association:', error));
    return () => {
      stopped = true;
      unlisten?.();
    };
  }, [store]);
}

/** Reports the content size of the element to the interface state. */
export function useContainerSize(ref: RefObject<HTMLElement | null>): void {
  const store = useStore();
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) {
        const { width, height } = entry.contentRect;
        runInAction(() => store.ui.setContainerSize(width, height));
      }
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, store]);
}

export const MainLayout = observer(function MainLayout() {
  const ref = useRef<HTMLElement>(null);
  const [version, setVersion] = useState('');
  useContainerSize(ref);
  useStartupFile();
  useEffect(() => {
    showWindow();
    if (!isInHost()) return;
    app
      .version()
      .then(setVersion)
      .catch(() => setVersion(''));
  }, []);
  return (
    <main ref={ref} className="app" data-version={version}>
      <h1>Vellanes</h1>
    </main>
  );
});
