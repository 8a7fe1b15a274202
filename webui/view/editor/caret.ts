// Caret queries and placement inside an item editor. The editor's text is
// one text node, the element's first child; a caret at offset b is a
// collapsed range at offset b of that node, and its top is the top of its
// first client rectangle. Visual lines are told apart by the tops of those
// rectangles, within CARET_LINE_TOLERANCE. Every function gives up quietly
// (0, false, or no placement) when the layout gives it nothing to go by.

import { CARET_LINE_TOLERANCE } from './text';

function rectsOf(range: Range): DOMRect[] {
  if (typeof range.getClientRects !== 'function') return [];
  return Array.from(range.getClientRects());
}

function sameLine(a: number, b: number): boolean {
  return Math.abs(a - b) < CARET_LINE_TOLERANCE;
}

function selectionRange(): Range | null {
  const selection = typeof window !== 'undefined' ? window.getSelection() : null;
  if (!selection || selection.rangeCount === 0) return null;
  return selection.getRangeAt(0);
}

/** The element's first child when it is a non-empty text node. */
function textNodeOf(element: HTMLElement): Text | null {
  const node = element.firstChild;
  if (!node || node.nodeType !== Node.TEXT_NODE) return null;
  return (node as Text).data.length > 0 ? (node as Text) : null;
}

function contentRects(element: HTMLElement): DOMRect[] {
  const range = document.createRange();
  range.selectNodeContents(element);
  return rectsOf(range);
}

function caretRect(node: Text, offset: number): DOMRect | null {
  const range = document.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  return rectsOf(range)[0] ?? null;
}

function collapseAt(node: Node, offset: number): void {
  const selection = window.getSelection();
  if (!selection) return;
  const range = document.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  selection.removeAllRanges();
  selection.addRange(range);
}

function nextFrame(callback: () => void): void {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => callback());
  else setTimeout(callback, 16);
}

/** Length of the first visual line of the text node. */
function firstLineLength(element: HTMLElement, node: Text): number {
  const top = contentRects(element)[0].top;
  const length = node.data.length;
  for (let offset = 0; offset < length; offset++) {
    const rect = caretRect(node, offset);
    if (rect && !sameLine(rect.top, top)) return offset;
  }
  return length;
}

/** Offset at which the last visual line of the text node starts. */
function lastLineStart(element: HTMLElement, node: Text): number {
  const rects = contentRects(element);
  const top = rects[rects.length - 1].top;
  const length = node.data.length;
  for (let offset = length - 1; offset >= 0; offset--) {
    const rect = caretRect(node, offset);
    if (rect && !sameLine(rect.top, top)) return offset + 1;
  }
  const start = caretRect(node, 0);
  return start && sameLine(start.top, top) ? 0 : length;
}

/** At most one client rectangle over the contents (an empty editor is one line). */
export function isSingleLine(element: HTMLElement): boolean {
  return contentRects(element).length <= 1;
}

/** Characters from the start of the element to the start of the selection; 0 without one. */
export function getCaretOffset(element: HTMLElement): number {
  const range = selectionRange();
  if (!range || !element.contains(range.startContainer)) return 0;
  const before = document.createRange();
  before.selectNodeContents(element);
  before.setEnd(range.startContainer, range.startOffset);
  return before.toString().length;
}

/** How far the caret stands from the start of the first line, at most that line's length. */
export function getFirstLineCaretOffset(element: HTMLElement): number {
  if (!selectionRange()) return 0;
  const node = textNodeOf(element);
  if (!node || contentRects(element).length === 0) return 0;
  return Math.min(getCaretOffset(element), firstLineLength(element, node));
}

/** How far the caret stands from the start of the last line. */
export function getLastLineCaretOffset(element: HTMLElement): number {
  if (!selectionRange()) return 0;
  const node = textNodeOf(element);
  if (!node || contentRects(element).length === 0) return 0;
  return Math.max(0, getCaretOffset(element) - lastLineStart(element, node));
}

export function isCaretOnFirstLine(element: HTMLElement): boolean {
  const range = selectionRange();
  if (!range) return false;
  if (isSingleLine(element) || getCaretOffset(element) === 0) return true;
  const rects = rectsOf(range);
  if (rects.length === 0) return false;
  return sameLine(rects[0].top, element.getBoundingClientRect().top);
}

export function isCaretOnLastLine(element: HTMLElement): boolean {
  const range = selectionRange();
  if (!range) return false;
  if (isSingleLine(element) || getCaretOffset(element) === (element.textContent ?? '').length) return true;
  const rects = rectsOf(range);
  if (rects.length === 0) return false;
  return sameLine(rects[rects.length - 1].bottom, element.getBoundingClientRect().bottom);
}

/** Focuses the element and, on the next frame, puts the caret after its text. */
export function placeCaretAtEnd(element: HTMLElement): () => void {
  element.focus();
  let cancelled = false;
  nextFrame(() => {
    const selection = window.getSelection();
    if (cancelled || !selection || !element.isConnected) return;
    const range = document.createRange();
    range.selectNodeContents(element);
    range.collapse(false);
    selection.removeAllRanges();
    selection.addRange(range);
  });
  // A caret placed on purpose before that frame stays where it was put.
  return () => {
    cancelled = true;
  };
}

/** Focuses the element and, on the next frame, puts the caret at the offset within its first line. */
export function placeCaretOnFirstLine(element: HTMLElement, offset: number): void {
  element.focus();
  nextFrame(() => {
    if (!window.getSelection() || !element.isConnected) return;
    const node = textNodeOf(element);
    if (!node) return;
    const rects = contentRects(element);
    if (rects.length === 0) return;
    const top = rects[0].top;
    let at = Math.min(offset, firstLineLength(element, node), node.data.length);
    const rect = caretRect(node, at);
    if (rect && !sameLine(rect.top, top)) {
      // The offset is where the text wraps: step back onto the first line.
      for (let back = at - 1; back >= 0; back--) {
        const candidate = caretRect(node, back);
        if (candidate && sameLine(candidate.top, top)) {
          at = back;
          break;
        }
      }
    }
    collapseAt(node, at);
  });
}

/** Focuses the element and, on the next frame, puts the caret at the offset within its last line. */
export function placeCaretOnLastLine(element: HTMLElement, offset: number): void {
  element.focus();
  nextFrame(() => {
    if (!window.getSelection() || !element.isConnected) return;
    const node = textNodeOf(element);
    if (!node || contentRects(element).length === 0) return;
    const start = lastLineStart(element, node);
    const length = node.data.length;
    collapseAt(node, Math.min(start + Math.min(offset, length - start), length));
  });
}

/** Puts the caret at the offset at once, without taking the focus. */
export function setCaretOffset(element: HTMLElement, offset: number): void {
  const node = element.firstChild;
  if (!node) {
    element.focus();
    return;
  }
  try {
    const length = (node.textContent ?? '').length;
    collapseAt(node, Math.max(0, Math.min(offset, length)));
  } catch (error) {
    console.warn('Failed to set caret position:', error);
    element.focus();
  }
}
