// An icon button of a toolbar, with its label in a tooltip.

import { Tooltip } from '@base-ui/react/tooltip';
import type { KeyboardEvent as ReactKeyboardEvent, MouseEvent as ReactMouseEvent } from 'react';
import { eventKey } from '../hotkeys/keys';
import { cx } from './cx';
import { Icon } from './Icon';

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

  if (!label) return <button {...buttonProps}>{glyph}</button>;
  return (
    <Tooltip.Root>
      <Tooltip.Trigger render={<button {...buttonProps} />}>{glyph}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Positioner side="top" sideOffset={8} className="w-tooltip-positioner">
          <Tooltip.Popup className="w-tooltip">{label}</Tooltip.Popup>
        </Tooltip.Positioner>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}
