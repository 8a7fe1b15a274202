// The parts of a drop-down menu: its icon trigger, its popup with the arrow,
// its entries and separators. A menu is a Base UI `Menu.Root` holding one
// `MenuIconTrigger` and one `MenuPopup`.

import { Menu } from '@base-ui/react/menu';
import { useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { eventKey } from '../hotkeys/keys';
import { isMac, getPlatformKeys } from '../hotkeys/platform';
import { cx } from './cx';
import { Icon } from './Icon';
import { ShortcutKeys } from './ShortcutKeys';
import type { Trigger } from './types';
import { Widgets } from './Widgets';

const TRIGGER_KEYS_KEPT = new Set([' ', 'ArrowUp', 'ArrowDown']);

export function MenuIconTrigger({ iconName, focused = false }: { iconName: string; focused?: boolean }) {
  const ref = useRef<HTMLButtonElement>(null);
  // Put in place of a stand-in that held the focus (see DeferredMenu).
  useLayoutEffect(() => {
    if (focused) ref.current?.focus();
  }, [focused]);
  return (
    <Menu.Trigger ref={ref} className="menu-icon-trigger" onKeyDown={keepMenuKeys}>
      <Icon name={iconName} fixedWidth className="menu-icon-trigger__icon" />
    </Menu.Trigger>
  );
}

// The keys that work the menu stay at its trigger: the application's shortcuts must not see them.
function keepMenuKeys(event: ReactKeyboardEvent<HTMLElement>): boolean {
  if (!TRIGGER_KEYS_KEPT.has(eventKey(event))) return false;
  event.preventDefault();
  event.stopPropagation();
  return true;
}

/** How a deferred menu came to be made: the pointer came onto its trigger, or the trigger was pressed. */
export interface MenuApproach {
  /** Pressed (a click, a key on the focused trigger): the menu opens at once. */
  open: boolean;
  /** The stand-in had the focus: the trigger takes it. */
  focused: boolean;
}

/**
 * A menu made only when it is about to be used. Until the pointer first
 * comes onto its trigger, or the trigger is pressed, a plain button that
 * looks the same stands in for it: making the whole menu for each column
 * that a key brings in (a header menu) was a large share of that key's
 * work. `menu` draws the menu (a `Menu.Root` holding a `MenuIconTrigger`),
 * told how it was approached.
 */
export function DeferredMenu({ iconName, menu }: { iconName: string; menu: (approach: MenuApproach) => ReactNode }) {
  const [approach, setApproach] = useState<MenuApproach | null>(null);
  if (approach) return menu(approach);
  const make = (open: boolean, button: HTMLElement) => {
    const next = { open, focused: document.activeElement === button };
    // Made within the event, so that the events after it (the press that
    // follows the pointer's arrival) reach the menu's own trigger.
    flushSync(() => setApproach(next));
  };
  return (
    <button
      type="button"
      className="menu-icon-trigger"
      aria-haspopup="menu"
      aria-expanded="false"
      onPointerEnter={(event) => make(false, event.currentTarget)}
      onClick={(event) => make(true, event.currentTarget)}
      onKeyDown={(event) => {
        if (keepMenuKeys(event)) make(true, event.currentTarget);
      }}
    >
      <Icon name={iconName} fixedWidth className="menu-icon-trigger__icon" />
    </button>
  );
}

/** A 20 × 10 arrow pointing up, filled like the popup and outlined like its frame. */
export function PopoverArrow({ className }: { className?: string }) {
  return (
    <svg className={cx('popover-arrow', className)} width="20" height="10" viewBox="0 0 20 10" fill="none" aria-hidden="true">
      <path
        className="popover-arrow__fill"
        d="M0 8H2.2C3.6 8 4.9 7.4 5.9 6.4L8.7 2.6C9.4 1.7 10.6 1.7 11.3 2.6L14.1 6.4C15.1 7.4 16.4 8 17.8 8H20V10H0Z"
      />
      <path
        className="popover-arrow__outline"
        d="M0 8.5H2.2C3.7 8.5 5.1 7.8 6.2 6.7L9 2.9C9.5 2.2 10.5 2.2 11 2.9L13.8 6.7C14.9 7.8 16.3 8.5 17.8 8.5H20"
      />
    </svg>
  );
}

export interface MenuPopupProps {
  children?: ReactNode;
  className?: string;
  positionerClassName?: string;
}

export function MenuPopup({ children, className = '', positionerClassName = '' }: MenuPopupProps) {
  return (
    <Menu.Portal>
      <Menu.Positioner sideOffset={8} className={cx('menu-positioner', positionerClassName)}>
        {/* Closed, the menu gives the focus back to the page, not to its button:
            the keys then work the columns again instead of opening the menu. */}
        <Menu.Popup className={cx('menu-popup', className)} finalFocus={false}>
          <Menu.Arrow className="menu-popup__arrow">
            <PopoverArrow />
          </Menu.Arrow>
          {children}
        </Menu.Popup>
      </Menu.Positioner>
    </Menu.Portal>
  );
}

export interface MenuItemProps {
  text: ReactNode;
  onClick?: () => void;
  className?: string;
  iconName?: string;
  /** Its keys are shown when it is a keyboard trigger. */
  trigger?: Trigger;
}

function keyboardKeys(trigger: Trigger | undefined): string | undefined {
  if (!trigger || typeof trigger.winKeys !== 'string' || typeof trigger.macKeys !== 'string') return undefined;
  return getPlatformKeys(trigger);
}

export function MenuItem({ text, onClick, className = '', iconName, trigger }: MenuItemProps) {
  const keys = keyboardKeys(trigger);
  return (
    <Menu.Item className={cx('menu-item', className)} onClick={() => onClick?.()}>
      {iconName && <Widgets.Icon name={iconName} size="small" fixedWidth />}
      <span className="menu-item__text">{text}</span>
      {keys !== undefined && <ShortcutKeys shortcut={keys} isMac={isMac()} />}
    </Menu.Item>
  );
}

/** A 1 px line between groups of entries. */
export function MenuSeparator({ className }: { className?: string }) {
  return <Menu.Separator className={cx('menu-separator', className)} />;
}
