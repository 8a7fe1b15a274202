// @vitest-environment jsdom
// Rows drawn near the view only: the window's arithmetic, the per-id states
// that make a key re-evaluate only the rows it changes, and the rows that stay
// drawn however far they lie from the view (the selected and edited ones).
import { autorun, runInAction } from 'mobx';
import { act } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { generateNKeysBetween } from 'fractional-indexing';
import { createTestStore } from '../../document/testing';
import { documentText, id, record } from '../../document/test-fixtures';
import type { PlainItem } from '../../document/document-file';
import { eventBus } from '../../document/event-bus';
import { ColumnsContainer } from './ColumnsContainer';
import { INITIAL_ROWS, RowHeights, pieces, revealScrollTop, visibleRange } from './row-window';
import { rowOf, viewHarness, type ViewHarness } from './test-support';

const ROWS = 200;
const rowName = (n: number) => `row${String(n).padStart(4, '0')}`;
/** A top-level folder "f" holding ROWS tasks. */
function longColumn(): PlainItem[] {
  return [
    record('f', 'root', 'a0'),
    ...generateNKeysBetween(null, null, ROWS).map((position, i) => record(rowName(i), 'f', position)),
  ];
}

describe('the window', () => {
  const heights = new RowHeights();
  const ids = Array.from({ length: 100 }, (_, i) => `r${i}`);
  heights.record('r0', 52); // the first row has its top margin
  for (let i = 1; i < 100; i++) heights.record(`r${i}`, i === 10 ? 80 : 40);
  const offsets = heights.offsetsFor(ids);

  test('offsets add the measured heights; rows never measured count as the mean', () => {
    expect([offsets[0], offsets[1], offsets[2], offsets[11], offsets[100]]).toEqual([0, 52, 92, 452 + 40, 52 + 98 * 40 + 80]);
    const more = new RowHeights();
    more.record('a', 30);
    more.record('b', 50);
    expect(Array.from(more.offsetsFor(['a', 'x', 'b']))).toEqual([0, 30, 70, 120]);
  });

  test.each([
    ['above a stretch of rows never measured', 'r50'],
    ['the first row', 'r0'],
    ['the last row', 'r99'],
  ])('once settled, measuring a row moves only the rows after it: %s', (_name, measured) => {
    const settled = new RowHeights();
    const some = Array.from({ length: 100 }, (_, i) => `r${i}`);
    for (let i = 90; i < 100; i++) settled.record(some[i], 40 + (i % 3));
    settled.settleEstimate();
    const before = Array.from(settled.offsetsFor(some));
    const at = some.indexOf(measured);
    const delta = 73 - settled.heightOf(measured);
    settled.record(measured, 73);
    const after = Array.from(settled.offsetsFor(some));
    expect(after.slice(0, at + 1)).toEqual(before.slice(0, at + 1));
    for (let k = at + 1; k <= 100; k++) expect(after[k]).toBeCloseTo(before[k] + delta, 9);
  });

  test.each([
    ['at the top: the view and 200 px below', 0, 400, { start: 0, end: 14 }],
    ['in the middle: 200 px on each side', 2000, 400, { start: 43, end: 64 }],
    ['at the end', 4000, 400, { start: 93, end: 100 }],
    ['without a view height: the first rows', 2000, 0, { start: 0, end: Math.min(100, INITIAL_ROWS) }],
  ])('%s', (_name, scrollTop, height, expected) => {
    expect(visibleRange(offsets, 100, scrollTop, height)).toEqual(expected);
  });

  test('pinned rows outside the range are drawn on their own, with spacers that keep every row in its place', () => {
    const layout = pieces(offsets, 100, { start: 44, end: 65 }, [3, 50, 99]);
    expect(layout).toEqual([
      { spacer: offsets[3], key: 'gap-0' },
      { run: { start: 3, end: 4 } },
      { spacer: offsets[44] - offsets[4], key: 'gap-4' },
      { run: { start: 44, end: 65 } },
      { spacer: offsets[99] - offsets[65], key: 'gap-65' },
      { run: { start: 99, end: 100 } },
    ]);
  });

  test('a row out of view is revealed with the least scrolling; a row in view leaves the scroll alone', () => {
    expect(revealScrollTop(offsets, 99, 0, 400)).toBe(offsets[100] - 400);
    expect(revealScrollTop(offsets, 2, 1000, 400)).toBe(offsets[2]);
    expect(revealScrollTop(offsets, 30, offsets[30] - 10, 400)).toBeNull();
  });
});

describe('per-id row states', () => {
  test('replacing the selection or moving the edit re-evaluates only the rows concerned', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const store = createTestStore('/docs/list.vel');
    runInAction(() => store.pool.JSONToPool(documentText(longColumn())));
    const column = runInAction(() => store.columns.getOrCreateColumn(id('f')));
    const entries = runInAction(() => column.columnItems);
    const evaluations = new Map<string, number>();
    const stops = entries.map((entry) =>
      autorun(() => {
        void entry.state;
        evaluations.set(entry.item.id, (evaluations.get(entry.item.id) ?? 0) + 1);
      }),
    );
    const changedBy = (fn: () => void) => {
      evaluations.clear();
      runInAction(fn);
      return [...evaluations.keys()].sort();
    };
    runInAction(() => store.ui.selectedItem(id(rowName(1))));
    expect(changedBy(() => store.ui.selectedItem(id(rowName(2))))).toEqual([id(rowName(1)), id(rowName(2))]);
    // Entering the edit changes the context: every row's look changes once.
    expect(changedBy(() => store.ui.setEditingItemId(id(rowName(2))))).toHaveLength(ROWS);
    expect(changedBy(() => store.ui.setEditingItemId(id(rowName(3))))).toEqual([id(rowName(2)), id(rowName(3))]);
    expect(runInAction(() => [entries[2].state, entries[3].state, entries[4].state])).toEqual(['can-editing', 'editing', 'can-editing']);
    stops.forEach((stop) => stop());
    vi.restoreAllMocks();
  });
});

describe('the long column on the page', () => {
  let view: ViewHarness;
  afterEach(() => view.cleanup());

  const drawn = () => [...view.container.querySelectorAll(`.column[data-id="${id('f')}"] .item-container`)];

  test('draws a bounded number of rows; the selected and the edited rows are drawn wherever they lie', () => {
    vi.useFakeTimers();
    view = viewHarness(longColumn());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id(rowName(0))));
    expect(drawn().length).toBe(INITIAL_ROWS);
    expect(drawn()[0].classList.contains('item-container--first')).toBe(true);

    view.change(() => view.store.ui.selectedItem(id(rowName(150))));
    expect(rowOf(view.container, id(rowName(150)))?.getAttribute('data-state')).toBe('selected');
    expect(drawn().length).toBeLessThanOrEqual(INITIAL_ROWS + 1);

    // An edit sent to a row that is not drawn yet starts once its row is drawn.
    view.change(() => {
      view.store.ui.setEditingItemId(id(rowName(180)));
      eventBus.emit('startEditing', { itemId: id(rowName(180)), trigger: 'ENTER_SELECTED_ITEM' });
    });
    const editor = rowOf(view.container, id(rowName(180)))?.querySelector('.editor');
    expect(editor?.getAttribute('contenteditable')).toBe('true');
    expect(document.activeElement).toBe(editor);
    // Only the edited row's editor is editable.
    expect(view.container.querySelectorAll('.editor[contenteditable="true"]')).toHaveLength(1);
    vi.useRealTimers();
  }, 20000);
});

describe('a row brought into view', () => {
  const VIEW_HEIGHT = 400;
  /** The rows from TALL_FROM on wrap to two lines: taller than the rows measured first. */
  const TALL_FROM = 150;
  const heightOf = (row: HTMLElement) => (Number(row.dataset.id?.slice(3, 7)) >= TALL_FROM ? 100 : 43);
  const boxHeight = (child: Element) =>
    child.classList.contains('item-container') ? heightOf(child as HTMLElement) : parseFloat((child as HTMLElement).style.height) || 0;

  let harness: ViewHarness;
  /**
   * A page laid out as a browser would: rows of their heights, spacers of
   * theirs, one view of VIEW_HEIGHT whose scroll position the column sets; a
   * frame sends the view's scroll event, then the size observers' first
   * notices, after its layout.
   */
  function laidOut() {
    const pending = new Map<ResizeObserverCallback, Set<Element>>();
    vi.stubGlobal(
      'ResizeObserver',
      class {
        private readonly watched = new Set<Element>();
        constructor(callback: ResizeObserverCallback) {
          pending.set(callback, this.watched);
        }
        observe(element: Element) {
          this.watched.add(element);
        }
        unobserve(element: Element) {
          this.watched.delete(element);
        }
        disconnect() {
          this.watched.clear();
        }
      },
    );
    const isView = (element: Element) => element.classList.contains('overscroll-contain');
    const contentHeight = (view: Element) =>
      [...(view.querySelector('.column-list')?.children ?? [])].reduce((sum, child) => sum + boxHeight(child), 0);
    const tops = new WeakMap<Element, number>();
    vi.spyOn(Element.prototype, 'scrollTop', 'get').mockImplementation(function (this: Element) {
      return tops.get(this) ?? 0;
    });
    vi.spyOn(Element.prototype, 'scrollTop', 'set').mockImplementation(function (this: Element, top: number) {
      tops.set(this, Math.max(0, Math.min(top, contentHeight(this) - VIEW_HEIGHT)));
    });
    vi.spyOn(Element.prototype, 'clientHeight', 'get').mockImplementation(function (this: Element) {
      return isView(this) ? VIEW_HEIGHT : 0;
    });
    vi.spyOn(Element.prototype, 'scrollHeight', 'get').mockImplementation(function (this: Element) {
      return isView(this) ? contentHeight(this) : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('item-container') ? heightOf(this) : 0;
    });
    const view = () => harness.container.querySelector(`.column[data-id="${id('f')}"] .overscroll-contain`)!;
    const notified = new Set<Element>();
    let lastTop = 0;
    const frame = () =>
      act(() => {
        const element = view();
        if (element.scrollTop !== lastTop) element.dispatchEvent(new Event('scroll'));
        lastTop = element.scrollTop;
        for (const [callback, watched] of pending) {
          const fresh = [...watched].filter((target) => !notified.has(target));
          fresh.forEach((target) => notified.add(target));
          if (fresh.length > 0) callback(fresh.map((target) => ({ target }) as ResizeObserverEntry), {} as ResizeObserver);
        }
      });
    /** The top and bottom of a row in the view (0 at the view's top). */
    const inView = (n: number) => {
      const row = rowOf(harness.container, id(rowName(n)));
      if (!row) return null;
      let top = 0;
      for (let sibling = row.previousElementSibling; sibling; sibling = sibling.previousElementSibling) top += boxHeight(sibling);
      top -= view().scrollTop;
      return { top, bottom: top + heightOf(row) };
    };
    harness = viewHarness(longColumn());
    harness.render(<ColumnsContainer />);
    harness.change(() => harness.store.ui.selectedItem(id(rowName(0))));
    for (let i = 0; i < 3; i++) frame();
    return { view, frame, inView };
  }

  afterEach(() => {
    harness.cleanup();
    vi.unstubAllGlobals();
  });

  test('stays wholly in view once the rows drawn with it are measured taller than estimated; a scroll of the user\'s own is left alone', () => {
    const { view, frame, inView } = laidOut();
    harness.change(() => harness.store.ui.selectedItem(id(rowName(ROWS - 1))));
    for (let i = 0; i < 3; i++) {
      frame();
      const box = inView(ROWS - 1);
      expect(box && box.top >= 0 && box.bottom <= VIEW_HEIGHT, `frame ${i}: ${JSON.stringify(box)}`).toBe(true);
    }

    // The user scrolls up to rows never drawn, also taller than estimated.
    act(() => {
      view().scrollTop = view().scrollTop - 1500;
    });
    const userTop = view().scrollTop;
    for (let i = 0; i < 3; i++) frame();
    expect(inView(ROWS - 1)?.top).toBeGreaterThan(VIEW_HEIGHT);
    // The view moved only by the rows above it measured taller.
    expect(view().scrollTop).toBeGreaterThanOrEqual(userTop);
    expect(view().scrollTop).toBeLessThan(userTop + 1000);
  });
});
