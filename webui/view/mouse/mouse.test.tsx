// @vitest-environment jsdom
import { runInAction } from 'mobx';
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import type { Command } from '../../document/command';
import { StoreContext } from '../../document/store-context';
import { createTestStore, type TestStore } from '../../document/testing';
import { documentText, id, record } from '../../document/test-fixtures';
import { Triggers } from '../../document/triggers';
import type { DropKind } from '../../document/ui-store';
import { installFakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';
import { hotkeyManager } from '../hotkeys';
import { EnterEditCommand, ExitEditCommand } from '../../document/commands/editing/editing-commands';
import {
  DragDuplicateCommand,
  DragMoveCommand,
  columnEdgeTarget,
  dropKindInRow,
  findDropTarget,
  useDragCopyModifier,
  useMouseDownHandler,
  useMouseMoveHandler,
  useMouseUpHandler,
} from '.';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// root: a (aone (aonex)), b, c (cone), d
const DOCUMENT = [
  record('a', 'root', 'a0'),
  record('b', 'root', 'a1'),
  record('c', 'root', 'a2'),
  record('d', 'root', 'a3'),
  record('aone', 'a', 'a0', { finished: true, finishedAt: '2024-05-02T08:30:00.000Z' }),
  record('aonex', 'aone', 'Zz'),
  record('cone', 'c', 'a5'),
];

let store: TestStore;
let warnings: MockInstance;
const read = <T,>(fn: () => T): T => runInAction(fn);
const texts = (parent: string) => read(() => store.pool.getItemsByParentId(parent).map((item) => item.text));

function select(...names: string[]) {
  runInAction(() => store.ui.selectedItem(names.map(id)));
}

function dragOver(name: string, kind: DropKind) {
  runInAction(() => {
    const ui = store.ui;
    const base = {
      isCopy: false,
      itemId: ui.selection[0],
      mouseDownX: 0,
      mouseDownY: 0,
      cloneOffsetX: 0,
      cloneOffsetY: 0,
      cloneWidth: 100,
      cloneHeight: 20,
      selection: ui.selection.slice(),
    };
    ui.setDragging({ ...base, status: 'start' });
    ui.setDragging({ ...base, status: 'drag' });
    ui.setHoveredItemId(id(name), kind);
  });
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  warnings = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  installFakeHost();
  store = createTestStore('/docs/list.vel');
  runInAction(() => store.pool.JSONToPool(documentText(DOCUMENT)));
});

afterEach(async () => {
  hotkeyManager.clearPressedKeys();
  vi.useRealTimers();
  // A commit logs itself on a timer of its own: let those of the test run while
  // the console is still quiet, not after the file's end.
  await new Promise((resolve) => setTimeout(resolve, 0));
  expect(warnings.mock.calls.filter((call) => /mobx/i.test(String(call[0])))).toEqual([]);
  vi.restoreAllMocks();
  setHost(undefined);
});

describe('drop zones', () => {
  // A row 40 px high with 4 px of padding above and below: content 32 px.
  test.each([
    [0, 'before'],
    [11.9, 'before'],
    [12, 'in'],
    [20, 'in'],
    [28, 'in'],
    [28.1, 'after'],
    [39, 'after'],
  ] as const)('a pointer %s px into the row is "%s"', (y, kind) => {
    expect(dropKindInRow(y, 40, 4, 4)).toBe(kind);
  });

  test.each([
    [54, { itemId: 'first', kind: 'before' }],
    [55, null],
    [56, { itemId: 'last', kind: 'after' }],
  ])('over the empty part of a column at %s px', (y, target) => {
    expect(columnEdgeTarget(y, 'first', 'last')).toEqual(target);
  });

  test('an empty column never has a target', () => {
    expect(columnEdgeTarget(10, undefined, undefined)).toBeNull();
    expect(columnEdgeTarget(100, undefined, undefined)).toBeNull();
  });

  test('the row under the pointer is measured with its padding; the column edges use the column model', () => {
    document.body.innerHTML = `
      <div class="column" data-id="root"><div class="column-content" data-id="root">
        <div class="item-container" data-id="${id('b')}" style="padding-top: 4px; padding-bottom: 4px">
          <div class="item" data-id="${id('b')}"><span>b</span></div>
        </div>
        <div class="filler"></div>
      </div></div>`;
    const row = document.querySelector('.item-container')!;
    row.getBoundingClientRect = () => ({ top: 100, height: 40, left: 0, width: 300 }) as DOMRect;
    const column = document.querySelector('.column')!;
    column.getBoundingClientRect = () => ({ top: 50, height: 600, left: 0, width: 300 }) as DOMRect;
    const text = document.querySelector('.item span')!;
    expect(read(() => findDropTarget(store, text, 111))).toEqual({ itemId: id('b'), kind: 'before' });
    expect(read(() => findDropTarget(store, text, 120))).toEqual({ itemId: id('b'), kind: 'in' });
    expect(read(() => findDropTarget(store, text, 130))).toEqual({ itemId: id('b'), kind: 'after' });
    const filler = document.querySelector('.filler')!;
    expect(read(() => findDropTarget(store, filler, 90))).toEqual({ itemId: id('a'), kind: 'before' });
    expect(read(() => findDropTarget(store, filler, 300))).toEqual({ itemId: id('d'), kind: 'after' });
    expect(read(() => findDropTarget(store, document.body, 300))).toBeNull();
    document.body.innerHTML = '';
  });
});

describe('dropping', () => {
  const run = (command: Command) => runInAction(() => store.commands.executeCommand(command));

  test('A and C dropped after B give B, A, C, D; one undo restores the order', () => {
    select('a', 'c');
    dragOver('b', 'after');
    run(new DragMoveCommand(Triggers.MoveSelectionWithDrag));
    expect(texts('root')).toEqual(['b', 'a', 'c', 'd']);
    expect(read(() => [...store.ui.selection])).toEqual([id('a'), id('c')]);
    store.history.undo();
    expect(texts('root')).toEqual(['a', 'b', 'c', 'd']);
  });

  test.each([
    ['before the first item', 'a', 'before', ['c', 'a', 'b', 'd']],
    ['after the last item', 'd', 'after', ['a', 'b', 'd', 'c']],
    ['before an item whose previous one is dragged', 'd', 'before', ['a', 'b', 'c', 'd']],
  ] as const)('one item dropped %s', (_name, target, kind, order) => {
    select('c');
    dragOver(target, kind);
    run(new DragMoveCommand(Triggers.MoveSelectionWithDrag));
    expect(texts('root')).toEqual(order);
  });

  test('"in" an item puts the selection after its children; "in" a task makes it a folder', () => {
    select('b', 'd');
    dragOver('a', 'in');
    run(new DragMoveCommand(Triggers.MoveSelectionWithDrag));
    expect(texts(id('a'))).toEqual(['aone', 'b', 'd']);
    expect(texts('root')).toEqual(['a', 'c']);
    store.history.undo();

    select('c');
    dragOver('b', 'in');
    run(new DragMoveCommand(Triggers.MoveSelectionWithDrag));
    expect(texts(id('b'))).toEqual(['c']);
    expect(texts(id('c'))).toEqual(['cone']);
  });

  test('Ctrl-drag "in" a task copies the subtrees with new ids; descendants keep their keys; one undo removes them', () => {
    select('a', 'c');
    dragOver('d', 'in');
    run(new DragDuplicateCommand(Triggers.DuplicateSelectionWithDrag));
    const copies = read(() => store.pool.getItemsByParentId(id('d')));
    expect(copies.map((item) => item.text)).toEqual(['a', 'c']);
    expect(copies.map((item) => item.id)).not.toContain(id('a'));
    expect(read(() => [...store.ui.selection])).toEqual(copies.map((item) => item.id));

    const [aCopy, cCopy] = copies;
    const aChildren = read(() => store.pool.getItemsByParentId(aCopy.id));
    expect(aChildren.map((item) => [item.text, item.position, item.finished, item.finishedAt])).toEqual([
      ['aone', 'a0', true, '2024-05-02T08:30:00.000Z'],
    ]);
    expect(aChildren[0].id).not.toBe(id('aone'));
    const grandchildren = read(() => store.pool.getItemsByParentId(aChildren[0].id));
    expect(grandchildren.map((item) => [item.text, item.position])).toEqual([['aonex', 'Zz']]);
    expect(read(() => store.pool.getItemsByParentId(cCopy.id).map((item) => [item.text, item.position]))).toEqual([
      ['cone', 'a5'],
    ]);
    // The originals stay where they were.
    expect(texts('root')).toEqual(['a', 'b', 'c', 'd']);

    store.history.undo();
    expect(texts(id('d'))).toEqual([]);
    expect(read(() => store.pool.items.length)).toBe(DOCUMENT.length);
  });

  test('invalid drops change nothing and record nothing', () => {
    select('aone');
    dragOver('a', 'in'); // the dragged item's own parent
    expect(read(() => store.ui.isValidDrop())).toBe(false);
    run(new DragMoveCommand(Triggers.MoveSelectionWithDrag));
    // Before or after the parent is a valid drop.
    dragOver('a', 'after');
    run(new DragMoveCommand(Triggers.MoveSelectionWithDrag));
    expect(texts('root')).toEqual(['a', 'aone', 'b', 'c', 'd']);
    store.history.undo();
    expect(texts(id('a'))).toEqual(['aone']);
    expect(read(() => store.history.canUndo)).toBe(false);
  });

  test('an item is never dropped into its own subtree', () => {
    select('a');
    dragOver('aonex', 'after');
    run(new DragMoveCommand(Triggers.MoveSelectionWithDrag));
    run(new DragDuplicateCommand(Triggers.DuplicateSelectionWithDrag));
    expect(texts('root')).toEqual(['a', 'b', 'c', 'd']);
    expect(read(() => store.pool.items.length)).toBe(DOCUMENT.length);
    expect(read(() => store.history.canUndo)).toBe(false);
  });

  test('outside a drag both commands are refused', () => {
    select('c');
    runInAction(() => store.ui.setHoveredItemId(id('a'), 'before'));
    run(new DragMoveCommand(Triggers.MoveSelectionWithDrag));
    run(new DragDuplicateCommand(Triggers.DuplicateSelectionWithDrag));
    expect(texts('root')).toEqual(['a', 'b', 'c', 'd']);
  });
});

// ---------------------------------------------------------------- the window handlers

function Handlers() {
  useMouseMoveHandler();
  useMouseDownHandler();
  useMouseUpHandler();
  useDragCopyModifier();
  return null;
}

describe('window handlers', () => {
  let container: HTMLDivElement;
  let root: Root;
  let executed: Command[];

  beforeEach(() => {
    vi.useFakeTimers({ now: 1_000_000 });
    document.body.innerHTML = `
      <div class="column" data-id="root"><div class="column-content" data-id="root">
        ${['a', 'b', 'c', 'd']
          .map(
            (name) => `<div class="item-container" data-id="${id(name)}"><div class="item" data-id="${id(name)}">
              <span class="item-checkbox"></span><span class="editor">${name}</span></div></div>`,
          )
          .join('')}
        <div class="filler"></div>
      </div></div>
      <div data-floating-menu="true"><button class="fab"></button></div>`;
    container = document.createElement('div');
    document.body.appendChild(container);
    root = createRoot(container);
    const execute = store.commands.executeCommand.bind(store.commands);
    executed = [];
    vi.spyOn(store.commands, 'executeCommand').mockImplementation((command, source) => {
      executed.push(command);
      execute(command, source);
    });
    act(() =>
      root.render(
        <StoreContext.Provider value={store}>
          <Handlers />
        </StoreContext.Provider>,
      ),
    );
  });

  afterEach(() => {
    act(() => root.unmount());
    document.body.innerHTML = '';
  });

  const text = (name: string) => document.querySelector(`.item[data-id="${id(name)}"] .editor`)!;
  // Moves carry the button of the press before them, as the pointer's do; `buttons` overrides it.
  const mouse = (type: string, target: Element, x = 100, y = 100, button = 0, buttons = type === 'mouseup' ? 0 : 1 << button) =>
    act(() => {
      target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button, buttons }));
    });
  const ofClass = (klass: abstract new (...args: never[]) => Command) => executed.filter((c) => c instanceof klass);
  const status = () => read(() => store.ui.dragging?.status ?? null);

  test('the drag starts after more than 10 px of travel', () => {
    select('a');
    mouse('mousedown', text('a'), 100, 100);
    expect(status()).toBe('start');
    for (const [x, y, expected] of [
      [107, 107, 'start'],
      [108, 106, 'start'],
      [108, 107, 'drag'],
    ] as const) {
      act(() => vi.advanceTimersByTime(20));
      mouse('mousemove', text('b'), x, y);
      expect(status()).toBe(expected);
    }
    expect(read(() => store.ui.context)).toBe('drag');
  });

  test('a move with no button held starts no drag, however far from the press', () => {
    select('a');
    mouse('mousedown', text('a'), 100, 100);
    // What the web view sends when the page changes under a pointer resting elsewhere.
    act(() => vi.advanceTimersByTime(20));
    mouse('mousemove', text('d'), 640, 380, 0, 0);
    expect(status()).toBe('start');
    act(() => vi.advanceTimersByTime(20));
    mouse('mousemove', text('b'), 108, 107);
    expect(status()).toBe('drag');
  });

  test('a press on one item of a selection narrows it; the drag takes the whole selection again', () => {
    select('a', 'b', 'c');
    mouse('mousedown', text('b'));
    expect(read(() => [...store.ui.selection])).toEqual([id('b')]);
    act(() => vi.advanceTimersByTime(20));
    mouse('mousemove', text('d'), 130, 130);
    expect(read(() => [...store.ui.selection])).toEqual([id('a'), id('b'), id('c')]);
    expect(read(() => [...store.ui.dragging!.selection])).toEqual([id('a'), id('b'), id('c')]);
  });

  test('moves within 16 ms are gathered into one trailing run with the latest position', () => {
    mouse('mousemove', text('a'), 1, 1);
    mouse('mousemove', text('a'), 2, 2);
    mouse('mousemove', text('b'), 3, 3);
    expect(read(() => store.ui.mousePosition.clientX)).toBe(1);
    act(() => vi.advanceTimersByTime(16));
    expect(read(() => store.ui.mousePosition.clientX)).toBe(3);
    expect(read(() => store.ui.hoveredColumnId)).toBe('root');
  });

  test('a release after a drag over a valid target drops; with Ctrl held it copies', () => {
    select('a', 'c');
    mouse('mousedown', text('c'));
    act(() => vi.advanceTimersByTime(20));
    mouse('mousemove', document.querySelector('.filler')!, 100, 300);
    expect(read(() => [store.ui.hoveredItemId, store.ui.hoveredKind])).toEqual([id('d'), 'after']);
    act(() => {
      document.dispatchEvent(new KeyboardEvent('keydown', { code: 'ControlLeft', key: 'Control', ctrlKey: true }));
    });
    act(() => vi.advanceTimersByTime(60));
    expect(read(() => store.ui.dragging?.isCopy)).toBe(true);
    mouse('mouseup', document.querySelector('.filler')!, 100, 300);
    expect(ofClass(DragDuplicateCommand)).toHaveLength(1);
    expect(ofClass(DragMoveCommand)).toHaveLength(0);
    expect(texts('root')).toEqual(['a', 'b', 'c', 'd', 'a', 'c']);
    expect(status()).toBeNull();
  });

  test('a release over a selected item runs no drop; the drag still ends', () => {
    select('a', 'b');
    mouse('mousedown', text('a'));
    act(() => vi.advanceTimersByTime(20));
    mouse('mousemove', text('b'), 200, 200);
    mouse('mouseup', text('b'), 200, 200);
    expect(ofClass(DragMoveCommand)).toHaveLength(0);
    expect(status()).toBeNull();
    expect(texts('root')).toEqual(['a', 'b', 'c', 'd']);
  });

  test('a drop between two siblings that share a key lands between them in one undo step, and the drag ends', () => {
    runInAction(() =>
      store.pool.JSONToPool(
        documentText([
          record('a', 'root', 'a0'),
          record('b', 'root', 'a1'),
          record('c', 'root', 'a1'),
          record('d', 'root', 'a3'),
        ]),
      ),
    );
    select('d');
    mouse('mousedown', text('d'));
    act(() => vi.advanceTimersByTime(20));
    runInAction(() => store.ui.setDragging({ ...store.ui.dragging!, status: 'drag' }));
    runInAction(() => store.ui.setHoveredItemId(id('b'), 'after'));
    mouse('mouseup', text('b'), 200, 200);
    expect(ofClass(DragMoveCommand)).toHaveLength(1);
    expect(texts('root')).toEqual(['a', 'b', 'd', 'c']);
    const keys = read(() => store.pool.getItemsByParentId('root').map((item) => item.position));
    expect(new Set(keys).size).toBe(4);
    expect(status()).toBeNull();
    act(() => store.history.undo());
    expect(texts('root')).toEqual(['a', 'b', 'c', 'd']);
    expect(read(() => store.pool.getItemById(id('c'))!.position)).toBe('a1');
  });

  test('releases on one item 299 ms apart start editing, 300 ms apart do not; a third release starts no second edit', () => {
    const edits = () =>
      ofClass(EnterEditCommand).map((command) => [command.trigger, { ...command.params }]);
    select('a');
    mouse('mouseup', text('a'), 100, 100, 2);
    act(() => vi.advanceTimersByTime(300));
    mouse('mouseup', text('a'));
    expect(edits()).toEqual([]);
    act(() => vi.advanceTimersByTime(299));
    mouse('mouseup', text('a'), 100, 100, 1);
    expect(edits()).toEqual([[Triggers.EnterEditWithMouse, { trigger: 'DOUBLE_CLICK', itemId: id('a') }]]);
    act(() => vi.advanceTimersByTime(100));
    mouse('mouseup', text('a'));
    expect(edits()).toHaveLength(1);
  });

  test('a press on a check box closes the context menu but neither selects nor arms a drag', () => {
    runInAction(() => store.ui.updateContextMenu({ isOpen: true, columnId: 'root', itemId: null, x: 1, y: 1 }));
    mouse('mousedown', document.querySelector(`.item[data-id="${id('b')}"] .item-checkbox`)!);
    expect(read(() => store.ui.contextMenu.isOpen)).toBe(false);
    expect(status()).toBeNull();
    expect(read(() => [...store.ui.selection])).toEqual([]);
  });

  test('while editing, a press in the editor keeps its default and stops later listeners; outside items it ends the edit', () => {
    select('a');
    runInAction(() => store.ui.setEditingItemId(id('a')));
    const later = vi.fn();
    window.addEventListener('mousedown', later);
    mouse('mousedown', text('a'));
    expect(later).not.toHaveBeenCalled();
    expect(status()).toBeNull();
    mouse('mousedown', document.querySelector('.fab')!);
    expect(ofClass(ExitEditCommand)).toHaveLength(0);
    mouse('mousedown', document.querySelector('.filler')!);
    expect(ofClass(ExitEditCommand)).toHaveLength(1);
    expect(later).toHaveBeenCalledTimes(2);
    window.removeEventListener('mousedown', later);
  });

  test('Shift extends, Ctrl adds; right and middle presses do nothing', () => {
    select('a');
    mouse('mousedown', text('c'), 0, 0, 2);
    expect(executed).toEqual([]);
    act(() => {
      document.dispatchEvent(new KeyboardEvent('keydown', { code: 'ShiftLeft', key: 'Shift', shiftKey: true }));
    });
    mouse('mousedown', text('c'));
    expect(read(() => [...store.ui.selection])).toEqual([id('a'), id('b'), id('c')]);
    act(() => {
      document.dispatchEvent(new KeyboardEvent('keyup', { code: 'ShiftLeft', key: 'Shift' }));
      document.dispatchEvent(new KeyboardEvent('keydown', { code: 'ControlLeft', key: 'Control', ctrlKey: true }));
    });
    mouse('mousedown', text('d'));
    expect(read(() => [...store.ui.selection])).toEqual([id('a'), id('b'), id('c'), id('d')]);
  });
});
