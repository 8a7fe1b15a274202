// The editors on the page, by item id, and the one set of event-bus
// subscriptions that serves them all: an event goes straight to the editor of
// its item. Rows are drawn only while they are near the view, so an editor
// may be told to start editing before its row is drawn (a key that moves the
// edit to a row out of view): that instruction waits here, with the caret it
// came with, until the editor of that item enters the page.

import { subscribeEvent, type DocumentEvents } from '../../document/event-bus';

export interface EditorEndpoint {
  readonly element: HTMLElement | null;
  startEditing(payload: DocumentEvents['startEditing']): void;
  /** A start that waited for the editor; ignored when the edit has moved on meanwhile. */
  resumeEditing(payload: DocumentEvents['startEditing']): void;
  endEditing(): void;
  caretPosition(): number;
  setCaretPosition(position: number): void;
  saveBeforeUndoRedo(): void;
}

interface Waiting {
  start: DocumentEvents['startEditing'];
  caret?: number;
}

const editors = new Map<string, EditorEndpoint>();
let waiting: Waiting | null = null;

function subscribe(): void {
  subscribeEvent('startEditing', (payload) => {
    const editor = editors.get(payload.itemId);
    if (editor?.element) {
      waiting = null;
      editor.startEditing(payload);
    } else {
      waiting = { start: payload };
    }
  });
  subscribeEvent('endEditing', (payload) => {
    if (waiting?.start.itemId === payload.itemId) waiting = null;
    const editor = editors.get(payload.itemId);
    if (editor?.element) editor.endEditing();
  });
  subscribeEvent('getCaretPosition', (payload) => {
    const editor = editors.get(payload.itemId);
    if (editor?.element) payload.callback(editor.caretPosition());
  });
  subscribeEvent('setCaretPosition', (payload) => {
    const editor = editors.get(payload.itemId);
    if (editor?.element) editor.setCaretPosition(payload.position);
    else if (waiting?.start.itemId === payload.itemId) waiting.caret = payload.position;
  });
  subscribeEvent('saveBeforeUndoRedo', (payload) => {
    if (payload.itemId !== null) editors.get(payload.itemId)?.saveBeforeUndoRedo();
  });
}

// Listening from the start: an edit asked for before any editor is on the
// page (the first item of an empty document, edited as soon as it is made)
// waits for its editor like any other.
subscribe();

/**
 * Puts the editor of an item on the page; an edit that was waiting for it
 * starts now. Returns the function that takes it off again.
 */
export function registerEditor(itemId: string, editor: EditorEndpoint): () => void {
  editors.set(itemId, editor);
  if (waiting && waiting.start.itemId === itemId && editor.element) {
    const { start, caret } = waiting;
    waiting = null;
    editor.resumeEditing(start);
    if (caret !== undefined) editor.setCaretPosition(caret);
  }
  return () => {
    if (editors.get(itemId) === editor) editors.delete(itemId);
  };
}

/** How many editors are on the page (for tests). */
export function registeredEditorCount(): number {
  return editors.size;
}
