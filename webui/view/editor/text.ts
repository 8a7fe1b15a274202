// Text rules of the item editor.

/** The most characters that a paste may bring an item's text to. Typing is not limited. */
export const MAX_ITEM_TEXT_LENGTH = 1000;

/** Two caret positions, or a caret and a line, closer than this in px lie on one visual line. */
export const CARET_LINE_TOLERANCE = 10;

/** Delay of the text save after the last input, in ms. */
export const SAVE_DELAY_MS = 500;

/**
 * Folds what the element displays into an item's text: every run of line
 * breaks becomes one blank, then every run of two or more white-space
 * characters becomes one blank. Nothing is trimmed.
 */
export function normalizeItemText(text: string | null | undefined): string {
  return (text ?? '').replace(/[\r\n]+/g, ' ').replace(/\s{2,}/g, ' ');
}

/** Every run of line breaks becomes one blank; an item's text is one line. */
export function foldLineBreaks(text: string): string {
  return text.replace(/[\r\n]+/g, ' ');
}
