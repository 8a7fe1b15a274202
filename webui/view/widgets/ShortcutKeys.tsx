// Key combinations drawn as key caps.

import { cx } from './cx';
import { GLYPH_LABELS, keyLabel, shortcutCaps } from './shortcut';

export interface KeyCapProps {
  /** A canonical key name ("control", "enter", " ", "N", ...). */
  keyName: string;
  isMac: boolean;
}

export function KeyCap({ keyName, isMac }: KeyCapProps) {
  const label = keyLabel(keyName, isMac);
  const glyph = GLYPH_LABELS.has(label);
  return (
    <kbd className={cx('key-cap', glyph ? 'key-cap--glyph' : 'key-cap--text', glyph && isMac && 'key-cap--large')}>
      {label}
    </kbd>
  );
}

export interface ShortcutKeysProps {
  /** A combination text, or a list of them (only the first is drawn). */
  shortcut: string | readonly string[] | null | undefined;
  isMac?: boolean;
  variant?: 'app';
}

export function ShortcutKeys({ shortcut, isMac = false, variant = 'app' }: ShortcutKeysProps) {
  const caps = shortcutCaps(shortcut);
  if (caps.length === 0) return null;
  return (
    <span className={cx('shortcut-keys', `shortcut-keys--${variant}`)}>
      {caps.map((name, index) => (
        <KeyCap key={`${index}:${name}`} keyName={name} isMac={isMac} />
      ))}
    </span>
  );
}
