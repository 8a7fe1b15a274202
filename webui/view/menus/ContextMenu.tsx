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
import type { Command } from '../../document/command';
import type { RootStore } from '../../document/root-store';
import { useStore } from '../../document/store-context';
import type { Trigger } from '../../document/trigger';
import { Triggers } from '../../document/triggers';
import type { ContextHoverType } from '../../document/ui-store';
import { appWindow } from '../../host/commands';
import { getPlatformKeys, isMac } from '../hotkeys';
import { Icon, ShortcutKeys } from '../widgets';
import {
  CopyCommand,
  CreateChildCommand,
  CreateItemCommand,
  CutCommand,
  DeleteCommand,
  DuplicateSelectionCommand,
  EnterEditCommand,
  MoveSelectionDownCommand,
  MoveSelectionFirstCommand,
  MoveSelectionLastCommand,
  MoveSelectionUpCommand,
  OpenPrintDialogCommand,
  OpenStackDialogCommand,
  PasteCommand,
} from '../app/links';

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
  const run = (command: Command) => runInAction(() => store.commands.executeCommand(command));
  /** Closes the menu, then runs `fn` on the next turn, in the context the closed menu leaves. */
  const closeThen = (fn: () => void) => {
    clearPreview();
    close();
    setTimeout(() => runInAction(fn), 0);
  };
  /** Runs at once, while the menu is still open. */
  const now = (command: Command) => {
    clearPreview();
    run(command);
  };
  return { preview, clearPreview, close, run, closeThen, now };
}

/** The last row of the column that lists the children of `columnId`, when that column is on screen. */
function lastRowOf(store: RootStore, columnId: string): string | undefined {
  return runInAction(() => store.columns.getColumnById(columnId)?.getLastItem()?.item.id);
}

function action(
  label: string,
  iconName: string,
  trigger: Trigger,
  onMouseEnter: () => void,
  onClick: () => void,
): ContextMenuAction {
  return { kind: 'item', label, iconName, trigger, onMouseEnter, onClick };
}

/** The entries over an item row: `itemId` is the right-clicked item, `columnId` its column. */
export function itemEntries(store: RootStore, itemId: string, columnId: string): ContextMenuEntry[] {
  const T = Triggers;
  const { preview, run, closeThen, now } = menuActions(store);
  const selectionPreview = () => preview('context-selection');
  const previewLastRow = (column: string) => {
    const last = lastRowOf(store, column);
    if (last !== undefined) preview('context-indicator-after', last);
    else preview('context-column-indicator', column);
  };
  return [
    action('Edit', 'pen-to-square', T.EnterEditWithMouse, () => preview('context-selection-mouseposition', itemId), () =>
      closeThen(() => run(new EnterEditCommand(T.EnterEditWithMouse, { trigger: 'ENTER_SELECTED_ITEM', itemId }))),
    ),
    separator,
    {
      kind: 'submenu',
      label: 'Create',
      iconName: 'plus',
      onMouseEnter: () => undefined,
      entries: [
        action('Create Below', 'diagram-next', T.EnterEditWithKeyboard, () => preview('context-indicator-after', itemId), () =>
          closeThen(() => run(new CreateItemCommand(T.CreateItemWithMenu, { afterItemId: itemId }))),
        ),
        action('Create Child', 'diagram-subtask', T.CreateChildWithKeyboard, () => previewLastRow(itemId), () =>
          closeThen(() => {
            store.ui.openFolder(itemId);
            run(new CreateChildCommand(T.CreateItemWithColumnMenu, { parentId: itemId }));
          }),
        ),
      ],
    },
    separator,
    action('Copy', 'clipboard', T.CopyWithKeyboard, selectionPreview, () => now(new CopyCommand(T.CopyWithMouse))),
    action('Cut', 'cut', T.CutWithKeyboard, selectionPreview, () => now(new CutCommand(T.CutWithMouse))),
    action('Paste', 'paste', T.PasteWithKeyboard, () => preview('context-indicator-after', itemId), () =>
      now(new PasteCommand(T.PasteWithMouse, { columnId, afterItemId: itemId })),
    ),
    separator,
    action('Duplicate', 'copy', T.DuplicateSelectionWithKeyboard, selectionPreview, () =>
      now(new DuplicateSelectionCommand(T.DuplicateSelectionWithMouse)),
    ),
    separator,
    {
      kind: 'submenu',
      label: 'Move',
      iconName: 'arrows-up-down-left-right',
      onMouseEnter: selectionPreview,
      entries: [
        action('Move to Top', 'arrow-up-to-line', T.MoveSelectionFirstWithKeyboard, selectionPreview, () =>
          now(new MoveSelectionFirstCommand(T.MoveSelectionFirstWithKeyboard)),
        ),
        action('Move Up', 'arrow-up', T.MoveSelectionUpWithKeyboard, selectionPreview, () =>
          now(new MoveSelectionUpCommand(T.MoveSelectionUpWithKeyboard)),
        ),
        action('Move Down', 'arrow-down', T.MoveSelectionDownWithKeyboard, selectionPreview, () =>
          now(new MoveSelectionDownCommand(T.MoveSelectionDownWithKeyboard)),
        ),
        action('Move to Bottom', 'arrow-down-to-line', T.MoveSelectionLastWithKeyboard, selectionPreview, () =>
          now(new MoveSelectionLastCommand(T.MoveSelectionLastWithKeyboard)),
        ),
      ],
    },
    separator,
    action('Print', 'print', T.OpenPrintDialogWithKeyboard, selectionPreview, () =>
      closeThen(() => run(new OpenPrintDialogCommand(T.OpenPrintDialogWithKeyboard, { forceSelection: true }))),
    ),
    action('Stack', 'layer-group', T.OpenStackDialogWithKeyboard, selectionPreview, () =>
      closeThen(() => run(new OpenStackDialogCommand(T.OpenStackDialogWithMouse, { forceSelection: true }))),
    ),
    separator,
    action('Delete', 'trash', T.DeleteWithKeyboard, () => preview('context-delete'), () =>
      now(new DeleteCommand(T.DeleteWithKeyboard)),
    ),
  ];
}

/** The entries over the empty part of the column `columnId`. */
export function columnEntries(store: RootStore, columnId: string): ContextMenuEntry[] {
  const T = Triggers;
  const { preview, clearPreview, close, run, now } = menuActions(store);
  const previewEnd = () => {
    const last = lastRowOf(store, columnId);
    if (last !== undefined) preview('context-indicator-after', last);
    else preview('context-column-indicator', columnId);
  };
  return [
    action('Create New Item', 'plus', T.CreateItemWithMenu, previewEnd, () => {
      clearPreview();
      const last = lastRowOf(store, columnId);
      close();
      setTimeout(
        () =>
          runInAction(() => {
            store.ui.openFolder(columnId);
            if (last !== undefined) run(new CreateItemCommand(T.CreateItemWithMenu, { afterItemId: last }));
            else run(new CreateChildCommand(T.CreateItemWithColumnMenu, { parentId: columnId }));
          }),
        0,
      );
    }),
    separator,
    action('Print', 'print', T.OpenPrintDialogWithKeyboard, () => preview('context-column'), () => {
      clearPreview();
      close();
      setTimeout(() => runInAction(() => run(new OpenPrintDialogCommand(T.OpenPrintDialogWithKeyboard, { parentId: columnId }))), 0);
    }),
    separator,
    action('Paste', 'paste', T.PasteWithKeyboard, previewEnd, () => {
      const last = lastRowOf(store, columnId);
      now(new PasteCommand(T.PasteWithMouse, last !== undefined ? { columnId, afterItemId: last } : { columnId }));
    }),
  ];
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
