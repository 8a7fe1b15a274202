// Where a drop would land: before, after or into the item under the pointer,
// or at the head or tail of a column when the pointer is over its empty part.

import type { DropKind } from '../../document/ui-store';
import type { RootStore } from '../../document/root-store';
import { closestMarked } from './dom';

/** Offset from a column's top edge that parts "before the first item" from "after the last". */
export const COLUMN_HEAD_SPLIT_PX = 55;

export interface DropTarget {
  itemId: string;
  kind: DropKind;
}

/**
 * The drop kind for a pointer `y` pixels below a row's top edge: the upper
 * quarter of the content (and the padding above it) is "before", the lower
 * quarter (and the padding below) is "after", the rest, both bounds included, is "in".
 */
export function dropKindInRow(y: number, height: number, paddingTop: number, paddingBottom: number): DropKind {
  const content = height - paddingTop - paddingBottom;
  if (y < paddingTop + 0.25 * content) return 'before';
  if (y > paddingTop + 0.75 * content) return 'after';
  return 'in';
}

/** Over a column's empty part: near its top the first item, lower down the last one. */
export function columnEdgeTarget(
  y: number,
  firstItemId: string | undefined,
  lastItemId: string | undefined,
): DropTarget | null {
  if (y < COLUMN_HEAD_SPLIT_PX && firstItemId !== undefined) return { itemId: firstItemId, kind: 'before' };
  if (y > COLUMN_HEAD_SPLIT_PX && lastItemId !== undefined) return { itemId: lastItemId, kind: 'after' };
  return null;
}

function pixels(value: string): number {
  const parsed = parseFloat(value);
  return Number.isFinite(parsed) ? parsed : 0;
}

/** The drop target under the pointer, measured from the page; null over anything else. */
export function findDropTarget(store: RootStore, target: EventTarget | null, clientY: number): DropTarget | null {
  const row = closestMarked(target, '.item-container');
  const rowId = row?.getAttribute('data-id');
  if (row && rowId) {
    const box = row.getBoundingClientRect();
    const style = window.getComputedStyle(row);
    const kind = dropKindInRow(clientY - box.top, box.height, pixels(style.paddingTop), pixels(style.paddingBottom));
    return { itemId: rowId, kind };
  }
  const column = closestMarked(target, '.column');
  const columnId = column?.getAttribute('data-id');
  if (column && columnId) {
    const shown = store.columns.getColumnById(columnId);
    if (!shown) return null;
    const y = clientY - column.getBoundingClientRect().top;
    return columnEdgeTarget(y, shown.getFirstItem()?.item.id, shown.getLastItem()?.item.id);
  }
  return null;
}
