// @vitest-environment jsdom
// Scrolling a long column: the rows in view are always on the page, and a
// steady scroll draws the column again in batches, not on every step.
import { rendersDuring } from './render-count';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { generateNKeysBetween } from 'fractional-indexing';
import { id, record } from '../../document/test-fixtures';
import type { PlainItem } from '../../document/document-file';
import { ColumnsContainer } from './ColumnsContainer';
import { ESTIMATED_ROW_HEIGHT, RowHeights, coversView } from './row-window';
import { viewHarness, type ViewHarness } from './test-support';

describe('whether the drawn rows still cover the view', () => {
  // 100 rows of 40 px; a view of 400 px has a margin of 200 px and a slack of 50 px.
  const heights = new RowHeights();
  const ids = Array.from({ length: 100 }, (_, i) => `r${i}`);
  for (const rowId of ids) heights.record(rowId, 40);
  const offsets = heights.offsetsFor(ids);

  test.each([
    ['the view with the slack on both sides', { start: 20, end: 42 }, 850, 400, true],
    ['the slack above the view not drawn', { start: 20, end: 42 }, 820, 400, false],
    ['the slack below the view not drawn', { start: 20, end: 32 }, 850, 400, false],
    ['at the top, nothing above to draw', { start: 0, end: 12 }, 0, 400, true],
    ['at the bottom, nothing below to draw', { start: 88, end: 100 }, 3600, 400, true],
    ['a view that left the drawn rows', { start: 0, end: 20 }, 2000, 400, false],
    ['no view height yet', { start: 0, end: 0 }, 0, 0, true],
  ])('%s', (_name, drawn, scrollTop, height, expected) => {
    expect(coversView(offsets, 100, drawn, scrollTop, height)).toBe(expected);
  });
});

describe('a steady scroll of a long column', () => {
  const ROWS = 400;
  // Rows jsdom cannot measure count as the estimate.
  const ROW_PX = ESTIMATED_ROW_HEIGHT;
  const VIEW_PX = 400;
  const rowName = (n: number) => `r${String(n).padStart(4, '0')}`;
  const records: PlainItem[] = [
    record('f', 'root', 'a0'),
    ...generateNKeysBetween(null, null, ROWS).map((position, i) => record(rowName(i), 'f', position)),
  ];
  let view: ViewHarness | undefined;
  let restore: (() => void) | null = null;

  // The page's layout, which jsdom lacks: the column's view is 400 px high.
  beforeEach(() => {
    const before = Object.getOwnPropertyDescriptor(Element.prototype, 'clientHeight')!;
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains('scroll-container__viewport') ? VIEW_PX : 0;
      },
    });
    restore = () => {
      delete (HTMLElement.prototype as unknown as Record<string, unknown>).clientHeight;
      Object.defineProperty(Element.prototype, 'clientHeight', before);
    };
  });
  afterEach(() => {
    view?.cleanup();
    view = undefined;
    restore?.();
  });

  test.each([
    ['down, 20 px a step', 20],
    ['down, 90 px a step', 90],
    ['up from the middle, 30 px a step', -30],
  ])('%s: every row in view is drawn, and the column draws again on few of the steps', (_name, step) => {
    view = viewHarness(records);
    view.render(<ColumnsContainer />);
    view.change(() => view!.store.ui.selectedItem(id('f')));
    const viewport = view.container.querySelector<HTMLElement>(`.column[data-id="${id('f')}"] .scroll-container__viewport`)!;
    expect(viewport).not.toBeNull();
    const scrollTo = (top: number) =>
      act(() => {
        viewport.scrollTop = top;
        viewport.dispatchEvent(new Event('scroll'));
      });
    let top = step > 0 ? 0 : (ROWS * ROW_PX) / 2;
    scrollTo(top);
    const steps = 120;
    let redraws = 0;
    for (let i = 0; i < steps; i++) {
      top += step;
      redraws += rendersDuring(() => scrollTo(top)).get('ColumnRows') ?? 0;
      const drawn = new Set([...viewport.querySelectorAll<HTMLElement>('.item-container')].map((row) => row.dataset.id));
      const first = Math.floor(top / ROW_PX);
      const last = Math.min(ROWS - 1, Math.floor((top + VIEW_PX - 1) / ROW_PX));
      for (let at = first; at <= last; at++) expect(drawn.has(id(rowName(at))), `row ${at} at scroll ${top}`).toBe(true);
    }
    // A view of 400 px draws 200 px beyond each edge and draws again once
    // fewer than 50 px of them are left: at most once per 150 px scrolled,
    // where drawing on each step that brings a new row in would be once per
    // row (43 px) or per step.
    expect(redraws).toBeGreaterThan(0);
    expect(redraws).toBeLessThanOrEqual(Math.ceil((steps * Math.abs(step)) / 150) + 1);
  });
});
