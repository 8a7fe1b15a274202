// What the print and stack dialogs open on: the children of a named column;
// else the selection, when asked for or when several items are selected;
// else the whole column of the one selected item.

import type { RootStore } from './root-store';

/** What a dialog that opens on a scope shows: a column's items or the selection. */
export type DialogScope = 'column' | 'selection';

export interface ScopeParams extends Record<string, unknown> {
  /** A column id whose children the dialog takes. */
  parentId?: string;
  forceSelection?: boolean;
}

export interface OpeningScope {
  firstLevelItemIds: string[];
  scope: DialogScope;
  parentColumnId: string | null;
}

/** Reads the store; call it inside an action. */
export function openingScope(store: RootStore, params: ScopeParams | undefined): OpeningScope {
  const parentId = params?.parentId;
  if (typeof parentId === 'string') {
    const ids = store.pool.getItemsByParentId(parentId).map((item) => item.id);
    return { firstLevelItemIds: ids, scope: 'column', parentColumnId: parentId };
  }
  const ids = store.ui.selection.slice();
  const parentColumnId = ids.length > 0 ? (store.columns.getColumnByChildId(ids[0])?.columnId ?? null) : null;
  if (params?.forceSelection === true || ids.length > 1) return { firstLevelItemIds: ids, scope: 'selection', parentColumnId };
  return { firstLevelItemIds: store.columns.getColumnItemIds(parentColumnId) ?? ids, scope: 'column', parentColumnId };
}
