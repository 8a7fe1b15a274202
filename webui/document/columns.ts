// The column model: turns the pool and the interface state into what the
// column view draws. The root column lists the top-level items; each opened
// item adds the column of its children. Every item of a column carries the
// visual state its row shows.
//
// Columns and their items are kept in caches by id, so the same column and
// the same item keep the same object while they stay visible and a row is
// drawn again only when something it read changed; what is no longer shown
// leaves the caches.

import { _isComputingDerivation, compareShallow, computed, makeObservable, untracked, type IComputedValue } from 'mobx';
import type { Item } from './item';
import { indexInSortedList } from './positions';
import type { RootStore } from './root-store';

export const ROOT_COLUMN_ID = 'root';

export type ColumnItemState =
  | 'none'
  | 'selected'
  | 'path'
  | 'editing'
  | 'can-editing'
  | 'can-editing-and-path'
  | 'dragging'
  | 'picking'
  | 'dragover-before'
  | 'dragover-after'
  | 'dragover-in'
  | 'context-selection'
  | 'context-delete'
  | 'context-indicator-after';

export class ColumnItem {
  /** The item shown; a plain reference. */
  readonly item: Item;
  readonly column: Column;
  // The row's state as a computed value, made when a view first reads it: a
  // long column has an entry for every row, and only the rows drawn read it.
  private stateValue: IComputedValue<ColumnItemState> | null = null;

  constructor(item: Item, column: Column) {
    this.item = item;
    this.column = column;
  }

  get hasChildren(): boolean {
    return this.item.hasChildren;
  }

  /**
   * The state the row shows. A view that reads it is drawn again only when
   * the answer changes; a read outside a view works it out again, as any
   * computed value nothing observes.
   */
  get state(): ColumnItemState {
    if (!_isComputingDerivation()) return this.currentState();
    return (this.stateValue ??= computed(() => this.currentState(), { name: 'ColumnItem.state' })).get();
  }

  // Every read below that concerns one item goes through the per-id views of
  // the interface store, so that a change of the selection, the path, the
  // edited or the hovered item re-evaluates only the rows whose answer changed.
  private currentState(): ColumnItemState {
    const ui = this.column.store.ui;
    const id = this.item.id;
    const selected = ui.selectedIds.has(id);
    const hoverType = ui.contextHoverType;
    const hoverTarget = hoverType !== null && ui.contextHoverTargetId.is(id);
    const context = ui.rowContext;

    if (context === 'dialog-contextmenu') {
      if (hoverType === 'context-indicator-after' && hoverTarget) return 'context-indicator-after';
      if (hoverType === 'context-selection-mouseposition' && hoverTarget) return 'context-selection';
      if (hoverType === 'context-delete' && selected) return 'context-delete';
      if (hoverType === 'context-indicator-after' && selected) return 'none';
      if (selected) return 'context-selection';
      return 'none';
    }

    if (context === 'drag') {
      if (!selected && ui.hoveredId.is(id) && ui.isValidDrop()) {
        if (ui.hoveredKind === 'before') return 'dragover-before';
        if (ui.hoveredKind === 'after') return 'dragover-after';
        return 'dragover-in';
      }
      return selected ? 'picking' : 'dragging';
    }

    if (hoverType === 'context-indicator-after' && hoverTarget) return 'context-indicator-after';
    if (ui.isEditingSomething) {
      if (ui.editedId.is(id)) return 'editing';
      return ui.pathIds.has(id) ? 'can-editing-and-path' : 'can-editing';
    }
    if (hoverType === 'context-delete' && selected) return 'context-delete';
    if (hoverType === 'context-indicator-after' && selected) return 'none';
    if (selected) return 'selected';
    if (ui.pathIds.has(id)) return 'path';
    return 'none';
  }

  /** The entry just above this one in its column, if any. */
  getPreviousItem(): ColumnItem | undefined {
    const items = this.column.columnItems;
    const at = this.column.indexOf(this.item.id);
    return at > 0 && items[at] === this ? items[at - 1] : undefined;
  }

  /** The entry just below this one in its column, if any. */
  getNextItem(): ColumnItem | undefined {
    const items = this.column.columnItems;
    const at = this.column.indexOf(this.item.id);
    return at >= 0 && items[at] === this && at < items.length - 1 ? items[at + 1] : undefined;
  }
}

export class Column {
  readonly store: RootStore;
  /** The parent whose children this column shows: an item id, or "root". */
  readonly columnId: string;
  readonly columnItemsCache = new Map<string, ColumnItem>();
  // The children list the entries were last made from, and those entries:
  // a change of a few children keeps the entries before and after it.
  private lastChildren: readonly Item[] = [];
  private lastEntries: ColumnItem[] = [];

  constructor(store: RootStore, columnId: string) {
    this.store = store;
    this.columnId = columnId;
    makeObservable(this, { parentItem: computed, columnItems: computed, disabled: computed });
  }

  get parentItem(): Item | undefined {
    return this.store.pool.getItemById(this.columnId);
  }

  /**
   * The entries of the children, in document order. After a change the
   * entries of the unchanged runs at both ends are taken over as they were:
   * only the rows between them are looked up, and only the entries of
   * children that left are forgotten.
   */
  get columnItems(): ColumnItem[] {
    const children = this.store.pool.childrenOf(this.columnId);
    const before = this.lastChildren;
    const entries = this.lastEntries;
    let head = 0;
    const shortest = Math.min(before.length, children.length);
    while (head < shortest && before[head] === children[head]) head++;
    let tail = 0;
    while (tail < shortest - head && before[before.length - 1 - tail] === children[children.length - 1 - tail]) tail++;
    const end = children.length - tail;
    const middle = new Array<ColumnItem>(end - head);
    for (let i = head; i < end; i++) middle[i - head] = this.getOrCreateColumnItem(children[i]);
    const next = head === 0 && tail === 0 ? middle : entries.slice(0, head).concat(middle, entries.slice(entries.length - tail));
    // The children that left (they stood between the kept runs) leave the cache.
    if (before.length - tail > head) {
      const stay = new Set(children.slice(head, end));
      for (let i = head; i < before.length - tail; i++) {
        const gone = before[i];
        if (!stay.has(gone) && this.columnItemsCache.get(gone.id)?.item === gone) this.columnItemsCache.delete(gone.id);
      }
    }
    this.lastChildren = children;
    this.lastEntries = next;
    return next;
  }

  /**
   * The item's place in the column, or -1 when the column does not list it:
   * looked for where its key sorts, so that it costs the same in a long column.
   */
  indexOf(itemId: string): number {
    // Read for what it observes: the entries stand in the order of the
    // children they were made from.
    void this.columnItems;
    return untracked(() => {
      const item = this.store.pool.getItemById(itemId);
      if (!item || item.parent_id !== this.columnId) return -1;
      return indexInSortedList(this.lastChildren, item);
    });
  }

  get disabled(): boolean {
    const ui = this.store.ui;
    if (ui.context === 'drag' && ui.selection.includes(this.columnId)) return true;
    return ui.selection.length > 1 && ui.selection[0] === this.columnId;
  }

  getOrCreateColumnItem(item: Item): ColumnItem {
    let entry = this.columnItemsCache.get(item.id);
    // An item object replaced under the same id (a document loaded again) gets a new entry.
    if (!entry || entry.item !== item) {
      entry = new ColumnItem(item, this);
      this.columnItemsCache.set(item.id, entry);
    }
    return entry;
  }

  getFirstItem(): ColumnItem | undefined {
    const items = this.columnItems;
    return items[0];
  }

  getLastItem(): ColumnItem | undefined {
    const items = this.columnItems;
    return items[items.length - 1];
  }

  // The entries of the listed ids that this column shows, in column order.
  private listedEntries(ids: readonly string[]): ColumnItem[] {
    const entries = this.columnItems;
    const places: number[] = [];
    for (const id of new Set(ids)) {
      const at = this.indexOf(id);
      if (at >= 0) places.push(at);
    }
    places.sort((a, b) => a - b);
    return places.map((at) => entries[at]);
  }

  /** Of the listed ids shown in this column, the entry whose item sorts first. */
  getFirstItemFromList(ids: readonly string[]): ColumnItem | undefined {
    return this.listedEntries(ids)[0];
  }

  /** Of the listed ids shown in this column, the entry whose item sorts last. */
  getLastItemFromList(ids: readonly string[]): ColumnItem | undefined {
    const listed = this.listedEntries(ids);
    return listed[listed.length - 1];
  }

  /** The entry just above the topmost listed item. */
  getPreviousItemFromList(ids: readonly string[]): ColumnItem | undefined {
    return this.getFirstItemFromList(ids)?.getPreviousItem();
  }

  /** The entry just below the lowest listed item. */
  getNextItemFromList(ids: readonly string[]): ColumnItem | undefined {
    return this.getLastItemFromList(ids)?.getNextItem();
  }
}

export class Columns {
  readonly store: RootStore;
  readonly rootColumn: Column;
  readonly columnsCache = new Map<string, Column>();

  constructor(store: RootStore) {
    this.store = store;
    this.rootColumn = new Column(store, ROOT_COLUMN_ID);
    this.columnsCache.set(ROOT_COLUMN_ID, this.rootColumn);
    // The same columns in the same order keep the list: a key that sets the
    // selection or the path anew (entering the edit) leaves the strip alone.
    makeObservable(this, { allColumns: computed({ equals: compareShallow }) });
  }

  /** The root column, one column per opened item, and the column of the first selected item when the path lacks it. */
  get allColumns(): Column[] {
    const ui = this.store.ui;
    const list: Column[] = [this.rootColumn];
    const ids = new Set<string>([ROOT_COLUMN_ID]);
    for (const id of ui.path) {
      if (ids.has(id)) continue;
      ids.add(id);
      list.push(this.getOrCreateColumn(id));
    }
    if (ui.selection.length > 0) {
      const first = ui.selection[0];
      if (!ids.has(first)) {
        ids.add(first);
        list.push(this.getOrCreateColumn(first));
      }
    }
    // A column that is no longer shown is forgotten with its rows: walking
    // through a long column selects one item after another, and each would
    // otherwise keep the column of its children for as long as the document
    // stays open.
    for (const id of this.columnsCache.keys()) if (!ids.has(id)) this.columnsCache.delete(id);
    return list;
  }

  getOrCreateColumn(id: string): Column {
    let column = this.columnsCache.get(id);
    if (!column) {
      column = new Column(this.store, id);
      this.columnsCache.set(id, column);
    }
    return column;
  }

  /** Forgets every column but the root column. */
  clearCache(): void {
    this.columnsCache.clear();
    this.columnsCache.set(ROOT_COLUMN_ID, this.rootColumn);
  }

  getColumnById(id: string): Column | undefined {
    return this.allColumns.find((column) => column.columnId === id);
  }

  /** The ids of a visible column's items in column order, or undefined when no such column shows. */
  getColumnItemIds(columnId: string | null | undefined): string[] | undefined {
    if (columnId === null || columnId === undefined) return undefined;
    return this.getColumnById(columnId)?.columnItems.map((entry) => entry.item.id);
  }

  /** The visible column that shows the item, the one of its parent. */
  getColumnByChildId(itemId: string): Column | undefined {
    const item = this.store.pool.getItemById(itemId);
    if (!item) return undefined;
    return this.getColumnById(item.parent_id);
  }

  getColumnItemByItemId(itemId: string): ColumnItem | undefined {
    // An item is listed only by the column of its parent.
    const column = this.getColumnByChildId(itemId);
    if (!column) return undefined;
    const at = column.indexOf(itemId);
    return at >= 0 ? column.columnItems[at] : undefined;
  }
}
