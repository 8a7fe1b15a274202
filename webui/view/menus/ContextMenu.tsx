// The right-click menu of the columns: the actions on items over an item row,
// creating, printing and pasting over the empty part of a column. It shows
// what `ui.contextMenu` says; while the pointer rests on an entry the columns
// preview what the entry acts on. Entries that open an editor or a dialog
// close the menu first and run 0 ms later; the others run at once, while the
// menu is still open.

import { Menu } from '@base-ui/react/menu';
import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import type { ReactNode } from 'react';
import { commandRegistry, run, type MenuPreview, type MenuTarget } from '../../document/command-registry';
import type { RootStore } from '../../document/root-store';
import { useStore } from '../../document/store-context';
import type { Trigger } from '../../document/trigger';
import type { ContextHoverType } from '../../document/ui-store';
import { appWindow } from '../../host/commands';
import { getPlatformKeys, isMac } from '../hotkeys';
import { Icon, ShortcutKeys } from '../widgets';

export const CONTEXT_MENU_WIDTH = 250;

const POPUP_CLASSES =
  'context-menu origin-[var(--transform-origin)] text-app-text1 focus:outline-none pointer-events-auto';
const FRAME_CLASSES = 'bg-app-background1 border border-app-border rounded-lg focus:outline-none';
const ENTRY_CLASSES =
  'min-w-[220px] cursor-pointer flex items-center text-app-text1 h-8 text-md rounded m-1 px-1.5 py-1.5 focus:outline-none hover:bg-app-background-hover data-[highlighted]:bg-app-background-hover';

// ---------------------------------------------------------------- entries

export interface ContextMenuAction {
  kind: 'item';
  label: string;
  iconName: string;
  /** The trigger whose keys the entry shows (a mouse trigger shows none). */
  trigger: Trigger;
  onMouseEnter: () => void;
  onClick: () => void;
}

export interface ContextMenuSubmenu {
  kind: 'submenu';
  label: string;
  iconName: string;
  onMouseEnter: () => void;
  entries: ContextMenuEntry[];
}

export type ContextMenuEntry = ContextMenuAction | ContextMenuSubmenu | { kind: 'separator' };

const separator: ContextMenuEntry = { kind: 'separator' };

/** The preview and closing actions that every entry shares. */
function menuActions(store: RootStore) {
  const ui = store.ui;
  const preview = (type: ContextHoverType | null, target: string | null = null) =>
    runInAction(() => ui.updateContextHover(type, target));
  const clearPreview = () => preview(null, null);
  const close = () =>
    runInAction(() => {
      ui.updateContextHover(null, null);
      ui.closeContextMenu();
    });
  return { preview, clearPreview, close };
}

/** The last row of the column that lists the children of `columnId`, when that column is on screen. */
function lastRowOf(store: RootStore, columnId: string): string | undefined {
  return runInAction(() => store.columns.getColumnById(columnId)?.getLastItem()?.item.id);
}

/** Shows the preview of a menu row that acts on `itemId` (the pressed item) in the column `columnId`. */
export function showPreview(store: RootStore, preview: MenuPreview, itemId: string | null, columnId: string | null): void {
  const set = (type: ContextHoverType | null, target: string | null = null) =>
    runInAction(() => store.ui.updateContextHover(type, target));
  const endOf = (column: string) => {
    const last = lastRowOf(store, column);
    if (last !== undefined) set('context-indicator-after', last);
    else set('context-column-indicator', column);
  };
  switch (preview) {
    case 'selection':
      return set('context-selection');
    case 'delete':
      return set('context-delete');
    case 'column':
      return set('context-column');
    case 'item':
      return set('context-selection-mouseposition', itemId);
    case 'after-item':
      if (itemId !== null) set('context-indicator-after', itemId);
      return;
    case 'end-of-items-column':
      if (itemId !== null) endOf(itemId);
      return;
    case 'end-of-column':
      if (columnId !== null) endOf(columnId);
      return;
  }
}

/** The submenus of the item menu, by label. */
const SUBMENUS: Readonly<Record<string, { icon: string; preview?: MenuPreview }>> = {
  Create: { icon: 'plus' },
  Move: { icon: 'arrows-up-down-left-right', preview: 'selection' },
};

function entriesOf(store: RootStore, menu: 'context-item' | 'context-column', target: MenuTarget): ContextMenuEntry[] {
  const { clearPreview, close } = menuActions(store);
  const entries: ContextMenuEntry[] = [];
  let group: number | undefined;
  let submenu: ContextMenuSubmenu | undefined;
  for (const { entry, placement } of commandRegistry().contextMenu(menu)) {
    if (group !== undefined && placement.group !== group) entries.push(separator);
    if (placement.submenu === undefined || placement.group !== group) submenu = undefined;
    group = placement.group;
    const act = (last: string | undefined) => {
      if (placement.perform) placement.perform(store, target, last);
      else run(store, entry, placement.trigger, placement.params?.(target, last));
    };
    const row: ContextMenuAction = {
      kind: 'item',
      label: placement.label,
      iconName: placement.icon,
      trigger: placement.shows,
      onMouseEnter: () => showPreview(store, placement.preview, target.itemId, target.columnId),
      onClick: () => {
        clearPreview();
        const last = lastRowOf(store, target.columnId);
        if (!placement.closeFirst) {
          runInAction(() => act(last));
          return;
        }
        close();
        setTimeout(() => runInAction(() => act(last)), 0);
      },
    };
    if (placement.submenu === undefined) {
      entries.push(row);
      continue;
    }
    if (!submenu) {
      const shape = SUBMENUS[placement.submenu];
      const enter = shape?.preview;
      submenu = {
        kind: 'submenu',
        label: placement.submenu,
        iconName: shape?.icon ?? 'angle-right',
        onMouseEnter: enter ? () => showPreview(store, enter, target.itemId, target.columnId) : () => undefined,
        entries: [],
      };
      entries.push(submenu);
    }
    submenu.entries.push(row);
  }
  return entries;
}

/** The entries over an item row: `itemId` is the right-clicked item, `columnId` its column. */
export function itemEntries(store: RootStore, itemId: string, columnId: string): ContextMenuEntry[] {
  return entriesOf(store, 'context-item', { itemId, columnId });
}

/** The entries over the empty part of the column `columnId`. */
export function columnEntries(store: RootStore, columnId: string): ContextMenuEntry[] {
  return entriesOf(store, 'context-column', { itemId: null, columnId });
}

// ---------------------------------------------------------------- parts

export interface ContextMenuItemProps {
  label: string;
  iconName: string;
  trigger?: Trigger;
  onClick?: () => void;
  onMouseEnter?: () => void;
  onMouseLeave?: () => void;
  disabled?: boolean;
}

function keyboardKeys(trigger: Trigger | undefined): string | undefined {
  if (!trigger || typeof trigger.winKeys !== 'string' || typeof trigger.macKeys !== 'string') return undefined;
  return getPlatformKeys(trigger);
}

export function ContextMenuItem({ label, iconName, trigger, onClick, onMouseEnter, onMouseLeave, disabled }: ContextMenuItemProps) {
  const keys = keyboardKeys(trigger);
  return (
    <Menu.Item
      className={`${ENTRY_CLASSES} context-menu__entry`}
      disabled={disabled}
      onClick={() => onClick?.()}
      onMouseEnter={() => onMouseEnter?.()}
      onMouseLeave={() => onMouseLeave?.()}
    >
      <Icon name={iconName} fixedWidth className="w-icon w-icon--small context-menu__icon" />
      <span className="shrink-0 grow context-menu__label">{label} </span>
      {keys !== undefined && <ShortcutKeys shortcut={keys} isMac={isMac()} />}
    </Menu.Item>
  );
}

export function ContextMenuSeparator() {
  return <Menu.Separator className="h-[1px] bg-app-border my-1 context-menu__separator" />;
}

const sideDependentOffset = ({ side }: { side: string }) => (side === 'top' || side === 'bottom' ? 4 : -4);

export interface ContextSubmenuProps {
  label: string;
  iconName: string;
  onMouseEnter?: () => void;
  onMouseLeave?: () => void;
  children?: ReactNode;
}

export function ContextSubmenu({ label, iconName, onMouseEnter, onMouseLeave, children }: ContextSubmenuProps) {
  return (
    <Menu.SubmenuRoot>
      <Menu.SubmenuTrigger
        className={`${ENTRY_CLASSES} context-menu__entry`}
        onMouseEnter={() => onMouseEnter?.()}
        onMouseLeave={() => onMouseLeave?.()}
      >
        <Icon name={iconName} fixedWidth className="w-icon w-icon--small context-menu__icon" />
        <span className="shrink-0 grow context-menu__label">{label} </span>
        <Icon name="angle-right" className="w-icon w-icon--small ml-auto context-menu__chevron" />
      </Menu.SubmenuTrigger>
      <Menu.Portal>
        <Menu.Positioner sideOffset={sideDependentOffset} alignOffset={sideDependentOffset} className="outline-none context-menu__positioner">
          <Menu.Popup className={`${POPUP_CLASSES} ${FRAME_CLASSES} context-menu__popup`}>{children}</Menu.Popup>
        </Menu.Positioner>
      </Menu.Portal>
    </Menu.SubmenuRoot>
  );
}

export interface ContextMenuRootProps {
  anchorPoint: { x: number; y: number };
  state: 'open' | 'closed';
  onClose: () => void;
  onOpen: () => void;
  children?: ReactNode;
}

export function ContextMenuRoot({ anchorPoint, state, onClose, onOpen, children }: ContextMenuRootProps) {
  // A zero-size anchor half a menu width to the right of the pointer: the
  // popup, centred below it, has its left edge at the pointer.
  const anchor = {
    getBoundingClientRect: () => {
      const x = anchorPoint.x + CONTEXT_MENU_WIDTH / 2;
      const y = anchorPoint.y;
      return { x, y, left: x, right: x, top: y, bottom: y, width: 0, height: 0, toJSON: () => ({}) } as DOMRect;
    },
  };
  return (
    <Menu.Root
      open={state === 'open'}
      modal={false}
      onOpenChange={(open, details) => {
        if (open) return;
        if (details.reason === 'sibling-open') return;
        onClose();
      }}
      onOpenChangeComplete={(open) => {
        if (open) onOpen();
      }}
    >
      <Menu.Portal>
        <Menu.Positioner anchor={anchor} sideOffset={-7} className="outline-none context-menu__positioner">
          <Menu.Popup
            className={`${POPUP_CLASSES} ${FRAME_CLASSES} context-menu__popup`}
            style={{ width: CONTEXT_MENU_WIDTH }}
          >
            {children}
          </Menu.Popup>
        </Menu.Positioner>
      </Menu.Portal>
    </Menu.Root>
  );
}

function renderEntries(entries: ContextMenuEntry[], clearPreview: () => void): ReactNode[] {
  return entries.map((entry, index) => {
    if (entry.kind === 'separator') return <ContextMenuSeparator key={`separator-${index}`} />;
    if (entry.kind === 'submenu') {
      return (
        <ContextSubmenu
          key={entry.label}
          label={entry.label}
          iconName={entry.iconName}
          onMouseEnter={entry.onMouseEnter}
          onMouseLeave={clearPreview}
        >
          {renderEntries(entry.entries, clearPreview)}
        </ContextSubmenu>
      );
    }
    return (
      <ContextMenuItem
        key={entry.label}
        label={entry.label}
        iconName={entry.iconName}
        trigger={entry.trigger}
        onClick={entry.onClick}
        onMouseEnter={entry.onMouseEnter}
        onMouseLeave={clearPreview}
      />
    );
  });
}

function focusWindow(): void {
  appWindow.setFocus().catch((error: unknown) => console.error('The window could not take the focus:', error));
}

export const ContextMenu = observer(function ContextMenu() {
  const store = useStore();
  const menu = store.ui.contextMenu;
  if (!menu.isOpen) return null;
  const { clearPreview, close } = menuActions(store);
  const entries =
    menu.itemId !== null && menu.columnId !== null
      ? itemEntries(store, menu.itemId, menu.columnId)
      : menu.columnId !== null
        ? columnEntries(store, menu.columnId)
        : [];
  return (
    <ContextMenuRoot anchorPoint={{ x: menu.x, y: menu.y }} state="open" onClose={close} onOpen={focusWindow}>
      {renderEntries(entries, clearPreview)}
    </ContextMenuRoot>
  );
});
