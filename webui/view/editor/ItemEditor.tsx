// The in-place text editor of one item. The same element shows the text and,
// while the interface is in "edition", lets it be edited; only the editor
// that received "startEditing" for its item handles keys and pastes and
// saves. The editor writes the text into the element itself and owns the
// caret: it places it when editing starts, reports and restores it for undo
// and redo, and carries its offset from line to line at the arrow edges.

import { runInAction } from 'mobx';
import { memo, useEffect, useLayoutEffect, useRef, type ClipboardEvent, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import type { DocumentEvents } from '../../document/event-bus';
import type { RootStore } from '../../document/root-store';
import { useStore } from '../../document/store-context';
import { Triggers } from '../../document/triggers';
import { execute } from '../../document/command-registry';
import {
  ChangeEditCaretDownCommand,
  ChangeEditCaretUpCommand,
  CreateItemCommand,
  ExitEditCommand,
} from '../../document/commands/editing/editing-commands';
import { eventKey } from '../hotkeys/keys';
import {
  getCaretOffset,
  getFirstLineCaretOffset,
  getLastLineCaretOffset,
  isCaretOnFirstLine,
  isCaretOnLastLine,
  placeCaretAtEnd,
  placeCaretOnFirstLine,
  placeCaretOnLastLine,
  setCaretOffset,
} from './caret';
import { registerEditor, type EditorEndpoint } from './editor-registry';
import { createPasteHandler } from './paste';
import { dropKeptText, saveItemText } from './text-saves';
import { MAX_ITEM_TEXT_LENGTH, SAVE_DELAY_MS, normalizeItemText } from './text';

export interface ItemEditorProps {
  itemId: string;
  text?: string;
  /** Whether the item is the one edited: only its editor is editable. */
  editable?: boolean;
}

/** The state of one editor, kept outside React so that event handlers see it at once. */
export class EditorSession implements EditorEndpoint {
  enabled = false;
  currentText: string;
  lastSavedText: string;
  saveTimer: ReturnType<typeof setTimeout> | null = null;
  element: HTMLDivElement | null = null;
  /** Drops the end-of-text caret still waiting for the next frame. */
  cancelCaretAtEnd: () => void = () => undefined;
  private pasteHandler: ((event: ClipboardEvent<HTMLDivElement>) => void) | null = null;

  // The element's handlers, made once with the session: a row drawn again
  // hands the element the same functions.
  /** Takes the element when it enters the page, lets it go when it leaves. */
  readonly attach = (element: HTMLDivElement | null): void => {
    this.element = element;
  };
  readonly onInput = (): void => this.handleInput();
  readonly onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>): void => this.handleKeyDown(event);
  readonly onBlur = (): void => this.endEdit();
  /** A paste into the editor: its handler is made at the first paste. */
  readonly onPaste = (event: ClipboardEvent<HTMLDivElement>): void => {
    this.pasteHandler ??= createPasteHandler({
      element: () => this.element,
      setCurrentText: (value) => {
        this.currentText = value;
      },
      maxLength: MAX_ITEM_TEXT_LENGTH,
      isEnabled: () => this.enabled,
      cancelPendingSave: () => this.cancelPendingSave(),
      onTextChange: () => this.restartPendingSave(),
    });
    this.pasteHandler(event);
  };

  constructor(
    readonly store: RootStore,
    public itemId: string,
    text: string | undefined,
  ) {
    this.currentText = text ?? '';
    this.lastSavedText = text ?? '';
  }

  cancelPendingSave(): void {
    if (this.saveTimer !== null) clearTimeout(this.saveTimer);
    this.saveTimer = null;
  }

  /** Saves the current text when it differs from the last one saved. */
  saveIfChanged(source: string): void {
    this.cancelPendingSave();
    if (this.currentText === this.lastSavedText) return;
    const text = this.currentText;
    // A save that the present state refuses stays pending (and is made once
    // the state allows it), so a later save of the same text is not skipped.
    if (saveItemText(this.store, this.itemId, text, source) === 'saved') this.lastSavedText = text;
  }

  restartPendingSave(): void {
    this.cancelPendingSave();
    this.saveTimer = setTimeout(() => {
      this.saveTimer = null;
      this.saveIfChanged('ItemEditor.handleDebouncedSave');
    }, SAVE_DELAY_MS);
  }

  /** Writes a text that came from the item into the element. */
  applyItemText(text: string | undefined): void {
    const element = this.element;
    if (!element || text === undefined) return;
    if ((element.textContent ?? '') === text) {
      // Our own save came back: it is saved now.
      if (this.currentText === text) this.lastSavedText = text;
      return;
    }
    const offset = getCaretOffset(element);
    element.textContent = text;
    this.currentText = text;
    this.lastSavedText = text;
    dropKeptText(this.store, this.itemId);
    if (offset > 0 && document.activeElement === element) setCaretOffset(element, Math.min(offset, text.length));
  }

  handleInput(): void {
    this.currentText = normalizeItemText(this.element?.textContent);
    this.restartPendingSave();
  }

  /** The end of the edit: drop the selection, save what is pending, stop handling keys. */
  endEdit(): void {
    window.getSelection()?.removeAllRanges();
    this.saveIfChanged('ItemEditor.endEdit');
    this.enabled = false;
  }

  handleKeyDown(event: ReactKeyboardEvent<HTMLDivElement> | KeyboardEvent): void {
    const element = this.element;
    if (!element || !this.enabled) return;
    const store = this.store;
    const itemId = this.itemId;
    switch (eventKey(event)) {
      case 'Enter':
        if (event.shiftKey) {
          event.preventDefault();
          return;
        }
        if (event.ctrlKey || event.altKey || event.metaKey) return;
        event.preventDefault();
        this.saveIfChanged('ItemEditor.handleKeyDown.Enter');
        execute(store, new CreateItemCommand(Triggers.CreateItemFromEditWithKeyboard, { afterItemId: itemId }));
        return;
      case 'Escape':
        event.preventDefault();
        execute(store, new ExitEditCommand(Triggers.ExitEditWithKeyboard));
        return;
      case 'ArrowUp': {
        if (!isCaretOnFirstLine(element)) return;
        event.preventDefault();
        this.saveIfChanged('ItemEditor.handleKeyDown.ArrowUp');
        const caretPosition = getCaretOffset(element) === 0 ? -1 : getFirstLineCaretOffset(element);
        execute(store, new ChangeEditCaretUpCommand(Triggers.ChangeEditCaretUpWithKeyboard, { itemId, caretPosition }));
        return;
      }
      case 'ArrowDown': {
        if (!isCaretOnLastLine(element)) return;
        event.preventDefault();
        this.saveIfChanged('ItemEditor.handleKeyDown.ArrowDown');
        const caretPosition = getLastLineCaretOffset(element);
        execute(store, new ChangeEditCaretDownCommand(Triggers.ChangeEditCaretDownWithKeyboard, { itemId, caretPosition }));
        return;
      }
      default:
        return;
    }
  }

  startEditing({ trigger, caretPosition }: DocumentEvents['startEditing']): void {
    const element = this.element;
    if (!element) return;
    this.enabled = true;
    this.lastSavedText = runInAction(() => this.store.pool.getItemById(this.itemId)?.text) ?? '';
    // The view may not have drawn the edition context yet.
    if (element.contentEditable !== 'true') element.contentEditable = 'true';
    element.focus();
    switch (trigger) {
      case 'DOUBLE_CLICK':
      case 'ENTER_SELECTED_ITEM':
      case 'ENTER_NEW_ITEM':
        this.cancelCaretAtEnd = placeCaretAtEnd(element);
        return;
      case 'ARROW_UP':
        if (caretPosition !== undefined) placeCaretOnLastLine(element, Math.max(0, caretPosition));
        return;
      case 'ARROW_DOWN':
        if (caretPosition !== undefined && caretPosition !== 0) placeCaretOnFirstLine(element, caretPosition);
        return;
      default:
        return;
    }
  }

  /** An edit that waited for this editor to enter the page, unless the edit has moved on since. */
  resumeEditing(payload: DocumentEvents['startEditing']): void {
    if (runInAction(() => this.store.ui.editingItemId) !== this.itemId) return;
    this.startEditing(payload);
  }

  caretPosition(): number {
    return this.element ? getCaretOffset(this.element) : 0;
  }

  setCaretPosition(position: number): void {
    const element = this.element;
    if (!element) return;
    // An edit resumed after a move puts the caret at the end on the next
    // frame; the caret given here is the one to keep.
    this.cancelCaretAtEnd();
    setCaretOffset(element, Math.min(position, (element.textContent ?? '').length));
  }

  endEditing(): void {
    if (!this.element) return;
    this.cancelPendingSave();
    this.endEdit();
  }

  saveBeforeUndoRedo(): void {
    this.cancelPendingSave();
    if (!this.enabled) return;
    const itemText = this.itemText();
    if (this.currentText === itemText) return;
    const text = this.currentText;
    if (saveItemText(this.store, this.itemId, text, 'ItemEditor.saveBeforeUndoRedo') !== 'saved') return;
    this.lastSavedText = text;
    // The undo that follows takes the saved text back in the same action, so
    // the view, drawn once after both, never sees the item's text change:
    // the element is brought to the item's text once the key press is done.
    queueMicrotask(() => this.applyItemText(this.itemText()));
  }

  private itemText(): string {
    return runInAction(() => this.store.pool.getItemById(this.itemId)?.text) ?? '';
  }

  /** The editor goes away (its row was made anew after a move, say): typed text must not go with it. */
  dispose(): void {
    this.cancelPendingSave();
    if (this.currentText !== this.lastSavedText) {
      saveItemText(this.store, this.itemId, this.currentText, 'ItemEditor.endEdit');
    }
    this.element = null;
  }
}

/**
 * Drawn again only when its props change: a row drawn again for its state
 * alone leaves its editor as it is. The row says whether its item is the one
 * edited (`editable`), so the editor observes nothing itself. Only the edited
 * item's editor is editable: a change of the edit redraws the two rows
 * concerned, not every row. A press into another row's text while editing
 * moves the edit there first (its editor turns editable at once), so the
 * press still places the caret where it lands.
 */
export const ItemEditor = memo(function ItemEditor({ itemId, text, editable = false }: ItemEditorProps) {
  const store = useStore();
  const sessionRef = useRef<EditorSession | null>(null);
  if (sessionRef.current === null || sessionRef.current.store !== store) {
    sessionRef.current = new EditorSession(store, itemId, text);
  }
  const session = sessionRef.current;
  session.itemId = itemId;

  // The item's text into the element, on mount and whenever text or item
  // change; and the editor answers the events of its item while it is on the
  // page (one set of subscriptions serves every editor). It is in place when
  // the editor enters the page, so an edit resumed right after a move (the
  // row drawn anew in another column), or sent to a row not drawn yet,
  // reaches it.
  useLayoutEffect(() => {
    session.applyItemText(text);
  }, [session, text, itemId]);
  useLayoutEffect(() => registerEditor(itemId, session), [session, itemId]);
  useEffect(() => () => session.dispose(), [session]);

  return (
    <div
      ref={session.attach}
      className="editor"
      contentEditable={editable}
      suppressContentEditableWarning
      spellCheck={false}
      autoCorrect="off"
      autoCapitalize="off"
      tabIndex={0}
      role="textbox"
      aria-label="Item text"
      dir="auto"
      onInput={session.onInput}
      onKeyDown={session.onKeyDown}
      onPaste={session.onPaste}
      onBlur={session.onBlur}
    />
  );
});
