// Item texts as the text drivers send them. A control character in a title
// would reach the printer as a command byte (ESC, GS and the rest start
// printer commands), so every control character becomes "?", as any other
// character without a place in the printer's code pages does; line breaks
// stay line breaks and a tab becomes a blank. A character outside the basic
// plane (an emoji) is one character, so it becomes one "?", not two.

// C0 controls but tab, LF and CR; DEL; C1 controls.
const CONTROLS = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f]/g;
const ASTRAL = /[\u{10000}-\u{10ffff}]/gu;
const LONE_SURROGATE = /[\ud800-\udfff]/g;

export function printableText(text: string): string {
  return text
    .replace(/\r\n?/g, '\n')
    .replace(/\t/g, ' ')
    .replace(CONTROLS, '?')
    .replace(ASTRAL, '?')
    .replace(LONE_SURROGATE, '?');
}
