// A small toolbar near the bottom of the window, centred under the column of
// the selected or edited item: edit or stop editing it, create an item below
// it or a child of it, delete. Its buttons are the command entries' floating
// rows, those of the present context; hovering one that has a preview shows
// the same previews in the columns as the context menu.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { memo, type ReactNode } from 'react';
import { applies, commandRegistry } from '../../document/command-registry';
import type { RootStore } from '../../document/root-store';
import { useStore } from '../../document/store-context';
import type { ContextHoverType } from '../../document/ui-store';
import { showPreview } from '../menus/ContextMenu';
import { ToolbarButton, ToolbarTooltip } from '../widgets';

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

  return (
    // Placed by a transform from the window's left edge: a move to another
    // column glides on the compositor, where a change of `left` would lay out
    // and repaint the menu and its shadow in each frame of the glide.
    <div className="floating-action-menu" data-floating-menu="true" style={{ transform: `translateX(${center}px) translateX(-50%)` }}>
      <MenuButtons store={store} context={context} />
      <ToolbarTooltip />
    </div>
  );
});

/**
 * The buttons of a context. They find the item they act on when pressed, so
 * a move of the selection to another column, which moves the menu, leaves
 * them (and their tooltips) as they are.
 */
const MenuButtons = memo(function MenuButtons({ store, context }: { store: RootStore; context: 'selection' | 'edition' }) {
  const rows = commandRegistry().floatingMenu().filter(({ placement }) => applies(placement.when, context));
  const clearPreview = () => hover(store, null);
  const buttons: ReactNode[] = [];
  rows.forEach(({ placement }, index) => {
    if (index > 0 && placement.group !== rows[index - 1].placement.group) {
      buttons.push(<span key={`divider-${index}`} className="floating-action-menu__divider" />);
    }
    const edge = index === 0 ? 'floating-action-menu__first' : index === rows.length - 1 ? 'floating-action-menu__last' : undefined;
    const preview = placement.preview;
    buttons.push(
      <ToolbarButton
        key={placement.label}
        icon={placement.icon}
        label={placement.label}
        className={edge}
        onClick={() => {
          if (preview) clearPreview();
          placement.perform(store, targetItem(store));
        }}
        onMouseEnter={preview ? () => showPreview(store, preview, targetItem(store), null) : undefined}
        onMouseLeave={preview ? clearPreview : undefined}
      />,
    );
  });
  return <>{buttons}</>;
});
