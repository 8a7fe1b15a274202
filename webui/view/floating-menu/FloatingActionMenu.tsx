// A small toolbar near the bottom of the window, centred under the column of
// the selected or edited item: edit or stop editing it, create an item below
// it or a child of it, delete. Hovering the creation and delete buttons shows
// the same previews in the columns as the context menu.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import type { RootStore } from '../../document/root-store';
import { useStore } from '../../document/store-context';
import { Triggers } from '../../document/triggers';
import type { ContextHoverType } from '../../document/ui-store';
import { runCommand } from '../bindings/command-catalog';
import { ToolbarButton } from '../widgets';

export interface MenuPlacement {
  selectedColumnIndex: number | null;
  columnOffset: number;
  maxDisplayedColumns: number;
  actualColumnWidth: number;
  windowWidth: number;
}

/** The x coordinate the menu is centred on. */
export function floatingMenuCenter({
  selectedColumnIndex,
  columnOffset,
  maxDisplayedColumns,
  actualColumnWidth,
  windowWidth,
}: MenuPlacement): number {
  if (selectedColumnIndex === null) return windowWidth / 2;
  const visible = selectedColumnIndex - columnOffset;
  const place = visible >= 0 && visible < maxDisplayedColumns ? visible : maxDisplayedColumns - 1;
  return place * actualColumnWidth + actualColumnWidth / 2;
}

function hover(store: RootStore, type: ContextHoverType | null, targetId: string | null = null): void {
  runInAction(() => store.ui.updateContextHover(type, targetId));
}

/** The item that the creation buttons act on. */
function targetItem(store: RootStore): string | null {
  return runInAction(() => {
    const ui = store.ui;
    if (ui.context === 'edition') return ui.editingItemId;
    if (ui.context === 'selection') return ui.selection.length > 0 ? ui.selection[0] : null;
    return null;
  });
}

/** Deletes the selected items; while editing, ends the edit first and then deletes the edited item. */
export function deleteFromMenu(store: RootStore): void {
  const { context, editingId } = runInAction(() => ({ context: store.ui.context, editingId: store.ui.editingItemId }));
  if (context === 'edition') {
    runCommand(store, 'ExitEditCommand', Triggers.ExitEditWithMouse);
    setTimeout(() => {
      // Ending the edit removes an item that was left blank: then nothing more goes.
      if (editingId && runInAction(() => store.pool.getItemById(editingId))) {
        runCommand(store, 'DeleteCommand', Triggers.DeleteWithKeyboard);
      }
    }, 0);
    return;
  }
  runCommand(store, 'DeleteCommand', Triggers.DeleteWithKeyboard);
}

export const FloatingActionMenu = observer(function FloatingActionMenu() {
  const store = useStore();
  const ui = store.ui;
  const context = ui.context;
  if (context !== 'selection' && context !== 'edition') return null;

  const center = floatingMenuCenter({
    selectedColumnIndex: ui.selectedColumnIndex,
    columnOffset: ui.columnOffset,
    maxDisplayedColumns: ui.maxDisplayedColumns,
    actualColumnWidth: ui.actualColumnWidth,
    windowWidth: typeof window !== 'undefined' ? window.innerWidth : 0,
  });

  const editing = context === 'edition';

  const edit = () => {
    const first = runInAction(() => (ui.selection.length > 0 ? ui.selection[0] : null));
    if (!first) return;
    runCommand(store, 'EnterEditCommand', Triggers.EnterEditWithMouse, { trigger: 'ENTER_SELECTED_ITEM', itemId: first });
  };
  const exitEdit = () => runCommand(store, 'ExitEditCommand', Triggers.ExitEditWithMouse);

  const createBelow = () => {
    hover(store, null);
    const target = targetItem(store);
    if (target) runCommand(store, 'CreateItemCommand', Triggers.CreateItemWithMenu, { afterItemId: target });
  };
  const createChild = () => {
    hover(store, null);
    const target = targetItem(store);
    if (target) runCommand(store, 'CreateChildCommand', Triggers.CreateChildWithKeyboard, { parentId: target });
  };
  const previewBelow = () => {
    const target = targetItem(store);
    if (target) hover(store, 'context-indicator-after', target);
  };
  const previewChild = () => {
    const target = targetItem(store);
    if (!target) return;
    runInAction(() => {
      const last = store.columns.getColumnById(target)?.getLastItem();
      if (last) ui.updateContextHover('context-indicator-after', last.item.id);
      else ui.updateContextHover('context-column-indicator', target);
    });
  };
  const clearPreview = () => hover(store, null);

  return (
    <div className="floating-action-menu" data-floating-menu="true" style={{ left: center }}>
      {editing ? (
        <ToolbarButton icon="check" label="Exit Edit Mode" className="floating-action-menu__first" onClick={exitEdit} />
      ) : (
        <ToolbarButton icon="pen-to-square" label="Edit" className="floating-action-menu__first" onClick={edit} />
      )}
      <span className="floating-action-menu__divider" />
      <ToolbarButton
        icon="diagram-next"
        label="Create Below"
        onClick={createBelow}
        onMouseEnter={previewBelow}
        onMouseLeave={clearPreview}
      />
      <ToolbarButton
        icon="diagram-subtask"
        label="Create Child"
        onClick={createChild}
        onMouseEnter={previewChild}
        onMouseLeave={clearPreview}
      />
      <span className="floating-action-menu__divider" />
      <ToolbarButton
        icon="trash"
        label="Delete"
        className="floating-action-menu__last"
        onClick={() => {
          clearPreview();
          deleteFromMenu(store);
        }}
        onMouseEnter={() => hover(store, 'context-delete', null)}
        onMouseLeave={clearPreview}
      />
    </div>
  );
});
