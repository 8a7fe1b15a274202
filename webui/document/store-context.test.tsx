// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, test } from 'vitest';
import type { RootStore } from './root-store';
import { rootStore, useStore } from './store-context';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

test('useStore outside any provider gives the one root store', () => {
  let seen: RootStore | undefined;
  function Probe() {
    seen = useStore();
    return null;
  }
  act(() => root.render(<Probe />));
  expect(seen).toBe(rootStore);
});
