// Which rows of a column are drawn. A column draws the rows that lie in its
// view, a margin above and below, and the rows that must stay on the page
// (the edited one, the first selected one, the dragged one); spacers stand in
// for the others so that the scroll height stays right. Rows differ in height
// (texts wrap): each drawn row's height is measured and kept by item id, and
// rows never drawn count as the mean of the rows measured first. That mean is
// then settled: were it to follow every row measured later, each new row
// would move every row below a long stretch of rows never drawn (a hundredth
// of a pixel times thousands of rows), and the rows in view would jump under
// a resting pointer.

/** Height of a row before any row has been measured (a one-line row). */
export const ESTIMATED_ROW_HEIGHT = 43;
/** Rows drawn before the view has a height (the first frame, a page without layout). */
export const INITIAL_ROWS = 50;
/** Drawn beyond each edge of the view, as a share of the view's height. */
const MARGIN_SHARE = 0.5;
const MIN_MARGIN_PX = 200;

export interface Run {
  start: number;
  end: number;
}

/** A piece of the column: a spacer of some height, or the rows start..end-1. */
export type Piece = { spacer: number; key: string } | { run: Run };

export class RowHeights {
  private readonly heights = new Map<string, number>();
  private sum = 0;
  private cachedIds: readonly string[] | null = null;
  private cachedVersion = -1;
  private offsets = new Float64Array(1);
  private settled: number | null = null;
  version = 0;

  get estimate(): number {
    if (this.settled !== null) return this.settled;
    return this.heights.size > 0 ? this.sum / this.heights.size : ESTIMATED_ROW_HEIGHT;
  }

  /** Keeps the estimate as it is now (once rows have been measured): later measurements move only the rows after theirs. */
  settleEstimate(): void {
    if (this.settled === null && this.heights.size > 0) this.settled = this.estimate;
  }

  heightOf(id: string): number {
    return this.heights.get(id) ?? this.estimate;
  }

  isMeasured(id: string): boolean {
    return this.heights.has(id);
  }

  /** Records a measured height; true when it changed what was known. */
  record(id: string, height: number): boolean {
    const known = this.heights.get(id);
    if (known === height) return false;
    this.sum += height - (known ?? 0);
    this.heights.set(id, height);
    this.version++;
    return true;
  }

  /** The top of each row and, at the end, the total height, for the ids in column order. */
  offsetsFor(ids: readonly string[]): Float64Array {
    if (ids === this.cachedIds && this.version === this.cachedVersion) return this.offsets;
    const offsets = new Float64Array(ids.length + 1);
    const estimate = this.estimate;
    let top = 0;
    for (let i = 0; i < ids.length; i++) {
      offsets[i] = top;
      top += this.heights.get(ids[i]) ?? estimate;
    }
    offsets[ids.length] = top;
    this.offsets = offsets;
    this.cachedIds = ids;
    this.cachedVersion = this.version;
    return offsets;
  }
}

/** The first index whose row reaches below `y` (binary search over the offsets). */
export function rowAt(offsets: Float64Array, count: number, y: number): number {
  let low = 0;
  let high = count;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (offsets[middle + 1] <= y) low = middle + 1;
    else high = middle;
  }
  return Math.min(low, Math.max(0, count - 1));
}

/** The rows in view plus the margin; without a view height, the first rows. */
export function visibleRange(offsets: Float64Array, count: number, scrollTop: number, viewHeight: number): Run {
  if (count === 0) return { start: 0, end: 0 };
  if (viewHeight <= 0) return { start: 0, end: Math.min(count, INITIAL_ROWS) };
  const margin = Math.max(MIN_MARGIN_PX, viewHeight * MARGIN_SHARE);
  const start = rowAt(offsets, count, Math.max(0, scrollTop - margin));
  const end = rowAt(offsets, count, scrollTop + viewHeight + margin) + 1;
  return { start, end: Math.min(count, end) };
}

/** The range and the pinned rows as runs of adjacent rows with spacers between, top to bottom. */
export function pieces(offsets: Float64Array, count: number, range: Run, pinned: readonly number[]): Piece[] {
  const runs: Run[] = range.end > range.start ? [{ ...range }] : [];
  for (const index of [...new Set(pinned)].sort((a, b) => a - b)) {
    if (index < 0 || index >= count) continue;
    if (index >= range.start && index < range.end) continue;
    runs.push({ start: index, end: index + 1 });
  }
  runs.sort((a, b) => a.start - b.start);
  const merged: Run[] = [];
  for (const run of runs) {
    const last = merged[merged.length - 1];
    if (last && run.start <= last.end) last.end = Math.max(last.end, run.end);
    else merged.push({ ...run });
  }
  const result: Piece[] = [];
  let at = 0;
  for (const run of merged) {
    if (run.start > at) result.push({ spacer: offsets[run.start] - offsets[at], key: `gap-${at}` });
    result.push({ run });
    at = run.end;
  }
  if (count > at) result.push({ spacer: offsets[count] - offsets[at], key: `gap-${at}` });
  return result;
}

/** The scroll position that brings the row into view, moving as little as possible; null when it is in view. */
export function revealScrollTop(offsets: Float64Array, index: number, scrollTop: number, viewHeight: number): number | null {
  if (viewHeight <= 0) return null;
  const top = offsets[index];
  const bottom = offsets[index + 1];
  if (top < scrollTop) return top;
  if (bottom > scrollTop + viewHeight) return Math.min(top, bottom - viewHeight);
  return null;
}
