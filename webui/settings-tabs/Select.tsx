// A choice among a few values for the settings pages: the trigger shows the
// label of the entry whose value is the current one (the value itself when no
// entry has it); the list shows each label with its description lines.

import { Select as BaseSelect } from '@base-ui/react/select';
import { Icon } from '../view/widgets/Icon';

export interface SelectItem<V extends string = string> {
  label: string;
  value: V;
  description?: string | readonly string[];
}

export interface SelectProps<V extends string = string> {
  items: readonly SelectItem<V>[];
  value: V;
  onChange: (value: V) => void;
}

function descriptionLines(description: SelectItem['description']): readonly string[] {
  if (description === undefined) return [];
  return typeof description === 'string' ? [description] : description;
}

export function Select<V extends string>({ items, value, onChange }: SelectProps<V>) {
  const current = items.find((item) => item.value === value);
  return (
    <BaseSelect.Root
      value={value}
      onValueChange={(next) => {
        // A choice always names an entry; a cleared value is not passed on.
        if (next !== null && next !== undefined) onChange(next as V);
      }}
    >
      <BaseSelect.Trigger className="settings-select__trigger">
        <span className="settings-select__value">{current ? current.label : value}</span>
        <BaseSelect.Icon className="settings-select__icon">
          <Icon name="chevron-down" />
        </BaseSelect.Icon>
      </BaseSelect.Trigger>
      <BaseSelect.Portal>
        <BaseSelect.Positioner className="settings-select__positioner" alignItemWithTrigger={false} sideOffset={4}>
          <BaseSelect.Popup className="settings-select__popup">
            {items.map((item) => (
              <BaseSelect.Item key={item.value} value={item.value} className="settings-select__item">
                <BaseSelect.ItemText className="settings-select__label">{item.label}</BaseSelect.ItemText>
                {descriptionLines(item.description).map((line, index) => (
                  <span key={index} className="settings-select__description">
                    {line}
                  </span>
                ))}
              </BaseSelect.Item>
            ))}
          </BaseSelect.Popup>
        </BaseSelect.Positioner>
      </BaseSelect.Portal>
    </BaseSelect.Root>
  );
}
