// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { RootStore } from '../document/root-store';
import { useStore } from '../document/store-context';
import { stackOf } from '../stack/store/stack-store';
import { rootStore, StoreProvider } from './store';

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

describe('the root store', () => {
  test('the provider gives views the one root store, with its features', () => {
    let seen: RootStore | undefined;
    function Probe() {
      seen = useStore();
      return null;
    }
    act(() =>
      root.render(
        <StoreProvider>
          <Probe />
        </StoreProvider>,
      ),
    );
    expect(seen).toBe(rootStore);
    expect(stackOf(rootStore)).toBe(rootStore.stack);
  });

  test('a view outside the provider is refused', () => {
    function Probe() {
      useStore();
      return null;
    }
    expect(() => act(() => root.render(<Probe />))).toThrow('outside the store provider');
  });
});
