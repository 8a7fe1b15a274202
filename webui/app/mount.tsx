// Renders the interface into the page: the store around the hotkeys around
// the root component, in strict mode. The command registry is installed
// before anything renders.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { StoreProvider } from './store';
import { HotkeysProvider } from '../view/hotkeys';
import { App } from './App';
import './commands';

export function mountInterface(element: HTMLElement): void {
  createRoot(element).render(
    <StrictMode>
      <StoreProvider>
        <HotkeysProvider>
          <App />
        </HotkeysProvider>
      </StoreProvider>
    </StrictMode>,
  );
}
