// @vitest-environment jsdom
import { act } from 'react';
import type { Root } from 'react-dom/client';
import { runInAction } from 'mobx';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { UIContext } from '../document/contexts';
import type { RootStore } from '../document/root-store';
import { useStore } from '../document/store-context';
import { TestStore } from '../document/testing';
import { stackOf } from '../stack/store/stack-store';
import { IDLE_LOCAL_STACK } from '../stack/types';
import { rootStore, StoreProvider, withFeatures } from './store';
import { mountPoint, unmountPoint } from '../view/mount-testing';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  ({ container, root } = mountPoint());
});

afterEach(async () => {
  await unmountPoint({ container, root });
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

describe('the modal contexts', () => {
  test("every feature's dialog takes part in the context: the open one of the highest rank wins, in this order", () => {
    const store = new (withFeatures(TestStore))();
    const ui = store.ui;
    const switches: [UIContext, (open: boolean) => void][] = [
      ['local-stack', (open) => (store.stack.localStack = { ...IDLE_LOCAL_STACK, isRunning: open })],
      ['dialog-contextmenu', (open) => ui.updateContextMenu({ isOpen: open, columnId: 'root', itemId: null, x: 0, y: 0 })],
      ['dialog-confirm', (open) => ui.setConfirmDialog({ isOpen: open })],
      ['dialog-settings', (open) => ui.setSettingsDialog({ isOpen: open })],
      ['dialog-print', (open) => store.printDialog.set({ isOpen: open })],
      ['dialog-stack', (open) => store.stackDialog.set({ isOpen: open })],
      ['dialog-commandmenu', (open) => ui.setCommandMenu({ isOpen: open })],
      ['dialog-movemenu', (open) => store.moveMenu.set({ isOpen: open })],
      ['dialog-trashmenu', (open) => store.trashMenu.set({ isOpen: open })],
      ['dialog-searchmenu', (open) => store.searchDialog.set({ isOpen: open })],
      ['dialog-templatemenu', (open) => store.templateDialog.set({ isOpen: open })],
    ];
    const context = () => runInAction(() => ui.context);
    runInAction(() => store.file.setCurrentFile('/docs/list.vel'));
    // Each alone sets its context; all open at once, closing the winner hands over to the next.
    for (const [expected, turn] of switches) {
      runInAction(() => turn(true));
      expect(context()).toBe(expected);
      runInAction(() => turn(false));
    }
    runInAction(() => switches.forEach(([, turn]) => turn(true)));
    for (const [expected, turn] of switches) {
      expect(context()).toBe(expected);
      runInAction(() => turn(false));
    }
    expect(context()).toBe('none');
  });

  test('the dialogs opened from below the features reach the features\' own records', () => {
    const store = new (withFeatures(TestStore))();
    runInAction(() => store.ui.openModal('dialog-movemenu', { mode: 'restore' }));
    expect(runInAction(() => [{ ...store.moveMenu.state }, store.ui.context])).toEqual([{ isOpen: true, mode: 'restore' }, 'dialog-movemenu']);
  });
});
