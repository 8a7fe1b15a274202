// Order keys for new items placed in a column: right after a group of rows,
// or after the column's last row. Keys come out in ascending order.

import type { Column } from '../../columns';
import { generatePositions, generatePositionsAfter } from '../../positions';

/**
 * `count` keys right after the listed row of highest position, before the row
 * that follows it; `generatePositions` when the column shows none of the ids.
 */
export function generatePositionsAfterList(column: Column, ids: readonly string[], count: number): string[] {
  const last = column.getLastItemFromList(ids);
  if (!last) return generatePositions(count);
  const next = last.getNextItem();
  return next
    ? column.store.pool.keysBetween(last.item, next.item, count)
    : generatePositionsAfter(last.item.position, count);
}

/** `count` keys after the column's last row, or the first keys of an empty list. */
export function generatePositionsAfterLastItem(column: Column, count: number): string[] {
  const last = column.getLastItem();
  return last ? generatePositionsAfter(last.item.position, count) : generatePositions(count);
}

/** `count` keys after the last of `children` (sorted by position), or the first keys of an empty list. */
export function generatePositionsAfterChildren(children: readonly { position: string }[], count: number): string[] {
  return children.length === 0
    ? generatePositions(count)
    : generatePositionsAfter(children[children.length - 1].position, count);
}
