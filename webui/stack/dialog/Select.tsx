// A select list: a button showing the chosen entry's label (or the value
// itself when no entry has it) and a list whose entries show their label
// with their description beneath, one line per text.

import { Select as BaseSelect } from '@base-ui/react/select';
import { Icon } from '../../view/widgets';

export interface SelectEntry {
  label: string;
  value: string;
  description?: string | readonly string[];
}

export interface SelectProps {
  items: readonly SelectEntry[];
  value: string;
  onChange: (value: string) => void;
  ariaLabel?: string;
}

function lines(description: SelectEntry['description']): readonly string[] {
  if (description === undefined) return [];
  return typeof description === 'string' ? [description] : description;
}

export function Select({ items, value, onChange, ariaLabel }: SelectProps) {
  const current = items.find((entry) => entry.value === value);
  return (
    <BaseSelect.Root
      value={value}
      onValueChange={(next) => {
        if (typeof next === 'string') onChange(next);
      }}
    >
      <BaseSelect.Trigger className="stack-select__trigger" aria-label={ariaLabel}>
        <span className="stack-select__value">{current ? current.label : value}</span>
        <BaseSelect.Icon className="stack-select__icon">
          <Icon name="chevron-down" />
        </BaseSelect.Icon>
      </BaseSelect.Trigger>
      <BaseSelect.Portal>
        <BaseSelect.Positioner className="stack-select__positioner" sideOffset={4} alignItemWithTrigger={false}>
          <BaseSelect.Popup className="stack-select__popup">
            <BaseSelect.List className="stack-select__list">
              {items.map((entry) => (
                <BaseSelect.Item key={entry.value} value={entry.value} className="stack-select__item">
                  <BaseSelect.ItemText className="stack-select__label">{entry.label}</BaseSelect.ItemText>
                  {lines(entry.description).map((line) => (
                    <span key={line} className="stack-select__description">
                      {line}
                    </span>
                  ))}
                </BaseSelect.Item>
              ))}
            </BaseSelect.List>
          </BaseSelect.Popup>
        </BaseSelect.Positioner>
      </BaseSelect.Portal>
    </BaseSelect.Root>
  );
}

/** The item rows' check box, for display only here. */
export function TaskCheckbox({ value, size = 18, strokeWidth = 2 }: { value: boolean; size?: number; strokeWidth?: number }) {
  const color = value ? '#00aaff' : '#e6e6e6';
  return (
    <svg className="stack-checkbox" width={size} height={size} viewBox="0 0 20 20" aria-hidden="true" data-checked={value}>
      <rect x="1" y="1" width="18" height="18" rx="4" ry="4" fill="none" stroke={color} strokeWidth={strokeWidth} />
      {value && <path d="M5 10.5l3.2 3.2L15 7" fill="none" stroke={color} strokeWidth={strokeWidth} strokeLinecap="round" strokeLinejoin="round" />}
    </svg>
  );
}
