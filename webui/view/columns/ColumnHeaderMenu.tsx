// The menu of a column header: print and stack the column, and clean up its
// finished items.

import { Menu } from '@base-ui/react/menu';
import { memo } from 'react';
import { useStore } from '../../document/store-context';
import { Triggers } from '../../document/triggers';
import { commandRegistry, execute } from '../../document/command-registry';
import { TrashFinishedItemsInColumnCommand } from '../../document/commands/deleting/delete-commands';
import { SortFinishedItemsInColumnCommand } from '../../document/commands/sorting/sort-commands';
import { DeferredMenu, MenuIconTrigger, MenuItem, MenuPopup, MenuSeparator, type MenuApproach } from '../widgets';

export interface ColumnHeaderMenuProps {
  /** The column the slot shows when an entry is chosen. */
  columnId: () => string;
}

/** After the menu closes, the element it left focused lets the focus go. */
const BLUR_DELAY_MS = 50;

function dropFocusSoon(): void {
  setTimeout(() => {
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && focused !== document.body) focused.blur();
  }, BLUR_DELAY_MS);
}

// Drawn once per slot: the entries ask for the column when they are chosen, so
// neither a change of the column's look (the edit, the active column) nor the
// slot showing another column (a key that moves the selection) draws the menu
// again. The menu itself is made when the pointer first comes onto its button,
// or when the button is pressed.
export const ColumnHeaderMenu = memo(function ColumnHeaderMenu({ columnId }: ColumnHeaderMenuProps) {
  return <DeferredMenu iconName="ellipsis" menu={(approach) => <HeaderMenu columnId={columnId} approach={approach} />} />;
});

function HeaderMenu({ columnId, approach }: ColumnHeaderMenuProps & { approach: MenuApproach }) {
  const store = useStore();
  // Entries that open a dialog let the menu close first.
  const openLater = (run: () => void) => setTimeout(run, 0);
  return (
    <Menu.Root
      defaultOpen={approach.open}
      onOpenChange={(open) => {
        if (!open) dropFocusSoon();
      }}
    >
      <MenuIconTrigger iconName="ellipsis" focused={approach.focused} />
      <MenuPopup positionerClassName="column-header-menu__positioner">
        <MenuItem
          text="Print"
          iconName="print"
          trigger={commandRegistry().trigger('OpenPrintDialogWithKeyboard')}
          onClick={() => {
            const parentId = columnId();
            openLater(() => execute(store, commandRegistry().command('open-print-dialog', Triggers.OpenPrintDialogWithMouse, { parentId })));
          }}
        />
        <MenuItem
          text="Launch Stack"
          iconName="layer-group"
          trigger={commandRegistry().trigger('OpenStackDialogWithKeyboard')}
          onClick={() => {
            const parentId = columnId();
            openLater(() => execute(store, commandRegistry().command('open-stack-dialog', Triggers.OpenStackDialogWithMouse, { parentId })));
          }}
        />
        <MenuSeparator className="column-header-menu__separator" />
        <MenuItem
          text="Delete Finished Items"
          iconName="check-double"
          onClick={() => execute(store, new TrashFinishedItemsInColumnCommand(Triggers.TrashFinishedItems, { columnId: columnId() }))}
        />
        <MenuItem
          text="Sort Finished Items"
          iconName="sort"
          onClick={() => execute(store, new SortFinishedItemsInColumnCommand(Triggers.SortFinishedItems, { columnId: columnId() }))}
        />
      </MenuPopup>
    </Menu.Root>
  );
}
