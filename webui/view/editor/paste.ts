// Pasting into an item editor: plain text only, as one line, and never
// beyond MAX_ITEM_TEXT_LENGTH characters in all.

import { getCaretOffset, setCaretOffset } from './caret';
import { foldLineBreaks } from './text';

export interface PasteHandlerOptions {
  element: () => HTMLElement | null;
  /** Sets the editor's current text. */
  setCurrentText: (text: string) => void;
  maxLength: number;
  isEnabled: () => boolean;
  cancelPendingSave: () => void;
  /** Restarts the pending save with the new text. */
  onTextChange: (text: string) => void;
}

interface PasteEventLike {
  preventDefault(): void;
  clipboardData: DataTransfer | null;
}

/** The part of `data` that fits when `room` characters are left. */
function pieceFor(data: string, room: number): string {
  return room > 0 ? data.slice(0, room) : '';
}

export function createPasteHandler(options: PasteHandlerOptions): (event: PasteEventLike) => void {
  return (event) => {
    const element = options.element();
    if (!element || !options.isEnabled()) return;
    event.preventDefault();
    // Line breaks would end up in the item's text and break the one-line
    // checklist format of the clipboard: they become blanks.
    const data = foldLineBreaks(event.clipboardData?.getData('text/plain') ?? '');
    options.cancelPendingSave();

    const selection = window.getSelection();
    const displayed = element.textContent ?? '';
    const range = selection && selection.rangeCount > 0 ? selection.getRangeAt(0) : null;

    if (range && element.contains(range.commonAncestorContainer)) {
      const selected = range.toString().length;
      const piece = pieceFor(data, options.maxLength - (displayed.length - selected));
      if (piece === '') return;
      range.deleteContents();
      const start = getCaretOffset(element);
      range.insertNode(document.createTextNode(piece));
      // One text node again, which the caret functions rely on.
      element.normalize();
      setCaretOffset(element, start + piece.length);
      const text = element.textContent ?? '';
      options.setCurrentText(text);
      options.onTextChange(text);
      return;
    }

    const piece = pieceFor(data, options.maxLength - displayed.length);
    if (piece === '') return;
    // No caret to go by: the piece goes first.
    element.textContent = piece + displayed;
    const text = element.textContent;
    options.setCurrentText(text);
    element.scrollTop = element.scrollHeight;
    setCaretOffset(element, piece.length);
    options.onTextChange(text);
  };
}
