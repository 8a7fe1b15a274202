// @vitest-environment jsdom
// What a key draws again: the rows it changes and the column that lists them,
// the same number whether the column holds twenty rows or four hundred.
import { rendersDuring } from './render-count';
import { act } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { generateNKeysBetween } from 'fractional-indexing';
import { id, record } from '../../document/test-fixtures';
import type { PlainItem } from '../../document/document-file';
import { useKeyboardBindings } from '../bindings';
import { ColumnsContainer } from './ColumnsContainer';
import { pressKey, rowOf, viewHarness, type ViewHarness } from './test-support';

let view: ViewHarness | undefined;

function fresh(rows: number): ViewHarness {
  view?.cleanup();
  view = viewHarness(folders(rows));
  view.render(<Screen />);
  view.change(() => view!.store.ui.selectedItem(id(rowName(2))));
  return view;
}

afterEach(() => {
  view?.cleanup();
  view = undefined;
});

function Screen() {
  useKeyboardBindings();
  return <ColumnsContainer />;
}

const rowName = (n: number) => `r${String(n).padStart(4, '0')}`;

/** Two top-level folders; the first holds `rows` rows, all tasks but the second (a folder of one task). */
function folders(rows: number): PlainItem[] {
  const records = [record('f', 'root', 'a0'), record('g', 'root', 'a1'), record('gtask', 'g', 'a0')];
  generateNKeysBetween(null, null, rows).forEach((position, i) => records.push(record(rowName(i), 'f', position)));
  records.push(record('inner', rowName(1), 'a0'));
  return records;
}

type Press = [key: string, modifiers?: Partial<KeyboardEventInit>];

interface KeyCase {
  name: string;
  press: Press;
  /** Untimed presses before the one counted. */
  before?: Press[];
  /** The most rows the key may draw again (its own changes). */
  rows: number;
  /** The most columns it may draw again: those whose rows or header it changes. */
  columns: number;
}

const KEYS: KeyCase[] = [
  // The old and the new selected row.
  { name: 'ArrowDown', press: ['ArrowDown'], rows: 2, columns: 1 },
  // Onto the folder: the two rows and the one of its column.
  { name: 'ArrowUp', press: ['ArrowUp'], rows: 3, columns: 2 },
  // The folder selected anew and the row left.
  { name: 'ArrowLeft', press: ['ArrowLeft'], rows: 2, columns: 2 },
  // The task and its folder's ring.
  { name: 'Space', press: [' '], rows: 2, columns: 2 },
  // The new parent, the moved row in its column and the row already there.
  { name: 'Tab', press: ['Tab'], rows: 4, columns: 3 },
  { name: 'Shift+Tab', press: ['Tab', { shiftKey: true }], rows: 2, columns: 2 },
  { name: 'Delete', press: ['Delete'], rows: 2, columns: 2 },
  { name: 'Ctrl+Z', press: ['z', { ctrlKey: true }], before: [[' ']], rows: 2, columns: 2 },
  { name: 'Ctrl+Y', press: ['y', { ctrlKey: true }], before: [[' '], ['z', { ctrlKey: true }]], rows: 2, columns: 2 },
];

/** The renders of one press on the third row of the first folder's column of `rows` rows. */
function rendersOf(keyCase: KeyCase, rows: number): Map<string, number> {
  fresh(rows);
  for (const [key, modifiers] of keyCase.before ?? []) pressKey(key, modifiers);
  const [key, modifiers] = keyCase.press;
  return rendersDuring(() => pressKey(key, modifiers));
}

describe('a key draws again only what it changes', () => {
  test.each(KEYS)('$name', (keyCase) => {
    const short = rendersOf(keyCase, 20);
    const long = rendersOf(keyCase, 400);
    const rows = short.get('ItemRow') ?? 0;
    expect(rows).toBeGreaterThan(0);
    expect(rows).toBeLessThanOrEqual(keyCase.rows);
    // A row that leaves the long column lets one more into the drawn window.
    expect(long.get('ItemRow') ?? 0).toBeGreaterThanOrEqual(rows);
    expect(long.get('ItemRow') ?? 0).toBeLessThanOrEqual(rows + 1);
    // The root column is drawn again only where the key changes what it shows;
    // the floating menu's buttons only when the context changes, which none of these keys does;
    // the header menu of a column the key brings (Tab) is made only once the pointer comes to it.
    for (const renders of [short, long]) {
      expect(renders.get('ToolbarButton') ?? 0).toBe(0);
      expect(renders.get('MenuRoot') ?? 0).toBe(0);
      expect(renders.get('ColumnView') ?? 0).toBeLessThanOrEqual(keyCase.columns);
      expect(renders.get('ColumnRows') ?? 0).toBeLessThanOrEqual(keyCase.columns);
    }
  });

  test('moving the selection in a column leaves the other columns alone', () => {
    const renders = rendersOf(KEYS[0], 400);
    // Only the column that lists both rows, and the column of the new selection's children.
    expect(renders.get('ColumnRows')).toBe(1);
    expect(renders.get('ColumnView')).toBe(1);
    expect(renders.get('ItemRow')).toBe(2);
  });

  test('entering and leaving the edit redraws each drawn row once, but not its check box or ring, nor the strip and its columns', () => {
    const { container } = fresh(400);
    const drawn = container.querySelectorAll('.item-container').length;
    const enter = rendersDuring(() => pressKey('Enter'));
    expect(rowOf(container, id(rowName(2)))?.getAttribute('data-state')).toBe('editing');
    // Every drawn row shows the edit (its state), each once.
    expect(enter.get('ItemRow')).toBe(drawn);
    // The edited row's indicator turns from white to grey; the others keep theirs.
    expect((enter.get('Checkbox') ?? 0) + (enter.get('ProgressRing') ?? 0)).toBeLessThanOrEqual(1);
    expect(enter.get('ItemEditor') ?? 0).toBeLessThanOrEqual(2);
    // The columns show the edit in their titles and below their rows; the
    // strip, the columns, their lists and their header menus stay as they were.
    expect(enter.get('ColumnTitle') ?? 0).toBeGreaterThan(0);
    expect(enter.get('CreateArea') ?? 0).toBeGreaterThan(0);
    for (const part of ['ColumnsContainer', 'ColumnView', 'ColumnRows', 'ScrollContainer', 'MenuRoot']) expect(enter.get(part) ?? 0, part).toBe(0);
    // The toolbar's buttons change with the context, as plain buttons: its one tooltip stays.
    expect(enter.get('ToolbarButton') ?? 0).toBeGreaterThan(0);
    expect(enter.get('TooltipRoot') ?? 0).toBe(0);

    const editor = rowOf(container, id(rowName(2)))!.querySelector('.editor')!;
    const escape = rendersDuring(() => pressKey('Escape', {}, editor));
    expect(rowOf(container, id(rowName(2)))?.getAttribute('data-state')).toBe('selected');
    expect(escape.get('ItemRow')).toBe(drawn);
    for (const part of ['ColumnsContainer', 'ColumnView', 'ColumnRows', 'ScrollContainer']) expect(escape.get(part) ?? 0, part).toBe(0);
    expect((escape.get('Checkbox') ?? 0) + (escape.get('ProgressRing') ?? 0)).toBeLessThanOrEqual(1);
  });
});

describe('a drag draws only the rows it concerns', () => {
  test('the dragged row carries the image, the rows of its parents are dimmed, and pointer moves redraw the image alone', () => {
    const harness = fresh(20);
    const dragged = id(rowName(2));
    const record = (status: 'start' | 'drag') => ({
      status,
      isCopy: false,
      itemId: dragged,
      mouseDownX: 0,
      mouseDownY: 0,
      cloneOffsetX: 0,
      cloneOffsetY: 0,
      cloneWidth: 100,
      cloneHeight: 30,
      selection: [dragged],
    });
    const dimmedRows = () =>
      [...harness.container.querySelectorAll('.item-container')].filter((row) => row.querySelector('.item-indicator.item-dimmed')).map((row) => row.getAttribute('data-id'));
    harness.change(() => harness.store.ui.setDragging(record('start')));
    expect(harness.container.querySelector('.drag-image')).toBeNull();
    harness.change(() => harness.store.ui.setDragging(record('drag')));
    expect(rowOf(harness.container, dragged)?.querySelector('.drag-image')).not.toBeNull();
    expect(harness.container.querySelectorAll('.drag-image')).toHaveLength(1);
    // The folder of the dragged row, in the first column.
    expect(dimmedRows()).toEqual([id('f')]);
    expect(rowOf(harness.container, id('f'))?.querySelector('.item-text')?.classList.contains('item-text--blocked')).toBe(true);
    const move = rendersDuring(() => harness.change(() => harness.store.ui.setMousePosition({ clientX: 40, clientY: 50, pageX: 40, pageY: 50 })));
    expect(move.get('DragImage')).toBe(1);
    expect(move.get('ItemRow') ?? 0).toBe(0);
    harness.change(() => harness.store.ui.setDragging(null));
    expect(harness.container.querySelector('.drag-image')).toBeNull();
    expect(dimmedRows()).toEqual([]);
  });
});

describe('the layout a key reads', () => {
  test('the connectors measure the rows of a new path once, after the page shows it', () => {
    fresh(400);
    const boxes = vi.spyOn(Element.prototype, 'getBoundingClientRect');
    const rowsAtRead: string[] = [];
    boxes.mockImplementation(function (this: Element) {
      rowsAtRead.push(document.querySelector('.item-container[data-state="selected"]')?.getAttribute('data-id') ?? '');
      return new DOMRect(0, 0, 0, 0);
    });
    pressKey('ArrowDown');
    // The box of the strip, of the parent's row and of the selected row.
    expect(boxes).toHaveBeenCalledTimes(3);
    // Every read saw the new selection on the page.
    expect(new Set(rowsAtRead)).toEqual(new Set([id(rowName(3))]));
  });
});

/** A resize observer that delivers when the test says, as a frame would after its layout. */
class FrameResizeObserver {
  static all: FrameResizeObserver[] = [];
  readonly watched = new Set<Element>();
  private readonly fresh = new Set<Element>();
  constructor(private readonly callback: ResizeObserverCallback) {
    FrameResizeObserver.all.push(this);
  }
  observe(element: Element): void {
    this.watched.add(element);
    this.fresh.add(element);
  }
  unobserve(element: Element): void {
    this.watched.delete(element);
    this.fresh.delete(element);
  }
  disconnect(): void {
    this.watched.clear();
    this.fresh.clear();
  }
  /** The first notification of every element observed since the last frame. */
  static frame(): void {
    for (const observer of FrameResizeObserver.all) {
      const targets = [...observer.fresh];
      observer.fresh.clear();
      if (targets.length > 0) {
        observer.callback(targets.map((target) => ({ target }) as ResizeObserverEntry), observer as unknown as ResizeObserver);
      }
    }
  }
}

describe('a slot showing another column', () => {
  const ROW_HEIGHT = 60;

  /** Rows of ROW_HEIGHT; counts the reads of row heights and of the views' scroll metrics. */
  function withRowHeights(): { reads: () => number; viewReads: () => number } {
    FrameResizeObserver.all = [];
    vi.stubGlobal('ResizeObserver', FrameResizeObserver);
    let reads = 0;
    let viewReads = 0;
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
      if (!this.classList.contains('item-container')) return 0;
      reads++;
      return ROW_HEIGHT;
    });
    for (const metric of ['scrollTop', 'clientHeight'] as const) {
      vi.spyOn(Element.prototype, metric, 'get').mockImplementation(() => {
        viewReads++;
        return 0;
      });
    }
    return { reads: () => reads, viewReads: () => viewReads };
  }

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const listOf = (container: HTMLElement, columnId: string) =>
    container.querySelector(`.column[data-id="${columnId}"] .column-list`);

  test('keeps its list element and reads no row height nor scroll position in the key\'s task', () => {
    const layout = withRowHeights();
    const harness = fresh(400);
    harness.change(() => harness.store.ui.selectedItem(id('f')));
    act(() => FrameResizeObserver.frame());
    const list = listOf(harness.container, id('f'));
    expect(list).not.toBeNull();
    const before = layout.reads();
    const viewsBefore = layout.viewReads();

    pressKey('ArrowDown');
    // The slot now lists the second folder's child, in the same element.
    expect(listOf(harness.container, id('g'))).toBe(list);
    expect(list?.querySelector(`.item-container[data-id="${id('gtask')}"]`)).not.toBeNull();
    expect(layout.reads()).toBe(before);
    expect(layout.viewReads()).toBe(viewsBefore);

    // The frame measures the new row.
    act(() => FrameResizeObserver.frame());
    expect(layout.reads()).toBe(before + 1);

    // Back to the first folder: its rows are drawn anew, the folder among
    // them with its ring, which sets up no tooltip nor trigger of its own.
    const back = rendersDuring(() => pressKey('ArrowUp'));
    expect(listOf(harness.container, id('f'))).toBe(list);
    expect(rowOf(harness.container, id(rowName(1)))?.querySelector('.progress-ring')).not.toBeNull();
    expect(back.get('TooltipTrigger') ?? 0).toBe(0);
    expect(back.get('TooltipRoot') ?? 0).toBe(0);
    expect(back.get('TooltipPortal') ?? 0).toBe(0);
  });

  test('an indent and its undo leave the rows of a column that only moves to another slot as they are', () => {
    const harness = fresh(20);
    harness.change(() => harness.store.ui.selectedItem(id(rowName(1))));
    const list = listOf(harness.container, id(rowName(1)));
    const inner = rowOf(harness.container, id('inner'));
    expect(inner).not.toBeNull();

    // The folder goes under the row above it: a column for that row comes in
    // before the folder's own, which moves one place on with its rows.
    const indent = rendersDuring(() => pressKey('Tab'));
    expect(harness.read(() => harness.store.pool.getItemById(id(rowName(1)))?.parent_id)).toBe(id(rowName(0)));
    const ids = () => [...harness.container.querySelectorAll('.column-slot > .column')].map((column) => column.getAttribute('data-id'));
    expect(ids()).toEqual(['root', id('f'), id(rowName(0)), id(rowName(1))]);
    expect(listOf(harness.container, id(rowName(1)))).toBe(list);
    expect(rowOf(harness.container, id('inner'))).toBe(inner);
    // The rows drawn: the moved folder in its new column, its old neighbours and its new parent.
    expect(indent.get('ItemRow') ?? 0).toBeLessThanOrEqual(4);

    pressKey('z', { ctrlKey: true });
    expect(ids()).toEqual(['root', id('f'), id(rowName(1))]);
    expect(listOf(harness.container, id(rowName(1)))).toBe(list);
    expect(rowOf(harness.container, id('inner'))).toBe(inner);
  });

  test('keeps its header menu as it is, and the menu acts on the column the slot shows now', async () => {
    const harness = fresh(20);
    harness.change(() => harness.store.ui.selectedItem(id('gtask')));
    pressKey(' ');
    expect(harness.read(() => harness.store.pool.getItemById(id('gtask'))?.finished)).toBe(true);
    harness.change(() => harness.store.ui.selectedItem(id('f')));
    // The slot beside the first column shows the first folder's rows, then the second folder's.
    const renders = rendersDuring(() => pressKey('ArrowDown'));
    expect(renders.get('ColumnHeaderMenu') ?? 0).toBe(0);
    expect(renders.get('MenuRoot') ?? 0).toBe(0);
    const header = harness.container.querySelector(`.column[data-id="${id('g')}"] .column-header`)!;
    await act(async () => (header.querySelector('button') as HTMLButtonElement).click());
    const entry = [...document.querySelectorAll('[role="menuitem"]')].find((node) => node.textContent?.includes('Delete Finished Items'));
    expect(entry).toBeDefined();
    await act(async () => (entry as HTMLElement).click());
    // The second folder's finished task went to the trash; the first folder's rows stay.
    expect(harness.read(() => harness.store.pool.getItemById(id('gtask'))?.parent_id)).not.toBe(id('g'));
    expect(harness.read(() => harness.store.pool.childrenOf(id('f')).length)).toBe(20);
  });

  test('a key that brings a column with rows reads no size nor scroll position in its task', async () => {
    withRowHeights();
    const harness = fresh(400);
    act(() => FrameResizeObserver.frame());
    // Every layout read but the connectors' boxes, from the key to the end of its task (its microtasks too).
    const reads: string[] = [];
    const count = (proto: object, name: string) => {
      const descriptor = Object.getOwnPropertyDescriptor(proto, name)!;
      Object.defineProperty(proto, name, {
        ...descriptor,
        get(this: Element) {
          reads.push(name);
          return descriptor.get!.call(this);
        },
      });
      return () => Object.defineProperty(proto, name, descriptor);
    };
    const undo = [
      ...['scrollTop', 'scrollHeight', 'scrollWidth', 'clientHeight', 'clientWidth'].map((name) => count(Element.prototype, name)),
      ...['offsetHeight', 'offsetWidth', 'offsetTop'].map((name) => count(HTMLElement.prototype, name)),
    ];
    const styles = vi.spyOn(window, 'getComputedStyle');
    try {
      // The second row goes under the first, a folder: its column appears with two rows.
      pressKey('Tab');
      await Promise.resolve();
      await Promise.resolve();
    } finally {
      undo.forEach((restore) => restore());
    }
    const column = harness.container.querySelector(`.column[data-id="${id(rowName(1))}"]`);
    expect(column?.querySelectorAll('.item-container')).toHaveLength(2);
    expect(reads).toEqual([]);
    expect(styles).not.toHaveBeenCalled();
    // The frame measures the new column's rows and its view.
    act(() => FrameResizeObserver.frame());
    expect(column?.querySelectorAll('.item-container')).toHaveLength(2);
  });

  test('rows measured in the frame are drawn again at their heights before it is painted', () => {
    withRowHeights();
    const harness = fresh(400);
    const spacer = () => harness.container.querySelector<HTMLElement>(`.column[data-id="${id('f')}"] .column-rows-spacer`);
    const drawn = harness.container.querySelectorAll(`.column[data-id="${id('f')}"] .item-container`).length;
    expect(drawn).toBeLessThan(400);
    // Not measured yet: the rows not drawn count as one-line rows.
    expect(spacer()?.style.height).not.toBe(`${(400 - drawn) * ROW_HEIGHT}px`);
    // The observer's callback draws the column again at once (no later task).
    FrameResizeObserver.frame();
    expect(spacer()?.style.height).toBe(`${(400 - drawn) * ROW_HEIGHT}px`);
  });
});
