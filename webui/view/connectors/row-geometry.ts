// Where the rows of each column lie, as the columns know it. A column draws
// only the rows near its view, so a row's box comes from the column: measured
// when the row is drawn, else computed from the heights the column keeps and
// its scroll position. Columns say when their layout may have moved (a
// scroll, rows drawn or measured); the connectors listen to that instead of
// watching the page.

import type { Box } from './geometry';

export interface ColumnGeometry {
  /** The box of the row of class "item" of the item, in viewport coordinates, or null when the column does not list it. */
  rowBox(itemId: string): Box | null;
}

const columns = new Map<string, ColumnGeometry>();
const listeners = new Set<(columnId: string) => void>();

/** A column puts its geometry up while it is shown; returns the function that takes it down. */
export function registerColumnGeometry(columnId: string, geometry: ColumnGeometry): () => void {
  columns.set(columnId, geometry);
  return () => {
    if (columns.get(columnId) === geometry) columns.delete(columnId);
  };
}

/** The box of an item's row in the column that lists it (its parent's), or null. */
export function columnRowBox(columnId: string, itemId: string): Box | null {
  return columns.get(columnId)?.rowBox(itemId) ?? null;
}

/** Calls `listener` with the column whose rows may have moved. */
export function onRowLayout(listener: (columnId: string) => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Tells the listeners that rows of the column may have moved. */
export function notifyRowLayout(columnId: string): void {
  for (const listener of [...listeners]) listener(columnId);
}
