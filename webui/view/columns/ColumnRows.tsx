// The rows of one column, drawn only near the view (see row-window.ts). The
// edited, the first selected and the dragged rows always stay on the page;
// when the edit or the selection moves to a row out of view (a key), the
// column scrolls it in before the frame is painted, and keeps it in view while
// the rows drawn around it are measured, until the user scrolls. The column
// also tells the connectors where its rows lie, drawn or not.

import { computed, runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import type { Column } from '../../document/columns';
import { useStore } from '../../document/store-context';
import type { Box } from '../connectors';
import { notifyRowLayout, registerColumnGeometry } from '../connectors/row-geometry';
import { ItemRow } from './ItemRow';
import { RowHeights, pieces, revealScrollTop, visibleRange, type Run } from './row-window';

export interface ColumnRowsProps {
  column: Column;
  /** The element after the rows (the create area), or null. */
  after: ReactNode;
  /** The scroll area's viewport. */
  viewport: () => HTMLElement | null;
}

/** Inner margins of a row container (the box of class "item" lies inside them). */
const ROW_SIDE_PX = 30;
const FIRST_ROW_TOP_PX = 12;
const LAST_ROW_BOTTOM_PX = 60;

interface ViewMetrics {
  scrollTop: number;
  height: number;
}

// Every column's view has the same height (the columns share the window's
// height, their headers and bars): a column that appears takes the height
// the others were last seen with, so it draws the rows of its view at once
// without reading its own in the key's task.
let knownViewHeight = 0;

interface Focus {
  pinned: number[];
  focusIndex: number;
  focusKey: string | null;
}

function sameFocus(a: Focus, b: Focus): boolean {
  return a.focusKey === b.focusKey && a.pinned.length === b.pinned.length && a.pinned.every((at, i) => at === b.pinned[i]);
}

function sameRun(a: Run, b: Run): boolean {
  return a.start === b.start && a.end === b.end;
}

export const ColumnRows = observer(function ColumnRows({ column, after, viewport }: ColumnRowsProps) {
  const store = useStore();
  const ui = store.ui;
  const entries = column.columnItems;
  const count = entries.length;
  const ids = useMemo(() => entries.map((entry) => entry.item.id), [entries]);
  const heights = useRef(new RowHeights()).current;
  const listRef = useRef<HTMLDivElement>(null);
  const metrics = useRef<ViewMetrics>({ scrollTop: 0, height: knownViewHeight });
  const [, setVersion] = useState(0);
  const redraw = () => setVersion((value) => value + 1);

  // The rows that must stay drawn and the row to bring into view, read
  // through one computed value compared by content: a key that moves the
  // selection or the edit in another column, or a drag's frequent updates,
  // do not draw this column again.
  const focus = useMemo(
    () =>
      computed(
        () => {
          const edited = ui.editingItemId;
          const firstSelected = ui.selection.length > 0 ? ui.selection[0] : null;
          const draggedId = ui.dragging?.status === 'drag' ? ui.dragging.itemId : null;
          const pinned: number[] = [];
          for (const id of [edited, firstSelected, draggedId]) {
            if (id) {
              const at = column.indexOf(id);
              // The edit of the selected item pins its row once: entering
              // or leaving the edit leaves the column as it is.
              if (at >= 0 && !pinned.includes(at)) pinned.push(at);
            }
          }
          // The row of the edit, else of the first selection, is brought into
          // view when it changes (or moves in the column); the user's own
          // scrolling stays alone.
          const focusId = edited && column.indexOf(edited) >= 0 ? edited : firstSelected;
          const focusIndex = focusId ? column.indexOf(focusId) : -1;
          const focused: Focus = { pinned, focusIndex, focusKey: focusIndex >= 0 ? `${focusId}@${focusIndex}` : null };
          return focused;
        },
        { equals: sameFocus },
      ),
    [ui, column],
  );
  const { pinned, focusIndex, focusKey } = focus.get();
  const revealed = useRef<string | null>(null);
  const pendingScroll = useRef<number | null>(null);
  // The row brought into view, kept there while the rows drawn around it are
  // measured (their heights were estimated when it was brought in), and the
  // scroll position the column last gave the view: a scroll to any other
  // position is the user's, and leaves the view to them.
  const held = useRef<{ index: number; scrollTop: number } | null>(null);
  const offsets = heights.offsetsFor(ids);
  if (focusKey !== revealed.current && metrics.current.height > 0) {
    held.current = null;
    if (focusIndex >= 0) {
      const target = revealScrollTop(offsets, focusIndex, metrics.current.scrollTop, metrics.current.height);
      if (target !== null) {
        pendingScroll.current = target;
        metrics.current = { ...metrics.current, scrollTop: target };
      }
      held.current = { index: focusIndex, scrollTop: metrics.current.scrollTop };
    }
    revealed.current = focusKey;
  }

  const range = visibleRange(offsets, count, metrics.current.scrollTop, metrics.current.height);
  const drawn = useRef<Run>(range);
  drawn.current = range;
  const layout = pieces(offsets, count, range, pinned);

  // Scroll, size and row heights: draw again when the drawn range changes.
  // Read when the view scrolls or changes size, and when it appears in the
  // size observer's first call, after the frame's layout; not when its rows
  // change (a key): the view's metrics are the same, and reading them right
  // after the page update would lay the page out within the key's task.
  const shownIds = useRef(ids);
  shownIds.current = ids;
  // The slot keeps its list when it shows another column: the listeners
  // below tell the connectors of the column shown now.
  const shownColumn = useRef(column.columnId);
  shownColumn.current = column.columnId;
  useEffect(() => {
    const element = viewport();
    if (!element) return;
    const read = (inFrame: boolean) => {
      const next = { scrollTop: element.scrollTop, height: element.clientHeight };
      const before = metrics.current;
      metrics.current = next;
      if (next.height > 0) knownViewHeight = next.height;
      const idsNow = shownIds.current;
      const offsetsNow = heights.offsetsFor(idsNow);
      const wanted = visibleRange(offsetsNow, idsNow.length, next.scrollTop, next.height);
      if (!sameRun(wanted, drawn.current) || (before.height <= 0) !== (next.height <= 0)) {
        // In the size observer's call the frame is not painted yet: drawn
        // again now, its rows are right in that frame.
        if (inFrame) flushSync(redraw);
        else redraw();
      }
      notifyRowLayout(shownColumn.current);
    };
    const scrolled = () => {
      const hold = held.current;
      if (hold) {
        const top = element.scrollTop;
        // A position past the end is cut to the end.
        const end = element.scrollHeight - element.clientHeight;
        if (Math.abs(top - hold.scrollTop) > 1 && !(hold.scrollTop > end && top >= end - 1)) held.current = null;
      }
      read(false);
    };
    element.addEventListener('scroll', scrolled, { passive: true });
    const sizes = typeof ResizeObserver !== 'undefined' ? new ResizeObserver(() => read(true)) : null;
    sizes?.observe(element);
    // Without an observer (a page without layout), read at once.
    if (!sizes) read(false);
    return () => {
      element.removeEventListener('scroll', scrolled);
      sizes?.disconnect();
    };
  }, [viewport, heights]);

  // Measure the rows drawn: a row's height is known from its first frame on,
  // and later changes (a text that wraps anew, a wider window) follow. The
  // heights are read in the resize observer's callback, where the frame's
  // layout is already done, and the column is drawn again in that same frame
  // when they differ from what was assumed; reading them right after drawing
  // would make the page lay itself out within the key's task, and again in
  // the frame. Heights are kept by item id, also when the slot shows another
  // column, so a row drawn again is not measured again.
  const observed = useRef(new Set<Element>());
  const rowSizes = useRef<ResizeObserver | null>(null);
  const measureRef = useRef<(elements: Iterable<Element>) => boolean>(() => false);
  const measure = (elements: Iterable<Element>): boolean => {
    const list = listRef.current;
    const element = viewport();
    let changed = false;
    let above = 0;
    const firstShown = element ? heights.offsetsFor(ids) : null;
    for (const row of elements) {
      const id = (row as HTMLElement).dataset?.id;
      if (!id || !(row as HTMLElement).isConnected || row.parentElement !== list) continue;
      const height = (row as HTMLElement).offsetHeight;
      if (height <= 0) continue;
      const before = heights.heightOf(id);
      if (heights.record(id, height)) {
        changed = true;
        // A row above the view that turns out taller or shorter would move
        // what the user looks at: the scroll position takes the difference.
        const at = runInAction(() => column.indexOf(id));
        if (element && firstShown && at >= 0 && firstShown[at + 1] <= element.scrollTop) above += height - before;
      }
    }
    // From the first rows measured on, a row measured moves only the rows after it.
    if (changed) heights.settleEstimate();
    const hold = held.current;
    if (element && changed && hold) {
      // The row brought into view stays in view at the heights now known:
      // the frame painted next shows it whole.
      const from = element.scrollTop + above;
      const target = revealScrollTop(heights.offsetsFor(ids), hold.index, from, metrics.current.height) ?? from;
      if (target !== element.scrollTop) element.scrollTop = target;
      hold.scrollTop = element.scrollTop;
      metrics.current = { ...metrics.current, scrollTop: hold.scrollTop };
    } else if (element && above !== 0) element.scrollTop += above;
    return changed;
  };
  measureRef.current = measure;
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    if (!rowSizes.current && typeof ResizeObserver !== 'undefined') {
      rowSizes.current = new ResizeObserver((records) => {
        if (measureRef.current(records.map((record) => record.target))) flushSync(redraw);
      });
    }
    // Rows that left the page are no longer watched (nor held).
    for (const row of observed.current) {
      if (row.parentElement !== list) {
        rowSizes.current?.unobserve(row);
        observed.current.delete(row);
      }
    }
    // Without an observer (a page without layout), the rows are read here.
    const fresh: Element[] = [];
    for (const row of list.children) {
      if (!row.classList.contains('item-container')) continue;
      if (!observed.current.has(row)) {
        observed.current.add(row);
        rowSizes.current?.observe(row);
      }
      if (!rowSizes.current && !heights.isMeasured((row as HTMLElement).dataset.id ?? '')) fresh.push(row);
    }
    if (pendingScroll.current !== null) {
      const element = viewport();
      if (element) element.scrollTop = pendingScroll.current;
      pendingScroll.current = null;
    }
    const changed = measure(fresh);
    if (changed) redraw();
    notifyRowLayout(column.columnId);
  });
  useEffect(() => () => rowSizes.current?.disconnect(), []);

  // Where each row lies, for the connectors.
  const geometry = useRef({
    rowBox: (itemId: string): Box | null => null,
  });
  geometry.current.rowBox = (itemId: string): Box | null => {
    const at = column.indexOf(itemId);
    if (at < 0) return null;
    const list = listRef.current;
    const drawnRow = list?.querySelector(`:scope > .item-container[data-id="${itemId.replace(/["\\]/g, '\\$&')}"] > .item`);
    if (drawnRow) return drawnRow.getBoundingClientRect();
    const element = viewport();
    if (!element || !list) return null;
    const view = element.getBoundingClientRect();
    if (view.width === 0 || view.height === 0) return null;
    const listTop = list.getBoundingClientRect().top;
    const rowOffsets = heights.offsetsFor(ids);
    const top = listTop + rowOffsets[at] + (at === 0 ? FIRST_ROW_TOP_PX : 0);
    const bottomPad = at === ids.length - 1 && !after ? LAST_ROW_BOTTOM_PX : 0;
    const height = rowOffsets[at + 1] - rowOffsets[at] - (at === 0 ? FIRST_ROW_TOP_PX : 0) - bottomPad;
    // Any drawn row gives the boxes' left and right edges, else the margins do.
    const sample = list.querySelector(':scope > .item-container > .item');
    const sides = sample ? sample.getBoundingClientRect() : null;
    const left = sides ? sides.left : view.left + ROW_SIDE_PX;
    const right = sides ? sides.right : view.right - ROW_SIDE_PX;
    return { left, right, top, width: right - left, height };
  };
  useLayoutEffect(
    () => registerColumnGeometry(column.columnId, { rowBox: (itemId) => geometry.current.rowBox(itemId) }),
    [column.columnId],
  );

  const last = count - 1;
  return (
    <div className="column-list" ref={listRef}>
      {layout.map((piece) =>
        'spacer' in piece ? (
          <div key={piece.key} className="column-rows-spacer" aria-hidden="true" style={{ height: piece.spacer }} />
        ) : (
          entries
            .slice(piece.run.start, piece.run.end)
            .map((entry, offset) => (
              <ItemRow
                key={`${entry.item.id}-${entry.item.position}`}
                columnItem={entry}
                first={piece.run.start + offset === 0}
                last={piece.run.start + offset === last && !after}
              />
            ))
        ),
      )}
      {after}
    </div>
  );
});
