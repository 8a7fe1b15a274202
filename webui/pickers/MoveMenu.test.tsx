// @vitest-environment jsdom
import { runInAction } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { id, record } from '../document/test-fixtures';
import { createTestStore, type TestStore } from '../document/testing';
import { itemLabel, MoveMenu, moveDescription } from './MoveMenu';
import {
  click,
  flush,
  highlightedIndex,
  hover,
  restingPointerOver,
  load,
  press,
  renderWithStore,
  rowTexts,
  typeInto,
  type Rendered,
  change,
} from '../view/pickers/render-testing';
import { moveMenuOf } from './dialog-parts';

let store: TestStore;
let view: Rendered;
let errors: MockInstance;
let scrolls: number[];

const read = <T,>(fn: () => T): T => runInAction(fn);
const input = () => document.querySelector<HTMLInputElement>('.w-search-input__field')!;
const title = () => document.querySelector('.w-header__title')?.textContent;
const description = () => document.querySelector('.w-header__description')?.textContent;
const isOpen = () => read(() => moveMenuOf(store).state.isOpen);
const children = (parent: string) => read(() => store.pool.getItemsByParentId(parent).map((item) => item.text));

// a (aone, atwo), b (bone), c; the trash holds t (tone) and u.
function documentRecords() {
  return [
    record('a', 'root', 'a0'),
    record('b', 'root', 'a1'),
    record('c', 'root', 'a2'),
    record('aone', 'a', 'a0'),
    record('atwo', 'a', 'a1'),
    record('bone', 'b', 'a0'),
    record('t', 'trash', 'a0'),
    record('tone', 't', 'a0'),
    record('u', 'trash', 'a1'),
  ];
}

async function openMenu(mode?: 'move' | 'restore'): Promise<void> {
  change(() => moveMenuOf(store).set(mode ? { isOpen: true, mode } : { isOpen: true }));
  await flush(60);
}

function select(...names: string[]): void {
  change(() => store.ui.selectedItem(names.map(id)));
}

beforeEach(async () => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  store = createTestStore(null);
  load(store, documentRecords());
  // Rows 40 px high in a viewport 100 px high; scrolling is recorded.
  scrolls = [];
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const index = this.dataset.index;
    if (index !== undefined) {
      const top = 40 * Number(index) - (this.closest<HTMLElement>('.list-scroll__viewport')?.scrollTop ?? 0);
      return { top, bottom: top + 40, left: 0, right: 600, width: 600, height: 40, x: 0, y: top } as DOMRect;
    }
    return { top: 0, bottom: 100, left: 0, right: 600, width: 600, height: 100, x: 0, y: 0 } as DOMRect;
  });
  HTMLElement.prototype.scrollTo = function (this: HTMLElement, options?: ScrollToOptions | number) {
    const top = typeof options === 'object' ? (options.top ?? 0) : 0;
    scrolls.push(top);
    this.scrollTop = top;
  } as HTMLElement['scrollTo'];
  view = await renderWithStore(store, <MoveMenu />);
});

afterEach(async () => {
  await view.unmount();
  document.body.innerHTML = '';
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('labels', () => {
  test.each([
    ['a text of 30 characters', 'abcdefghijklmnopqrstuvwxyz1234', 'abcdefghijklmnopqrstuvwxy...'],
    ['exactly 25 characters', 'abcdefghijklmnopqrstuvwxy', 'abcdefghijklmnopqrstuvwxy'],
    ['an empty text', '', 'Untitled'],
    ['emoji count as one character each', '😀'.repeat(26), '😀'.repeat(25) + '...'],
  ])('%s', (_label, text, expected) => {
    expect(itemLabel(text)).toBe(expected);
  });

  test.each([
    ['move', 1, 'Choose a new location for "x"'],
    ['move', 2, 'Choose a new location for 2 selected items'],
    ['move', 0, 'Choose a new location for 0 selected items'],
    ['restore', 1, 'Choose where to restore "x"'],
    ['restore', 3, 'Choose where to restore 3 selected items'],
  ] as const)('%s of %i', (mode, count, expected) => {
    expect(moveDescription(mode, count, 'x')).toBe(expected);
  });
});

describe('MoveMenu, mode "move"', () => {
  test('opens on the root row with the summary; Enter at once moves to the end of the top level', async () => {
    select('aone');
    await openMenu();
    expect(title()).toBe('Move Items');
    expect(description()).toBe('Choose a new location for "aone"');
    expect(document.activeElement).toBe(input());
    expect(rowTexts()).toEqual(['Root', 'a', 'atwo', 'b', 'bone', 'c']);
    expect(highlightedIndex()).toBe(0);
    press(input(), 'Enter');
    expect(isOpen()).toBe(false);
    await flush();
    expect(children('root')).toEqual(['a', 'b', 'c', 'aone']);
    expect(read(() => [...store.ui.selection])).toEqual([id('aone')]);
    expect(read(() => store.ui.context)).toBe('selection');
    change(() => store.history.undo());
    expect(children('root')).toEqual(['a', 'b', 'c']);
    expect(children(id('a'))).toEqual(['aone', 'atwo']);
  });

  test('a query narrows the tree; Enter moves the selection under the target and opens its path', async () => {
    select('aone', 'atwo');
    await openMenu();
    expect(description()).toBe('Choose a new location for 2 selected items');
    typeInto(input(), 'bon');
    expect(rowTexts()).toEqual(['Root', 'b', 'bone']);
    expect(highlightedIndex()).toBe(2);
    press(input(), 'Enter');
    await flush();
    expect(children(id('bone'))).toEqual(['aone', 'atwo']);
    expect(read(() => [...store.ui.selection])).toEqual([id('aone'), id('atwo')]);
    expect(read(() => [...store.ui.path])).toEqual([id('b'), id('bone'), id('aone')]);
    expect(read(() => store.history.undoStack.length)).toBe(1);
  });

  test('arrows and Tab walk the rows without wrapping; a click chooses its own row', async () => {
    select('c');
    await openMenu();
    const walk: [string, boolean][] = [
      ['ArrowUp', false],
      ['ArrowDown', false],
      ['Tab', false],
      ['Tab', true],
    ];
    const seen = walk.map(([key, shiftKey]) => {
      const event = press(input(), key, { shiftKey });
      expect(event.defaultPrevented).toBe(true);
      return highlightedIndex();
    });
    expect(seen).toEqual([0, 1, 2, 1]);
    for (let i = 0; i < 10; i++) press(input(), 'ArrowDown');
    expect(highlightedIndex()).toBe(5);
    click(document.querySelectorAll('.tree-row')[1]);
    await flush();
    expect(children(id('a'))).toEqual(['aone', 'atwo', 'c']);
  });

  test('rows kept from one keystroke to the next follow the highlight and choose from the list now shown', async () => {
    select('c');
    await openMenu();
    typeInto(input(), 'aone');
    expect(rowTexts()).toEqual(['Root', 'a', 'aone']);
    typeInto(input(), 'bone');
    expect(rowTexts()).toEqual(['Root', 'b', 'bone']);
    expect(highlightedIndex()).toBe(2);
    typeInto(input(), 'on');
    typeInto(input(), 'one');
    expect(rowTexts()).toEqual(['Root', 'a', 'aone', 'b', 'bone']);
    expect(highlightedIndex()).toBe(2);
    press(input(), 'ArrowDown');
    expect(highlightedIndex()).toBe(3);
    expect(document.querySelectorAll('.tree-row--highlighted')).toHaveLength(1);
    click(document.querySelectorAll('.tree-row')[3]);
    await flush();
    expect(children(id('b'))).toEqual(['bone', 'c']);
  });

  test('while open, the list of active items is derived once, not for every keystroke', async () => {
    select('c');
    await openMenu();
    const walk = vi.spyOn(store.pool, 'getItemsRecursively');
    for (const query of ['a', 'at', 'atw', 'b']) typeInto(input(), query);
    expect(walk.mock.calls.filter((call) => call[0] === 'root').length).toBeLessThanOrEqual(1);
    expect(rowTexts()).toEqual(['Root', 'b', 'bone']);
  });

  test('a query that finds nothing: "No items found", and Enter does nothing', async () => {
    select('a');
    await openMenu();
    typeInto(input(), 'aone');
    expect(document.querySelector('.tree-picker__empty')?.textContent).toBe('No items found');
    press(input(), 'Enter');
    await flush();
    expect(isOpen()).toBe(true);
    expect(read(() => store.history.undoStack.length)).toBe(0);
  });

  test('the keyboard scrolls the highlight into view; a hover stops it, also across openings', async () => {
    select('c');
    await openMenu();
    press(input(), 'ArrowDown'); // row 1: 40..80 is in view
    expect(scrolls).toEqual([]);
    press(input(), 'ArrowDown'); // row 2: 80..120, its bottom meets the view's
    press(input(), 'ArrowDown');
    expect(scrolls).toEqual([20, 60]);
    press(input(), 'ArrowUp'); // row 2: in view again
    expect(scrolls).toEqual([20, 60]);
    // Rows moving under a pointer that rests take nothing.
    hover(document.querySelectorAll('.tree-row')[4]);
    expect(highlightedIndex()).toBe(4);
    press(input(), 'ArrowUp');
    restingPointerOver(document.querySelectorAll('.tree-row')[5]);
    expect(highlightedIndex()).toBe(3);
    hover(document.querySelectorAll('.tree-row')[5]);
    expect(highlightedIndex()).toBe(5);
    press(input(), 'Escape');
    expect(isOpen()).toBe(false);
    await openMenu();
    typeInto(input(), 'bone');
    typeInto(input(), '');
    expect(scrolls).toEqual([20, 60]);
    press(input(), 'ArrowDown');
    press(input(), 'ArrowDown');
    expect(scrolls).toEqual([20, 60, 20]);
  });
});

describe('MoveMenu, mode "restore"', () => {
  beforeEach(() => {
    change(() => store.ui.restoreItems.replace([id('u'), id('t')]));
  });

  test('offers the root row and every active item; Root restores at the top level, selected', async () => {
    await openMenu('restore');
    expect(title()).toBe('Restore Items');
    expect(description()).toBe('Choose where to restore 2 selected items');
    expect(rowTexts()).toEqual(['Root', 'a', 'aone', 'atwo', 'b', 'bone', 'c']);
    expect(document.querySelector('.list-dialog__footer')?.textContent).toContain('Restore');
    press(input(), 'Enter');
    await flush();
    expect(children('root')).toEqual(['a', 'b', 'c', 't', 'u']);
    expect(children(id('t'))).toEqual(['tone']);
    expect(read(() => [...store.ui.selection])).toEqual([id('t'), id('u')]);
    expect(read(() => store.ui.restoreItems.length)).toBe(0);
    change(() => store.history.undo());
    expect(children('trash')).toEqual(['t', 'u']);
  });

  test('Escape leaves the trash alone; the next opening without a mode is a move', async () => {
    await openMenu('restore');
    press(input(), 'Escape');
    expect(isOpen()).toBe(false);
    expect(read(() => ({ ...moveMenuOf(store).state }))).toEqual({ isOpen: false });
    expect(children('trash')).toEqual(['t', 'u']);
    select('a');
    await openMenu();
    expect(title()).toBe('Move Items');
  });

  test('a destination gone before the restore runs: logged, and the list is emptied anyway', async () => {
    await openMenu('restore');
    typeInto(input(), 'bone');
    press(input(), 'Enter');
    // Another document replaces this one before the deferred restore runs.
    change(() => store.pool.JSONToPool(JSON.stringify([record('x', 'root', 'a0')])));
    await flush();
    const logged = errors.mock.calls.find((call) => call[0] === 'Error during command execution:');
    expect(String(logged?.[1])).toContain(`Destination parent with id ${id('bone')} not found`);
    expect(read(() => store.ui.restoreItems.length)).toBe(0);
  });
});
