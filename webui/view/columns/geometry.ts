// Small computations of the column view, kept apart from the components.

import type { Column } from '../../document/columns';
import type { UIContext } from '../../document/contexts';

/**
 * The name of the document at `path`: its last component (split at slashes
 * and backslashes) without the extension ("shopping.list.vel" gives
 * "shopping.list").
 */
export function documentName(path: string | null | undefined): string {
  if (!path) return '';
  const parts = path.split(/[\\/]/);
  const last = parts[parts.length - 1] ?? '';
  const pieces = last.split('.');
  if (pieces.length <= 1) return last;
  return pieces.slice(0, -1).join('.');
}

/**
 * A column's progress from 0 to 1: 0 without items, the parent item's
 * progression, or for the root column the mean of its items'.
 */
export function columnProgress(column: Column): number {
  const entries = column.columnItems;
  if (entries.length === 0) return 0;
  const parent = column.parentItem;
  if (parent) return parent.progression;
  let sum = 0;
  for (const entry of entries) sum += entry.item.progression;
  return sum / entries.length;
}

/** Width of a progress bar's fill, in per cent from 0 to 100. */
export function progressFillPercent(progress: number): number {
  const percent = progress * 100;
  if (Number.isNaN(percent)) return 0;
  return Math.min(100, Math.max(0, percent));
}

/** The active column: the root column in "none", else the column of the first selected item (none without one). */
export function activeColumnIndex(context: UIContext, selectedColumnIndex: number | null): number | null {
  return context === 'none' ? 0 : selectedColumnIndex;
}

/** A column's accent: the edit accent while editing. */
export function accentColor(context: UIContext): string {
  return context === 'edition' ? 'var(--color-app-accent-edit)' : 'var(--color-app-accent)';
}

/** The key of each column's slot (in the columns' order) and the first key never used. */
export interface SlotKeys {
  keys: ReadonlyMap<string, number>;
  next: number;
}

/**
 * The keys of the strip's slots for the columns `ids` (in order), given the
 * keys the slots had for the columns shown before (`previous`). A column
 * still shown keeps its slot, wherever it moved: an indent puts a column
 * before the one of the moved item, whose rows stay as they are. A column
 * newly shown takes the slot of a column gone from the same place, so walking
 * through a column's items keeps the slot beside it and only its rows change;
 * anywhere else it gets a new slot.
 */
export function slotKeys(ids: readonly string[], previous: SlotKeys): SlotKeys {
  const shown = new Set(ids);
  // The map holds the columns in the order they were shown.
  const before = [...previous.keys.keys()];
  const keys = new Map<string, number>();
  let next = previous.next;
  ids.forEach((id, index) => {
    const kept = previous.keys.get(id);
    if (kept !== undefined) {
      keys.set(id, kept);
      return;
    }
    const gone = before[index];
    const freed = gone !== undefined && !shown.has(gone) ? previous.keys.get(gone) : undefined;
    keys.set(id, freed ?? next++);
  });
  return { keys, next };
}
