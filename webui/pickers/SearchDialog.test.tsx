// @vitest-environment jsdom
import { runInAction } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { PlainItem } from '../document/document-file';
import { generatePositions } from '../document/positions';
import { id, record } from '../document/test-fixtures';
import { createTestStore, type TestStore } from '../document/testing';
import { clickWithoutMove, flush, highlightedIndex, hover, restingPointerOver, load, press, renderWithStore, rows, rowTexts, typeInto, type Rendered, change } from '../view/pickers/render-testing';
import { SearchDialog } from './SearchDialog';
import { searchDialogOf } from './dialog-parts';

let store: TestStore;
let view: Rendered;

const read = <T,>(fn: () => T): T => runInAction(fn);
const input = () => document.querySelector<HTMLInputElement>('.w-search-input__field')!;
const message = () => document.querySelector('.list-dialog__message')?.textContent;
const nameOf = (n: number) => 'it' + String(n).padStart(5, '0') + 'x';

/** 250 top-level items "Item 1" to "Item 250", and a branch Top > Middle > Lower > Needle. */
function bigDocument(): PlainItem[] {
  const keys = generatePositions(251);
  return [
    ...keys.slice(0, 250).map((key, i) => record(nameOf(i + 1), 'root', key, { text: `Item ${i + 1}` })),
    record('top', 'root', keys[250], { text: 'Top' }),
    record('middle', 'top', 'a0', { text: 'Middle' }),
    record('lower', 'middle', 'a0', { text: 'Lower' }),
    record('needle', 'lower', 'a0', { text: 'Needle' }),
  ];
}

async function openSearch(): Promise<void> {
  change(() => searchDialogOf(store).set({ isOpen: true }));
  await flush(60);
}

beforeEach(async () => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  store = createTestStore(null);
  view = await renderWithStore(store, <SearchDialog />);
});

afterEach(async () => {
  await view.unmount();
  document.body.innerHTML = '';
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('SearchDialog', () => {
  test('a blank query lists the first 100 items; a query finds item 200 and Enter opens the columns to it', async () => {
    load(store, bigDocument());
    await openSearch();
    expect(document.querySelector('.w-header__title')?.textContent).toBe('Search Tasks');
    expect(input().placeholder).toBe('Search tasks...');
    expect(rows()).toHaveLength(100);
    expect(rowTexts()[99]).toBe('Item 100');
    typeInto(input(), 'item 200');
    expect(rowTexts()).toEqual(['Item 200']);
    press(input(), 'Enter');
    expect(read(() => searchDialogOf(store).state.isOpen)).toBe(false);
    await flush();
    expect(read(() => [...store.ui.selection])).toEqual([id(nameOf(200))]);
    expect(read(() => [...store.ui.path])).toEqual([id(nameOf(200))]);
    // Not a command: nothing to undo.
    expect(read(() => store.history.undoStack.length)).toBe(0);
  });

  test('a match four levels deep under its three ancestors; choosing an ancestor selects it; the next opening under that pointer keeps row 0', async () => {
    load(store, bigDocument());
    await openSearch();
    typeInto(input(), 'needle');
    expect(rowTexts()).toEqual(['Top', 'Middle', 'Lower', 'Needle']);
    expect(highlightedIndex()).toBe(3);
    expect(rows()[3].querySelector<HTMLElement>('.tree-row__content')!.style.paddingLeft).toBe(`${16 + 3 * 24}px`);
    clickWithoutMove(rows()[1]);
    await flush();
    expect(read(() => [...store.ui.selection])).toEqual([id('middle')]);
    expect(read(() => [...store.ui.path])).toEqual([id('top'), id('middle')]);
    // The pointer stays where it pressed; the dialog opening beneath it is no move onto a row.
    await openSearch();
    restingPointerOver(rows()[1]);
    expect(highlightedIndex()).toBe(0);
    hover(rows()[2]);
    expect(highlightedIndex()).toBe(2);
  });

  test('Escape closes and keeps the selection; the next opening starts blank', async () => {
    load(store, bigDocument());
    change(() => store.ui.selectedItem(id('lower')));
    await openSearch();
    typeInto(input(), 'Item 7');
    press(input(), 'Escape');
    await flush();
    expect(read(() => searchDialogOf(store).state.isOpen)).toBe(false);
    expect(read(() => [...store.ui.selection])).toEqual([id('lower')]);
    await openSearch();
    expect(input().value).toBe('');
    expect(highlightedIndex()).toBe(0);
  });

  test('an empty document: "No tasks available", then "No tasks found"; Enter does nothing', async () => {
    load(store, [record('t', 'trash', 'a0', { text: 'trashed' })]);
    await openSearch();
    expect(message()).toBe('No tasks available');
    typeInto(input(), 'trashed');
    expect(message()).toBe('No tasks found');
    press(input(), 'Enter');
    await flush();
    expect(read(() => searchDialogOf(store).state.isOpen)).toBe(true);
  });
});
