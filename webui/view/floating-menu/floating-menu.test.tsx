// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { id, record, sampleDocument } from '../../document/test-fixtures';
import { ColumnsContainer } from '../columns';
import { advance, settle, viewHarness, type ViewHarness } from '../columns/test-support';
import { floatingMenuCenter } from './FloatingActionMenu';

let view: ViewHarness;

afterEach(() => {
  view?.cleanup();
  vi.useRealTimers();
});

describe('placement', () => {
  const base = { columnOffset: 0, maxDisplayedColumns: 3, actualColumnWidth: 400, windowWidth: 1200 };

  test.each([
    ['the third visible column', { selectedColumnIndex: 2 }, 1000],
    ['the first column', { selectedColumnIndex: 0 }, 200],
    ['nothing selected: the middle of the window', { selectedColumnIndex: null }, 600],
    ['a column beyond the visible ones: the last visible column', { selectedColumnIndex: 5 }, 1000],
    ['a column left of the visible ones: the last visible column', { selectedColumnIndex: 1, columnOffset: 2 }, 1000],
    ['shifted strip', { selectedColumnIndex: 3, columnOffset: 2 }, 600],
  ])('%s', (_name, placement, x) => {
    expect(floatingMenuCenter({ ...base, ...placement })).toBe(x);
  });
});

const menu = () => document.querySelector('[data-floating-menu="true"]') as HTMLElement | null;
const button = (label: string) => menu()!.querySelector(`button[aria-label="${label}"]`) as HTMLButtonElement;
const labels = () => [...menu()!.querySelectorAll('button')].map((b) => b.getAttribute('aria-label'));

function hover(element: Element, type: 'mouseover' | 'mouseout') {
  act(() => {
    element.dispatchEvent(new MouseEvent(type, { bubbles: true, relatedTarget: document.body }));
  });
}

describe('FloatingActionMenu', () => {
  test('shown only in selection and edition, with Edit or Exit Edit Mode first', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    expect(menu()).toBeNull();
    view.change(() => view.store.ui.selectedItem(id('aone')));
    expect(labels()).toEqual(['Edit', 'Create Below', 'Create Child', 'Delete']);
    expect(button('Edit').querySelector('i')!.className).toContain('fa-pen-to-square');
    view.change(() => view.store.ui.setEditingItemId(id('aone')));
    expect(labels()).toEqual(['Exit Edit Mode', 'Create Below', 'Create Child', 'Delete']);
    expect(button('Exit Edit Mode').querySelector('i')!.className).toContain('fa-check');
    // Glyphs the free icon set lacks are drawn by their stand-in, and only in the free families.
    expect(button('Create Child').querySelector('i')!.className).toContain('fa-folder-tree');
    const families = [...menu()!.querySelectorAll('i')].map((icon) => icon.classList[0]);
    expect(families.every((family) => family === 'far' || family === 'fas')).toBe(true);
    view.change(() => view.store.ui.updateContextMenu({ isOpen: true, columnId: 'root', itemId: null, x: 0, y: 0 }));
    expect(menu()).toBeNull();
  });

  test('centred under the selected column by a transform, which glides to another column without a layout per frame', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    const placed = () =>
      view.read(() => {
        const { selectedColumnIndex, columnOffset, maxDisplayedColumns, actualColumnWidth } = view.store.ui;
        return floatingMenuCenter({ selectedColumnIndex, columnOffset, maxDisplayedColumns, actualColumnWidth, windowWidth: window.innerWidth });
      });
    view.change(() => view.store.ui.setContainerSize(1200, 600));
    view.change(() => view.store.ui.selectedItem(id('a')));
    const first = menu()!.style.transform;
    expect(first).toBe(`translateX(${placed()}px) translateX(-50%)`);
    view.change(() => view.store.ui.selectedItem(id('aone')));
    expect(menu()!.style.transform).toBe(`translateX(${placed()}px) translateX(-50%)`);
    expect(menu()!.style.transform).not.toBe(first);
    expect(menu()!.style.left).toBe('');
  });

  test('hovering previews: below the target, below a folder\'s last child, a task\'s empty column, deletion', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id('a')));
    const hoverState = () => view.read(() => [view.store.ui.contextHoverType, view.store.ui.contextHoverTargetItemId]);

    hover(button('Create Below'), 'mouseover');
    expect(hoverState()).toEqual(['context-indicator-after', id('a')]);
    hover(button('Create Below'), 'mouseout');
    expect(hoverState()).toEqual([null, null]);

    hover(button('Create Child'), 'mouseover');
    expect(hoverState()).toEqual(['context-indicator-after', id('atwo')]);
    hover(button('Create Child'), 'mouseout');

    view.change(() => view.store.ui.selectedItem(id('aone')));
    hover(button('Create Child'), 'mouseover');
    expect(hoverState()).toEqual(['context-column-indicator', id('aone')]);
    hover(button('Create Child'), 'mouseout');

    hover(button('Delete'), 'mouseover');
    expect(hoverState()).toEqual(['context-delete', null]);
    expect(view.container.querySelector(`.item-container[data-id="${id('aone')}"]`)!.getAttribute('data-state')).toBe(
      'context-delete',
    );
  });

  test('Create Below and Create Child clear the preview and create in edit', async () => {
    vi.useFakeTimers();
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id('aone')));
    hover(button('Create Below'), 'mouseover');
    act(() => button('Create Below').click());
    await settle();
    expect(view.read(() => view.store.ui.contextHoverType)).toBeNull();
    const siblings = view.read(() => view.store.pool.getItemsByParentId(id('a')).map((item) => item.text));
    expect(siblings).toEqual(['aone', '', 'atwo']);
    const created = view.read(() => view.store.ui.editingItemId)!;

    // In edition the edited item is the target.
    act(() => button('Create Child').click());
    await settle();
    expect(view.read(() => view.store.pool.getItemsByParentId(created).length)).toBe(1);
  });

  test('Delete while editing an item with text: the edit ends with the text saved, then the item goes to the trash', () => {
    vi.useFakeTimers();
    view = viewHarness([record('p', 'root', 'a0'), record('q', 'root', 'a1'), record('r', 'root', 'a2')]);
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.setEditingItemId(id('q')));
    act(() => button('Delete').click());
    expect(view.read(() => view.store.ui.editingItemId)).toBeNull();
    advance(0);
    expect(view.read(() => view.store.pool.getItemById(id('q'))!.parent_id)).toBe('trash');
    expect(view.read(() => [...view.store.ui.selection])).toEqual([id('r')]);
  });

  test('Delete while editing a blank new item: ending the edit removes it and nothing else is trashed', () => {
    vi.useFakeTimers();
    view = viewHarness([record('p', 'root', 'a0'), record('q', 'root', 'a1', { text: '' })]);
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.setEditingItemId(id('q')));
    act(() => button('Delete').click());
    advance(0);
    expect(view.read(() => view.store.pool.getItemById(id('q')))).toBeUndefined();
    expect(view.read(() => view.store.pool.getItemById(id('p'))!.parent_id)).toBe('root');
  });

  test('Edit starts editing the first selected item', () => {
    vi.useFakeTimers();
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id('b')));
    act(() => button('Edit').click());
    expect(view.read(() => view.store.ui.editingItemId)).toBe(id('b'));
    advance(150);
    expect(document.activeElement?.closest('.item-container')?.getAttribute('data-id')).toBe(id('b'));
  });
});
