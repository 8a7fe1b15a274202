export { EditorSession, ItemEditor } from './ItemEditor';
export type { ItemEditorProps } from './ItemEditor';
export { createPasteHandler } from './paste';
export type { PasteHandlerOptions } from './paste';
export {
  getCaretOffset,
  getFirstLineCaretOffset,
  getLastLineCaretOffset,
  isCaretOnFirstLine,
  isCaretOnLastLine,
  isSingleLine,
  placeCaretAtEnd,
  placeCaretOnFirstLine,
  placeCaretOnLastLine,
  setCaretOffset,
} from './caret';
export { CARET_LINE_TOLERANCE, MAX_ITEM_TEXT_LENGTH, SAVE_DELAY_MS, foldLineBreaks, normalizeItemText } from './text';
export { saveItemText } from './text-saves';
