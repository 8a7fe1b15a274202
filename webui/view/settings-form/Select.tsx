// A drop-down choice among labelled values. It keeps no state: the caller
// passes the current value and stores what `onChange` reports.

import { Select as BaseSelect } from '@base-ui/react/select';
import type { ReactNode } from 'react';
import './settings-form.css';

export type SelectValue = string | number;

export interface SelectItem<V extends SelectValue = SelectValue> {
  label: ReactNode;
  value: V;
  /** One text, or several texts shown one per line. */
  description?: string | readonly string[];
}

export interface SelectProps<V extends SelectValue = SelectValue> {
  items: readonly SelectItem<V>[];
  value: SelectValue;
  onChange: (value: V) => void;
}

/** The first item whose value is the same value of the same type. */
export function findSelectItem<V extends SelectValue>(items: readonly SelectItem<V>[], value: SelectValue) {
  return items.find((item) => item.value === value);
}

/** What the trigger shows: the matching item's label, else the value itself as text. */
export function selectLabel(items: readonly SelectItem[], value: SelectValue): ReactNode {
  const match = findSelectItem(items, value);
  return match ? match.label : String(value);
}

function descriptionLines(description: SelectItem['description']): string[] {
  if (description === undefined) return [];
  const lines = typeof description === 'string' ? [description] : [...description];
  return lines.filter((line) => line !== '');
}

/** Two open chevrons, one pointing up above one pointing down. */
export function ChevronUpDown() {
  return (
    <svg className="select__chevrons" width="8" height="12" viewBox="0 0 8 12" fill="none" aria-hidden="true">
      <path d="M0.5 4.5L4 1L7.5 4.5" stroke="currentColor" strokeWidth="1.5" />
      <path d="M0.5 7.5L4 11L7.5 7.5" stroke="currentColor" strokeWidth="1.5" />
    </svg>
  );
}

/** The mark beside the chosen entry. */
export function CheckMark() {
  return (
    <svg className="select__check" width="12" height="12" viewBox="0 0 12 12" fill="none" aria-hidden="true">
      <path d="M1.5 6.5L4.5 9.5L10.5 2.5" stroke="currentColor" strokeWidth="1.5" />
    </svg>
  );
}

export function Select<V extends SelectValue>({ items, value, onChange }: SelectProps<V>) {
  const selected = findSelectItem(items, value);
  return (
    <BaseSelect.Root<V>
      // A value that no item carries marks no entry.
      value={selected ? selected.value : null}
      onValueChange={(next) => {
        if (next === null || next === undefined) return;
        onChange(next as V);
      }}
    >
      <BaseSelect.Trigger className="select__trigger">
        <span className="select__value">{selectLabel(items, value)}</span>
        <BaseSelect.Icon className="select__icon">
          <ChevronUpDown />
        </BaseSelect.Icon>
      </BaseSelect.Trigger>
      <BaseSelect.Portal>
        <BaseSelect.Positioner className="select__positioner" sideOffset={8}>
          <BaseSelect.Popup className="select__popup">
            <BaseSelect.ScrollUpArrow className="select__scroll-arrow select__scroll-arrow--up" />
            <BaseSelect.List className="select__list">
              {items.map((item, index) => {
                const lines = descriptionLines(item.description);
                return (
                  <BaseSelect.Item key={`${typeof item.value}:${String(item.value)}:${index}`} value={item.value} className="select__item">
                    <span className="select__indicator-slot">
                      <BaseSelect.ItemIndicator className="select__indicator">
                        <CheckMark />
                      </BaseSelect.ItemIndicator>
                    </span>
                    <span className="select__item-body">
                      <BaseSelect.ItemText className="select__item-text">{item.label}</BaseSelect.ItemText>
                      {lines.length > 0 && (
                        <span className="select__item-description">
                          {lines.map((line, at) => (
                            <span key={at} className="select__item-description-line">
                              {line}
                            </span>
                          ))}
                        </span>
                      )}
                    </span>
                  </BaseSelect.Item>
                );
              })}
            </BaseSelect.List>
            <BaseSelect.ScrollDownArrow className="select__scroll-arrow select__scroll-arrow--down" />
          </BaseSelect.Popup>
        </BaseSelect.Positioner>
      </BaseSelect.Portal>
    </BaseSelect.Root>
  );
}
