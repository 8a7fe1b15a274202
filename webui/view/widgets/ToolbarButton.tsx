// An icon button of a toolbar, with its label in a tooltip: the toolbar's
// one tooltip (ToolbarTooltip) shows the label of the button the pointer
// rests on, so a toolbar drawn anew for another context draws plain buttons.

import type { KeyboardEvent as ReactKeyboardEvent, MouseEvent as ReactMouseEvent } from 'react';
import { eventKey } from '../hotkeys/keys';
import { cx } from './cx';
import { Icon } from './Icon';
import { SharedTooltip } from './SharedTooltip';

/** The attribute that gives a button's label to the toolbar's tooltip. */
const TOOLBAR_LABEL = 'data-toolbar-label';

export interface ToolbarButtonProps {
  icon: string;
  onClick?: () => void;
  label?: string;
  disabled?: boolean;
  className?: string;
  onMouseEnter?: (event: ReactMouseEvent<HTMLButtonElement>) => void;
  onMouseLeave?: (event: ReactMouseEvent<HTMLButtonElement>) => void;
}

function isActivationKey(key: string): boolean {
  return key === 'Enter' || key === ' ';
}

export function ToolbarButton({
  icon,
  onClick,
  label,
  disabled = false,
  className,
  onMouseEnter,
  onMouseLeave,
}: ToolbarButtonProps) {
  const buttonProps = {
    type: 'button' as const,
    disabled,
    'aria-label': label,
    className: cx('toolbar-button', className),
    onClick: () => {
      if (!disabled) onClick?.();
    },
    onKeyDown: (event: ReactKeyboardEvent<HTMLButtonElement>) => {
      if (!isActivationKey(eventKey(event))) return;
      event.preventDefault();
      if (!disabled) onClick?.();
    },
    // The space bar would click the button on release: that click is already done.
    onKeyUp: (event: ReactKeyboardEvent<HTMLButtonElement>) => {
      if (isActivationKey(eventKey(event))) event.preventDefault();
    },
    onMouseEnter,
    onMouseLeave,
  };
  const glyph = <Icon name={icon} fixedWidth className="toolbar-button__icon" />;

  return (
    <button {...buttonProps} {...{ [TOOLBAR_LABEL]: label }}>
      {glyph}
    </button>
  );
}

/** The tooltip of every toolbar button on the page. */
export function ToolbarTooltip() {
  return <SharedTooltip attribute={TOOLBAR_LABEL} side="top" sideOffset={8} positionerClassName="w-tooltip-positioner" popupClassName="w-tooltip" />;
}
