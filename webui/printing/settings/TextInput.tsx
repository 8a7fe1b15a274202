// The one-line text field of the MQTT and PDF panels.

import { Input } from '@base-ui/react/input';

export interface TextInputProps {
  value: string | undefined | null;
  onChange?: (text: string) => void;
  placeholder?: string;
  title?: string;
  type?: string;
  disabled?: boolean;
  readOnly?: boolean;
}

export function TextInput({ value, onChange, placeholder, title, type = 'text', disabled, readOnly }: TextInputProps) {
  return (
    <Input
      className="text-input"
      type={type}
      value={typeof value === 'string' ? value : ''}
      onValueChange={(text) => {
        if (disabled || readOnly) return;
        onChange?.(text);
      }}
      placeholder={placeholder}
      title={title}
      disabled={disabled}
      readOnly={readOnly}
      spellCheck={false}
      autoComplete="off"
      autoCorrect="off"
      autoCapitalize="off"
    />
  );
}
