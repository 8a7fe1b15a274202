// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { id, sampleDocument } from '../../document/test-fixtures';
import { ColumnsContainer } from '../columns';
import { viewHarness, type ViewHarness } from '../columns/test-support';
import {
  connectorGradient,
  connectorPairs,
  connectorPathData,
  layoutKey,
  measureConnectors,
  type Box,
  type MeasuredConnector,
} from './geometry';

const box = (left: number, top: number, width: number, height: number): Box => ({
  left,
  top,
  width,
  height,
  right: left + width,
});

describe('pairs', () => {
  test('one pair per step of the path; the step into the first selected item leads to the selection', () => {
    expect(connectorPairs(['a'], 'a')).toEqual([]);
    expect(connectorPairs(['a', 'b', 'c'], 'c')).toEqual([
      { startId: 'a', endId: 'b', isToSelected: false },
      { startId: 'b', endId: 'c', isToSelected: true },
    ]);
    expect(connectorPairs(['a', '', 'c'], null)).toEqual([]);
    expect(connectorPairs(['a', 'b'], null)[0].isToSelected).toBe(false);
  });
});

describe('measurement', () => {
  const origin = box(100, 50, 1200, 800);

  test('from 1 px inside the parent box\'s right edge to the child box\'s left edge, both at mid-height, rounded', () => {
    const boxes: Record<string, Box> = {
      a: box(130, 62.4, 290, 35),
      b: box(480, 140.3, 290, 35),
    };
    const lookups: string[] = [];
    const { paths, lastGradientCandidate } = measureConnectors(
      connectorPairs(['a', 'b'], 'b'),
      origin,
      (boxId) => {
        lookups.push(boxId);
        return boxes[boxId];
      },
    );
    expect(paths).toEqual([{ startId: 'a', endId: 'b', startX: 319, startY: 30, endX: 380, endY: 108, isLast: true }]);
    expect(lastGradientCandidate).toBe(paths[0]);
    expect(lookups).toEqual(['a', 'b']);
  });

  test('each id is looked up once; a pair with a missing or empty box is left out', () => {
    const lookups: string[] = [];
    const boxes: Record<string, Box | null> = { a: box(0, 0, 10, 10), b: box(20, 0, 10, 10), c: box(40, 0, 0, 10), d: null };
    const { paths } = measureConnectors(connectorPairs(['a', 'b', 'c', 'd'], null), box(0, 0, 100, 100), (boxId) => {
      lookups.push(boxId);
      return boxes[boxId];
    });
    expect(paths.map((p) => `${p.startId}-${p.endId}`)).toEqual(['a-b']);
    expect(lookups).toEqual(['a', 'b', 'c', 'd']);
  });
});

describe('gradient and curve', () => {
  const connector = (startY: number, endY: number): MeasuredConnector => ({
    startId: 'a',
    endId: 'b',
    startX: 319,
    startY,
    endX: 380,
    endY,
    isLast: true,
  });

  test.each([
    [false, 30, 108, 'connector-selected-gradient', '108'],
    [true, 30, 108, 'connector-selected-gradient-edit', '108'],
    [false, 30, 34, 'connector-selected-gradient', '40'],
    [false, 30, 25, 'connector-selected-gradient', '25'],
  ])('editing %s, from y %i to %i: gradient %s ends at y %s', (editing, startY, endY, gradientId, y2) => {
    expect(connectorGradient(connector(startY, endY), editing)).toEqual({
      id: gradientId,
      x1: '319',
      y1: String(startY),
      x2: '380',
      y2,
    });
  });

  test('no candidate, no gradient', () => {
    expect(connectorGradient(null, false)).toBeNull();
  });

  test('a cubic curve with both control points at the middle abscissa', () => {
    expect(connectorPathData(connector(30, 108))).toBe('M 319 30 C 349.5 30, 349.5 108, 380 108');
    expect(connectorPathData(connector(30, 30))).toBe('M 319 30 C 349.5 30, 349.5 30, 380 30');
  });

  test('the layout key joins ids and positions, the id alone for an unknown item', () => {
    const positions: Record<string, string> = { a: 'a0', b: 'a5' };
    expect(layoutKey(['a', 'b', 'x'], (key) => positions[key])).toBe('a-a0,b-a5,x');
  });
});

describe('HierarchyConnectors in the columns', () => {
  let view: ViewHarness;
  let restore: () => void;

  beforeEach(() => {
    // Rows stand 400 px apart per column, the overlay at the origin.
    const original = Element.prototype.getBoundingClientRect;
    Element.prototype.getBoundingClientRect = function (this: Element) {
      if (this.classList.contains('connectors-overlay-container')) return box(0, 0, 1200, 800) as DOMRect;
      if (this.classList.contains('item')) {
        const columnId = this.closest('.column')?.getAttribute('data-id');
        const columns = [...document.querySelectorAll('.column')].map((c) => c.getAttribute('data-id'));
        const rows = [...(this.closest('.column-list')?.children ?? [])].filter((c) => c.classList.contains('item-container'));
        const index = rows.indexOf(this.parentElement!);
        return box(columns.indexOf(columnId ?? '') * 400 + 30, 52 + index * 40, 340, 35) as DOMRect;
      }
      return original.call(this);
    };
    restore = () => {
      Element.prototype.getBoundingClientRect = original;
    };
  });

  afterEach(() => {
    restore();
    view.cleanup();
  });

  const curves = () => [...view.container.querySelectorAll('svg.hierarchy-connectors path')];

  test('an item selected at depth two: one curve from its parent to it, in the selection gradient', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    expect(curves()).toHaveLength(0);
    view.change(() => view.store.ui.selectedItem(id('atwo')));
    const [curve] = curves();
    expect(curves()).toHaveLength(1);
    // a is the first row of the root column, atwo the second of a's column.
    expect(curve.getAttribute('d')).toBe('M 369 70 C 399.5 70, 399.5 110, 430 110');
    expect(curve.getAttribute('stroke')).toBe('url(#connector-selected-gradient)');
    const svg = view.container.querySelector('svg.hierarchy-connectors')!;
    expect(svg.querySelector('title')!.textContent).toBe('Connecteurs hiérarchiques');
    expect(svg.querySelector('linearGradient')!.id).toBe('connector-selected-gradient');
    expect(svg.parentElement!.className).toBe('connectors-overlay-container');

    view.change(() => view.store.ui.setEditingItemId(id('atwo')));
    expect(svg.querySelector('linearGradient')!.id).toBe('connector-selected-gradient-edit');
    expect(curves()[0].getAttribute('stroke')).toBe('url(#connector-selected-gradient-edit)');
  });

  test('a selected top-level item draws nothing; a deeper one draws one curve per step', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id('a')));
    expect(curves()).toHaveLength(0);
    view.change(() => view.store.ui.selectedItem(id('atwox')));
    expect(curves().map((c) => c.getAttribute('stroke'))).toEqual(['#525252', 'url(#connector-selected-gradient)']);
  });

  test.each<[string, (v: ViewHarness) => void]>([
    ['while dragging', (v) => {
      const drag = { status: 'start' as const, isCopy: false, itemId: id('atwo'), mouseDownX: 0, mouseDownY: 0, cloneOffsetX: 0, cloneOffsetY: 0, cloneWidth: 1, cloneHeight: 1, selection: [id('atwo')] };
      v.store.ui.setDragging(drag);
      v.store.ui.setDragging({ ...drag, status: 'drag' });
    }],
    ['with the connectors hidden', (v) => { v.store.settings.hideConnectors = true; }],
    ['with the context menu open', (v) => v.store.ui.updateContextMenu({ isOpen: true, columnId: 'root', itemId: null, x: 0, y: 0 })],
    ['with a hover preview', (v) => v.store.ui.updateContextHover('context-delete', null)],
    ['while resizing', (v) => v.store.ui.setContainerSize(900, 700)],
  ])('none %s, and they come back after it', (_name, hide) => {
    vi.useFakeTimers();
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id('atwo')));
    expect(curves()).toHaveLength(1);
    view.change(() => hide(view));
    expect(curves()).toHaveLength(0);
    view.change(() => {
      view.store.ui.setDragging(null);
      view.store.settings.hideConnectors = false;
      view.store.ui.closeContextMenu();
      view.store.ui.updateContextHover(null, null);
    });
    act(() => {
      vi.advanceTimersByTime(200);
    });
    expect(curves()).toHaveLength(1);
    vi.useRealTimers();
  });

  // With "atwo" selected, the path's items lie in the columns of "root" and
  // "a"; the column of "atwo" lists only "atwox". A slot keeps its list when
  // it shows another column ("b" first, then "a"): its scroll speaks for the
  // column it shows now.
  test.each([
    ['the top-level column, which lists the path\'s first item', 'root', 1, null],
    ['a column that lists the selected item', 'a', 1, null],
    ['a column that lists no item of the path', 'atwo', 0, null],
    ['a column shown in a slot that showed another before', 'a', 1, 'bone'],
  ])('a scroll of %s (%s) asks for %i render(s) on the next frame', (_name, column, renders, first) => {
    view = viewHarness(sampleDocument());
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal('cancelAnimationFrame', () => undefined);
    view.render(<ColumnsContainer />);
    if (first) view.change(() => view.store.ui.selectedItem(id(first)));
    view.change(() => view.store.ui.selectedItem(id('atwo')));
    // The frames asked for while the rows were drawn run first.
    act(() => frames.splice(0).forEach((frame) => frame(0)));
    const columnId = column === 'root' ? 'root' : id(column);
    const area = view.container.querySelector(`.column[data-id="${columnId}"] .overscroll-contain`)!;
    expect(area).not.toBeNull();
    area.dispatchEvent(new Event('scroll'));
    area.dispatchEvent(new Event('scroll'));
    expect(frames).toHaveLength(renders);
    vi.unstubAllGlobals();
  });
});
