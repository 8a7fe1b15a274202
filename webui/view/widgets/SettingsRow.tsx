// One setting of a settings panel: its label, an optional description and
// the control, stacked ("standard") or in one row with the control at the
// right ("switch").

import type { ReactNode } from 'react';
import { cx } from './cx';
import { Widgets } from './Widgets';

export interface SettingsRowProps {
  label: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  variant?: 'standard' | 'switch';
  className?: string;
}

export function SettingsRow({ label, description, children, variant = 'standard', className }: SettingsRowProps) {
  const hasDescription = description !== undefined && description !== null && description !== '';
  if (variant === 'switch') {
    return (
      <div className={cx('settings-row', 'settings-row--switch', className)}>
        <div className="settings-row__text">
          <Widgets.Label>{label}</Widgets.Label>
          {hasDescription && <Widgets.Description>{description}</Widgets.Description>}
        </div>
        <div className="settings-row__control">{children}</div>
      </div>
    );
  }
  return (
    <div className={cx('settings-row', 'settings-row--standard', className)}>
      <Widgets.Label>{label}</Widgets.Label>
      {hasDescription && <Widgets.Description>{description}</Widgets.Description>}
      <div className="settings-row__control">{children}</div>
    </div>
  );
}
