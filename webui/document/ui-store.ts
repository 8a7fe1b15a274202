// Everything the interface remembers that is not part of the document: the
// selection and the opened path (from which the column model derives the
// columns), the horizontal layout of the columns, the pointer, hover and drag
// state written by the mouse handlers, the context menu and the open flags of
// the dialogs that the view itself shows. The features keep their dialogs'
// records themselves and register each modal context here. From all of these
// it computes the interface context, the one word against which every trigger
// and command decides whether it applies.

import { action, computed, makeObservable, observable, observableRef, type IObservableArray } from 'mobx';
import type { AppContext, ModalContext, UIContext } from './contexts';
import { KeyedSet, KeyedValue } from './keyed-membership';
import type { RootStore } from './root-store';

export interface ContainerSize {
  width: number;
  height: number;
}

export interface MousePosition {
  clientX: number;
  clientY: number;
  pageX: number;
  pageY: number;
}

export type DropKind = 'before' | 'after' | 'in';

export interface DragRecord {
  status: 'start' | 'drag';
  isCopy: boolean;
  itemId: string;
  mouseDownX: number;
  mouseDownY: number;
  cloneOffsetX: number;
  cloneOffsetY: number;
  cloneWidth: number;
  cloneHeight: number;
  /** The selection at the press, taken before the press changed it. */
  selection: string[];
}

export type ContextHoverType =
  | 'context-selection'
  | 'context-selection-mouseposition'
  | 'context-delete'
  | 'context-indicator-after'
  | 'context-column'
  | 'context-column-indicator';

export interface ContextMenuState {
  isOpen: boolean;
  columnId: string | null;
  itemId: string | null;
  x: number;
  y: number;
}

export interface OpenFlag {
  isOpen: boolean;
}

export type SettingsTab = 'general' | 'interface' | 'printing';

export interface SettingsDialogState {
  isOpen: boolean;
  activeTab: SettingsTab;
}

export const MIN_COLUMN_WIDTH = 350;
/** A width change larger than this many pixels counts as a resize. */
const RESIZE_THRESHOLD_PX = 5;
const RESIZE_SETTLE_MS = 100;
const TRANSITION_SETTLE_MS = 1000;

/** Whether a modal context applies now; read inside the interface context's computation. */
export type ModalTest = () => boolean;

/**
 * A modal context that a part of the interface adds: while its test holds,
 * and no context of a lower rank applies, the interface is in it. A dialog
 * also says how it opens, so that a command below the feature can open it.
 */
export interface ModalRegistration {
  readonly context: ModalContext;
  /** The lower rank outranks; no two contexts share one. */
  readonly rank: number;
  readonly isOpen: ModalTest;
  readonly open?: (record: Readonly<Record<string, unknown>>) => void;
}

/** The ranks of the modal contexts of the dialogs that the view shows itself. */
export const CORE_MODAL_RANKS = { contextMenu: 20, confirm: 30, settings: 40, commandMenu: 70 } as const;

const closedContextMenu = (): ContextMenuState => ({ isOpen: false, columnId: null, itemId: null, x: 0, y: 0 });

export class UIStore {
  readonly store: RootStore;

  containerSize: ContainerSize = { width: 0, height: 0 };
  readonly selection: IObservableArray<string> = observable.array<string>([]);
  readonly path: IObservableArray<string> = observable.array<string>([]);
  readonly restoreItems: IObservableArray<string> = observable.array<string>([]);
  columnOffset = 0;
  readonly minColumnWidth = MIN_COLUMN_WIDTH;
  isResizing = false;
  disableTransitions = false;
  resizeTimeout: ReturnType<typeof setTimeout> | null = null;
  transitionTimeout: ReturnType<typeof setTimeout> | null = null;

  hoveredItemId: string | null = null;
  hoveredKind: DropKind | null = null;
  hoveredColumnId: string | null = null;
  editingItemId: string | null = null;
  mousePosition: MousePosition = { clientX: 0, clientY: 0, pageX: 0, pageY: 0 };
  dragging: DragRecord | null = null;
  /** The item that a running drag carries (its status is "drag"), else null. */
  draggedItemId: string | null = null;
  /** While a drag runs, the parents of the first selected item, from its own up to the root. */
  readonly draggingParents: IObservableArray<string> = observable.array<string>([]);
  contextHoverType: ContextHoverType | null = null;
  contextHoverTargetItemId: string | null = null;

  contextMenu: ContextMenuState = closedContextMenu();
  confirmDialog: OpenFlag = { isOpen: false };
  settingsDialog: SettingsDialogState = { isOpen: false, activeTab: 'general' };
  commandMenu: OpenFlag = { isOpen: false };

  // Per-id views of the fields above, for the rows: each row depends on its
  // own id only, so a change re-evaluates the rows it concerns.
  readonly selectedIds: KeyedSet;
  readonly pathIds: KeyedSet;
  readonly editedId: KeyedValue;
  readonly hoveredId: KeyedValue;
  readonly contextHoverTargetId: KeyedValue;
  readonly draggedId: KeyedValue;
  readonly draggingParentIds: KeyedSet;

  /** The modal contexts that the parts have registered, by rank. */
  private readonly modals = observable.array<ModalRegistration>([], { deep: false });

  constructor(store: RootStore) {
    this.store = store;
    makeObservable(this, {
      containerSize: observable,
      columnOffset: observable,
      isResizing: observable,
      disableTransitions: observable,
      resizeTimeout: observableRef,
      transitionTimeout: observableRef,
      hoveredItemId: observable,
      hoveredKind: observable,
      hoveredColumnId: observable,
      editingItemId: observable,
      mousePosition: observable,
      dragging: observable,
      draggedItemId: observable,
      contextHoverType: observable,
      contextHoverTargetItemId: observable,
      contextMenu: observable,
      confirmDialog: observable,
      settingsDialog: observable,
      commandMenu: observable,

      appContext: computed({ keepAlive: true }),
      modalContext: computed({ keepAlive: true }),
      context: computed({ keepAlive: true }),
      rowContext: computed,
      maxDisplayedColumns: computed,
      actualColumnWidth: computed,
      totalColumns: computed,
      selectedColumnIndex: computed,
      isEditingSomething: computed,
      shouldShowHelpMenu: computed,

      setContainerSize: action,
      adjustColumnOffset: action,
      adjustColumnOffsetOnResize: action,
      markResizeComplete: action,
      markTransitionComplete: action,
      selectedItem: action,
      openFolder: action,
      addItemToSelection: action,
      addItemsToSelection: action,
      setEditingItemId: action,
      setMousePosition: action,
      setHoveredColumnId: action,
      setHoveredItemId: action,
      setDragging: action,
      updateContextMenu: action,
      updateContextHover: action,
      closeContextMenu: action,
      setConfirmDialog: action,
      setSettingsDialog: action,
      setSettingsActiveTab: action,
      setCommandMenu: action,
      registerModal: action,
      openModal: action,
    });
    this.selectedIds = new KeyedSet(this.selection);
    this.pathIds = new KeyedSet(this.path);
    this.editedId = new KeyedValue(this, 'editingItemId');
    this.hoveredId = new KeyedValue(this, 'hoveredItemId');
    this.contextHoverTargetId = new KeyedValue(this, 'contextHoverTargetItemId');
    this.draggedId = new KeyedValue(this, 'draggedItemId');
    this.draggingParentIds = new KeyedSet(this.draggingParents);
    const ranks = CORE_MODAL_RANKS;
    this.registerModal({ context: 'dialog-contextmenu', rank: ranks.contextMenu, isOpen: () => this.contextMenu.isOpen });
    this.registerModal({ context: 'dialog-confirm', rank: ranks.confirm, isOpen: () => this.confirmDialog.isOpen || this.store.file.asksUser });
    this.registerModal({ context: 'dialog-settings', rank: ranks.settings, isOpen: () => this.settingsDialog.isOpen });
    this.registerModal({ context: 'dialog-commandmenu', rank: ranks.commandMenu, isOpen: () => this.commandMenu.isOpen });
  }

  /**
   * Adds a modal context. A feature registers its own when the composition
   * root creates its part, before anything reads the context; one registered
   * later takes effect as well.
   */
  registerModal(registration: ModalRegistration): void {
    const { context, rank } = registration;
    if (this.modals.some((modal) => modal.context === context)) throw new Error(`The modal context ${context} is registered twice`);
    const same = this.modals.find((modal) => modal.rank === rank);
    if (same) throw new Error(`The modal contexts ${same.context} and ${context} share the rank ${rank}`);
    const at = this.modals.findIndex((modal) => modal.rank > rank);
    this.modals.splice(at < 0 ? this.modals.length : at, 0, registration);
  }

  /** Opens the dialog of a modal context that some feature registered; the record says how. */
  openModal(context: ModalContext, record: Readonly<Record<string, unknown>> = {}): void {
    const modal = this.modals.find((candidate) => candidate.context === context);
    if (!modal?.open) throw new Error(`No dialog is registered for the modal context ${context}`);
    modal.open(record);
  }

  /** Whether the test of a registered modal context holds, whichever context outranks it. */
  isModalOpen(context: ModalContext): boolean {
    return this.modals.find((modal) => modal.context === context)?.isOpen() ?? false;
  }

  /** Some item is in text edit; unlike `editingItemId` it does not change when the edit moves on. */
  get isEditingSomething(): boolean {
    return this.editingItemId !== null && this.editingItemId !== '';
  }

  // ---------------------------------------------------------------- contexts

  /** The application's context before the edit and the selection: no file, a drag, or neither. */
  private get windowContext(): 'nofile' | 'drag' | null {
    if (this.store.file.currentFile === null) return 'nofile';
    return this.dragging !== null && this.dragging.status === 'drag' ? 'drag' : null;
  }

  get appContext(): AppContext {
    const early = this.windowContext;
    if (early !== null) return early;
    if (this.editingItemId) return 'edition';
    if (this.selection.length > 0) return 'selection';
    return 'none';
  }

  get modalContext(): ModalContext | null {
    for (const modal of this.modals) {
      if (modal.isOpen()) return modal.context;
    }
    return null;
  }

  get context(): UIContext {
    return this.modalContext ?? this.appContext;
  }

  /**
   * The context as far as the states of the rows depend on it: the context
   * menu, a drag, or neither. Unlike `context` it does not follow the
   * selection, so that a key that moves the selection leaves every row but
   * the ones it concerns alone.
   */
  get rowContext(): 'dialog-contextmenu' | 'drag' | null {
    const modal = this.modalContext;
    if (modal !== null) return modal === 'dialog-contextmenu' ? modal : null;
    return this.windowContext === 'drag' ? 'drag' : null;
  }

  // ---------------------------------------------------------------- column layout

  /**
   * Whole columns that fit the container, and never fewer than one: a window
   * narrower than one column still shows the column that holds the selection.
   */
  get maxDisplayedColumns(): number {
    return Math.max(1, Math.floor(this.containerSize.width / this.minColumnWidth));
  }

  /** The visible columns share the whole width; before the first size report, the minimum. */
  get actualColumnWidth(): number {
    const width = this.containerSize.width;
    if (width <= 0) return this.minColumnWidth;
    return width / this.maxDisplayedColumns;
  }

  get totalColumns(): number {
    return this.store.columns.allColumns.length;
  }

  get selectedColumnIndex(): number | null {
    if (this.selection.length === 0) return null;
    const first = this.store.pool.getItemById(this.selection[0]);
    if (!first) return null;
    // An item is listed by the column of its parent, and only there.
    const columns = this.store.columns.allColumns;
    for (let index = 0; index < columns.length; index++) {
      if (columns[index].columnId === first.parent_id) return columns[index].indexOf(first.id) >= 0 ? index : null;
    }
    return null;
  }

  get shouldShowHelpMenu(): boolean {
    return this.maxDisplayedColumns > 1;
  }

  setContainerSize(width: number, height: number): void {
    const previousMax = this.maxDisplayedColumns;
    const { width: oldWidth, height: oldHeight } = this.containerSize;
    if (width === oldWidth && height === oldHeight) return;
    this.containerSize = { width, height };
    if (Math.abs(width - oldWidth) > RESIZE_THRESHOLD_PX) {
      this.isResizing = true;
      this.disableTransitions = true;
      this.clearResizeTimers();
      this.resizeTimeout = setTimeout(() => this.markResizeComplete(), RESIZE_SETTLE_MS);
    }
    if (this.maxDisplayedColumns !== previousMax) this.adjustColumnOffsetOnResize();
  }

  private clearResizeTimers(): void {
    if (this.resizeTimeout !== null) clearTimeout(this.resizeTimeout);
    if (this.transitionTimeout !== null) clearTimeout(this.transitionTimeout);
    this.resizeTimeout = null;
    this.transitionTimeout = null;
  }

  markResizeComplete(): void {
    this.isResizing = false;
    this.resizeTimeout = null;
    this.transitionTimeout = setTimeout(() => this.markTransitionComplete(), TRANSITION_SETTLE_MS);
  }

  markTransitionComplete(): void {
    this.disableTransitions = false;
    this.transitionTimeout = null;
  }

  /** Puts the offset where the last columns show. */
  adjustColumnOffset(): void {
    const total = this.totalColumns;
    const max = this.maxDisplayedColumns;
    if (total <= max) this.columnOffset = 0;
    // With one column in view, show the one that holds the selected item
    // rather than the selected item's own (children) column.
    else if (max === 1 && this.selection.length > 0) this.columnOffset = Math.max(0, total - 2);
    else this.columnOffset = total - max;
  }

  adjustColumnOffsetOnResize(): void {
    this.adjustColumnOffset();
  }

  // ---------------------------------------------------------------- selection and path

  /**
   * Replaces the selection and opens the path of its first item. A list must
   * hold items of the pool that share one parent; otherwise nothing changes
   * and the error names the offending id.
   */
  selectedItem(argument: string | string[]): void {
    if (Array.isArray(argument)) {
      const ids = argument.slice();
      if (ids.length > 0) {
        const pool = this.store.pool;
        const first = pool.getItemById(ids[0]);
        if (!first) throw new Error(`Item with id "${ids[0]}" not found`);
        const parentId = first.parent_id;
        for (const id of ids.slice(1)) {
          const item = pool.getItemById(id);
          if (!item) throw new Error(`Item with id "${id}" not found`);
          if (item.parent_id !== parentId) {
            throw new Error(
              `All items must have the same parent_id. Expected "${parentId}" but got "${item.parent_id}" for item "${id}"`,
            );
          }
        }
        this.openFolder(ids[0]);
      }
      this.selection.replace(ids);
    } else {
      this.selection.replace([argument]);
      this.openFolder(argument);
    }
    this.adjustColumnOffset();
  }

  /** Makes the path run from the item's top-level ancestor down to the item. */
  openFolder(id: string): void {
    const pool = this.store.pool;
    const ids: string[] = [];
    const seen = new Set<string>();
    let item = pool.getItemById(id);
    while (item && !seen.has(item.id)) {
      seen.add(item.id);
      ids.push(item.id);
      item = pool.getItemById(item.parent_id);
    }
    this.path.replace(ids.reverse());
    this.adjustColumnOffset();
  }

  /** Adds a sibling of the first selected item; anything else is ignored. */
  addItemToSelection(id: string): void {
    if (this.selection.length === 0 || this.selection.includes(id)) return;
    const first = this.store.pool.getItemById(this.selection[0]);
    if (!first) return;
    const column = this.store.columns.getColumnByChildId(first.id);
    if (!column) return;
    if (column.indexOf(id) >= 0) this.selection.push(id);
  }

  addItemsToSelection(ids: string[]): void {
    for (const id of ids) this.addItemToSelection(id);
  }

  setEditingItemId(id: string | null): void {
    this.editingItemId = id;
    if (id !== null) this.selectedItem(id);
  }

  // ---------------------------------------------------------------- pointer, hover and drag

  setMousePosition(position: MousePosition): void {
    this.mousePosition = { ...position };
  }

  setHoveredColumnId(id: string | null): void {
    this.hoveredColumnId = id;
  }

  setHoveredItemId(id: string | null, kind: DropKind | null): void {
    this.hoveredItemId = id;
    this.hoveredKind = kind;
  }

  setDragging(record: DragRecord | null): void {
    const current = this.dragging;
    if (current?.status === 'start' && record?.status === 'drag') {
      const parents: string[] = [];
      const pool = this.store.pool;
      const seen = new Set<string>();
      let item = this.selection.length > 0 ? pool.getItemById(this.selection[0]) : undefined;
      while (item && !seen.has(item.id)) {
        seen.add(item.id);
        parents.push(item.parent_id);
        item = pool.getItemById(item.parent_id);
      }
      this.draggingParents.replace(parents);
    } else if (current?.status === 'drag' && record === null) {
      this.draggingParents.clear();
    }
    this.dragging = record;
    this.draggedItemId = record?.status === 'drag' ? record.itemId : null;
  }

  /** True when a drop on the hovered item, as `hoveredKind` says, would be accepted. */
  isValidDrop(): boolean {
    const hovered = this.hoveredItemId;
    if (this.dragging === null || hovered === null || this.selection.includes(hovered)) return false;
    const pool = this.store.pool;
    let isAncestor = false;
    const seen = new Set<string>();
    let item = this.selection.length > 0 ? pool.getItemById(this.selection[0]) : undefined;
    while (item && !seen.has(item.id)) {
      seen.add(item.id);
      if (item.id === hovered) {
        isAncestor = true;
        break;
      }
      item = pool.getItemById(item.parent_id);
    }
    return !(this.hoveredKind === 'in' && isAncestor);
  }

  // ---------------------------------------------------------------- context menu

  updateContextMenu(record: ContextMenuState): void {
    this.contextMenu = { ...record };
  }

  updateContextHover(type: ContextHoverType | null, targetId: string | null = null): void {
    this.contextHoverType = type;
    this.contextHoverTargetItemId = targetId;
  }

  closeContextMenu(): void {
    this.contextMenu = closedContextMenu();
  }

  // ---------------------------------------------------------------- dialogs

  setConfirmDialog(record: OpenFlag): void {
    this.confirmDialog = { ...record };
  }

  /** Merges the given keys: opening with `isOpen` alone keeps the last tab. */
  setSettingsDialog(record: Partial<SettingsDialogState>): void {
    this.settingsDialog = { ...this.settingsDialog, ...record };
  }

  setSettingsActiveTab(tab: SettingsTab): void {
    this.settingsDialog.activeTab = tab;
  }

  setCommandMenu(record: Partial<OpenFlag>): void {
    this.commandMenu = { ...this.commandMenu, ...record };
  }
}
