// An on/off switch.

import { Switch as BaseSwitch } from '@base-ui/react/switch';

export interface SwitchProps {
  checked: boolean;
  onChange?: (checked: boolean) => void;
}

export function Switch({ checked, onChange }: SwitchProps) {
  return (
    <BaseSwitch.Root className="switch" checked={checked} onCheckedChange={(next) => onChange?.(next)}>
      <BaseSwitch.Thumb className="switch__thumb" />
    </BaseSwitch.Root>
  );
}
