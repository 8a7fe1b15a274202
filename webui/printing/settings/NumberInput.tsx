// The number field of the printing panels: "−", the text, "+". Every number
// reported is kept within the limits and handed on at once. An emptied field
// hands on nothing (0 lies outside most ranges and would be stored), and on
// leaving it shows the stored value again.

import { NumberField } from '@base-ui/react/number-field';

export interface NumberInputProps {
  value: number | undefined | null;
  onChange: (value: number) => void;
  min: number;
  max: number;
  step?: number;
}

/** What the field shows for a stored value: the number, a number written as text, else 0. */
export function shownNumber(value: unknown): number {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value))) return Number(value);
  return 0;
}

export function NumberInput({ value, onChange, min, max, step = 1 }: NumberInputProps) {
  return (
    <NumberField.Root
      className="number-input"
      value={shownNumber(value)}
      min={min}
      max={max}
      step={step}
      onValueChange={(next) => {
        if (next === null || !Number.isFinite(next)) return;
        onChange(Math.min(max, Math.max(min, next)));
      }}
    >
      <NumberField.Group className="number-input__group">
        <NumberField.Decrement className="number-input__button number-input__button--decrement">{'\u2212'}</NumberField.Decrement>
        <NumberField.Input className="number-input__input" aria-roledescription="Number field" />
        <NumberField.Increment className="number-input__button number-input__button--increment">+</NumberField.Increment>
      </NumberField.Group>
    </NumberField.Root>
  );
}
