// The parts of a drop-down menu: its icon trigger, its popup with the arrow,
// its entries and separators. A menu is a Base UI `Menu.Root` holding one
// `MenuIconTrigger` and one `MenuPopup`.

import { Menu } from '@base-ui/react/menu';
import type { KeyboardEvent as ReactKeyboardEvent, ReactNode } from 'react';
import { eventKey } from '../hotkeys/keys';
import { isMac, getPlatformKeys } from '../hotkeys/platform';
import { cx } from './cx';
import { Icon } from './Icon';
import { ShortcutKeys } from './ShortcutKeys';
import type { Trigger } from './types';
import { Widgets } from './Widgets';

const TRIGGER_KEYS_KEPT = new Set([' ', 'ArrowUp', 'ArrowDown']);

export function MenuIconTrigger({ iconName }: { iconName: string }) {
  // The keys that work the menu stay here: the application's shortcuts must not see them.
  const onKeyDown = (event: ReactKeyboardEvent<HTMLElement>) => {
    if (!TRIGGER_KEYS_KEPT.has(eventKey(event))) return;
    event.preventDefault();
    event.stopPropagation();
  };
  return (
    <Menu.Trigger className="menu-icon-trigger" onKeyDown={onKeyDown}>
      <Icon name={iconName} fixedWidth className="menu-icon-trigger__icon" />
    </Menu.Trigger>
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
