// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { eventBus } from '../../document/event-bus';
import { id, record, sampleDocument } from '../../document/test-fixtures';
import { DocumentTriggers as Triggers } from '../../document/entries';
import { execute } from '../../document/command-registry';
import { ChangeFinishedCommand, EnterEditCommand } from '../../document/commands/editing/editing-commands';
import { useKeyboardBindings } from '../bindings';
import { ColumnsContainer } from '../columns';
import { advance, pressKey, rowOf, settle, viewHarness, type ViewHarness } from '../columns/test-support';
import { createPasteHandler } from './paste';
import { getCaretOffset } from './caret';
import { MAX_ITEM_TEXT_LENGTH, normalizeItemText } from './text';

let view: ViewHarness;

function Screen() {
  useKeyboardBindings();
  return <ColumnsContainer />;
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  view?.cleanup();
  vi.useRealTimers();
  window.getSelection()?.removeAllRanges();
});

const editorOf = (itemId: string) => rowOf(view.container, itemId)!.querySelector('.editor') as HTMLDivElement;
const textOf = (itemId: string) => view.read(() => view.store.pool.getItemById(itemId)?.text);

/** Opens the item for edit as the keyboard does, and lets the caret settle. */
function edit(itemId: string): HTMLDivElement {
  view.change(() => view.store.ui.selectedItem(itemId));
  act(() => {
    execute(view.store, new EnterEditCommand(Triggers.EnterEditWithKeyboard, { trigger: 'ENTER_SELECTED_ITEM' }));
  });
  advance(20);
  return editorOf(itemId);
}

/** What typing leaves in the element, then the input event. */
function type(element: HTMLElement, displayed: string): void {
  act(() => {
    element.textContent = displayed;
    element.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function pasteEvent(text: string): Event {
  const event = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'clipboardData', { value: { getData: (kind: string) => (kind === 'text/plain' ? text : '') } });
  return event;
}

function selectIn(element: HTMLElement, start: number, end = start): void {
  const range = document.createRange();
  range.setStart(element.firstChild!, start);
  range.setEnd(element.firstChild!, end);
  const selection = window.getSelection()!;
  selection.removeAllRanges();
  selection.addRange(range);
}

describe('normalizeItemText', () => {
  test.each([
    ['a  b', 'a b'],
    ['a\u00a0 b', 'a b'],
    ['a\r\n\nb', 'a b'],
    ['a \n b', 'a b'],
    ['\tx\t\ty ', '\tx y '],
    [' lead', ' lead'],
    ['', ''],
  ])('%j folds to %j', (input, output) => {
    expect(normalizeItemText(input)).toBe(output);
  });

  test('an absent text counts as empty', () => {
    expect(normalizeItemText(undefined)).toBe('');
  });
});

describe('typing and keys', () => {
  test('typing "a", two blanks and "b" saves "a b" 500 ms after the last input, and the element shows it', () => {
    view = viewHarness(sampleDocument());
    view.render(<Screen />);
    const editor = edit(id('aone'));
    expect(editor.getAttribute('contenteditable')).toBe('true');
    expect(document.activeElement).toBe(editor);

    type(editor, 'a\u00a0 b');
    advance(499);
    expect(textOf(id('aone'))).toBe('aone');
    advance(1);
    expect(textOf(id('aone'))).toBe('a b');
    expect(editor.textContent).toBe('a b');
    const log = view.read(() => view.store.history.undoStack.at(-1));
    expect(log?.trigger?.name).toBe('ChangeTextWithKeyboard');
  });

  test('Enter saves and creates an empty sibling in edit right below; Shift+Enter does nothing', async () => {
    view = viewHarness(sampleDocument());
    view.render(<Screen />);
    const editor = edit(id('aone'));
    type(editor, 'first');

    const shifted = pressKey('Enter', { shiftKey: true }, editor);
    expect(shifted.defaultPrevented).toBe(true);
    advance(10);
    expect(view.read(() => view.store.pool.getItemsByParentId(id('a')).length)).toBe(2);

    const enter = pressKey('Enter', {}, editor);
    expect(enter.defaultPrevented).toBe(true);
    expect(textOf(id('aone'))).toBe('first');
    await settle(20);
    const texts = view.read(() => view.store.pool.getItemsByParentId(id('a')).map((item) => item.text));
    expect(texts).toEqual(['first', '', 'atwo']);
    const created = view.read(() => view.store.pool.getItemsByParentId(id('a'))[1].id);
    expect(view.read(() => view.store.ui.editingItemId)).toBe(created);
    expect(document.activeElement).toBe(editorOf(created));
  });

  test('Escape ends the edit and saves what was typed', () => {
    view = viewHarness(sampleDocument());
    view.render(<Screen />);
    const editor = edit(id('aone'));
    type(editor, 'changed');
    const escape = pressKey('Escape', {}, editor);
    expect(escape.defaultPrevented).toBe(true);
    expect(view.read(() => view.store.ui.editingItemId)).toBeNull();
    expect(textOf(id('aone'))).toBe('changed');
  });

  test('an editor that was not started is not editable and ignores keys', () => {
    view = viewHarness(sampleDocument());
    view.render(<Screen />);
    edit(id('aone'));
    const other = editorOf(id('atwo'));
    expect(other.getAttribute('contenteditable')).toBe('false');
    pressKey('Enter', {}, other);
    advance(10);
    // Nothing was created after the item of the editor that was not started.
    expect(view.read(() => view.store.pool.getItemsByParentId(id('a')).at(-1)?.id)).toBe(id('atwo'));
  });
});

describe('saves that cannot run at once', () => {
  test('a save refused outside "edition" stays pending and is made when editing resumes', () => {
    view = viewHarness(sampleDocument());
    view.render(<Screen />);
    const editor = edit(id('aone'));
    type(editor, 'typed under a menu');
    // The context menu opens over the edited item; the delayed save falls due.
    view.change(() => view.store.ui.updateContextMenu({ isOpen: true, columnId: id('a'), itemId: id('aone'), x: 0, y: 0 }));
    advance(500);
    expect(textOf(id('aone'))).toBe('aone');

    view.change(() => view.store.ui.closeContextMenu());
    expect(textOf(id('aone'))).toBe('typed under a menu');
    // Saved once: a later end of the edit adds nothing.
    const steps = view.read(() => view.store.history.undoStack.length);
    pressKey('Escape', {}, editor);
    expect(view.read(() => view.store.history.undoStack.length)).toBe(steps);
  });

  test('Tab while editing indents the item, and the text typed before it is not lost with the old row', () => {
    view = viewHarness(sampleDocument());
    view.render(<Screen />);
    const editor = edit(id('atwo'));
    type(editor, 'atwo edited');
    const tab = pressKey('Tab', {}, editor);
    expect(tab.defaultPrevented).toBe(true);
    // The row now stands in the column of aone, made afresh.
    expect(view.read(() => view.store.pool.getItemById(id('atwo'))!.parent_id)).toBe(id('aone'));
    expect(textOf(id('atwo'))).toBe('atwo edited');
    advance(20);
    const moved = editorOf(id('atwo'));
    expect(moved).not.toBe(editor);
    expect(moved.textContent).toBe('atwo edited');
    expect(view.read(() => view.store.ui.editingItemId)).toBe(id('atwo'));
    expect(document.activeElement).toBe(moved);
    advance(600);
    expect(textOf(id('atwo'))).toBe('atwo edited');
  });

  test('undo first saves the typed text as a step of its own, then takes back exactly that step', async () => {
    view = viewHarness(sampleDocument());
    view.render(<Screen />);
    // One earlier step, so that there is something to undo.
    act(() => {
      execute(view.store, new ChangeFinishedCommand(Triggers.ChangeFinishedWithMouse, { itemId: id('b'), value: true }));
    });
    const editor = edit(id('aone'));
    type(editor, 'aone unsaved');
    pressKey('z', { ctrlKey: true }, editor);
    // The editor catches up once the key press is over.
    await act(async () => undefined);
    advance(50);
    expect(textOf(id('aone'))).toBe('aone');
    // The editor shows what the item holds, and holds nothing unsaved.
    expect(editorOf(id('aone')).textContent).toBe('aone');
    expect(view.read(() => view.store.pool.getItemById(id('b'))!.finished)).toBe(true);

    // Leaving the edit writes nothing back, and the next undo takes back the step before.
    pressKey('Escape', {}, editorOf(id('aone')));
    advance(600);
    expect(textOf(id('aone'))).toBe('aone');
    expect(view.read(() => view.store.history.undoStack.length)).toBe(1);
    pressKey('z', { ctrlKey: true });
    await act(async () => undefined);
    advance(50);
    expect(view.read(() => view.store.pool.getItemById(id('b'))!.finished)).toBe(false);
    expect(textOf(id('aone'))).toBe('aone');
    expect(view.read(() => view.store.history.redoStack.length)).toBe(2);
  });
});

describe('paste', () => {
  function pasteInto(displayed: string, clip: string, select?: [number, number]) {
    const element = document.createElement('div');
    element.textContent = displayed;
    document.body.appendChild(element);
    if (select) selectIn(element, select[0], select[1]);
    else window.getSelection()!.removeAllRanges();
    const setText = vi.fn();
    const restart = vi.fn();
    const cancel = vi.fn();
    const handler = createPasteHandler({
      element: () => element,
      setCurrentText: setText,
      maxLength: MAX_ITEM_TEXT_LENGTH,
      isEnabled: () => true,
      cancelPendingSave: cancel,
      onTextChange: restart,
    });
    const event = pasteEvent(clip);
    handler(event as unknown as ClipboardEvent);
    element.remove();
    return { text: element.textContent ?? '', event, setText, restart, cancel, caret: getCaretOffset(element) };
  }

  const long = 'x'.repeat(990);
  const paste30 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123';

  test.each([
    ['the caret in a 990-character text: only the first 10 characters fit', long, [500, 500], 10],
    ['20 characters selected: all 30 fit', long, [100, 120], 30],
    ['no caret: the piece goes first', 'abc', undefined, 30],
    ['a typed text already over the limit: nothing', 'y'.repeat(1005), [3, 3], 0],
  ] as const)('%s', (_name, displayed, select, inserted) => {
    const result = pasteInto(displayed, paste30, select ? [select[0], select[1]] : undefined);
    expect(result.event.defaultPrevented).toBe(true);
    expect(result.cancel).toHaveBeenCalled();
    const removed = select ? select[1] - select[0] : 0;
    expect(result.text.length).toBe(displayed.length - removed + inserted);
    if (inserted === 0) {
      expect(result.setText).not.toHaveBeenCalled();
      return;
    }
    const at = select ? select[0] : 0;
    expect(result.text.slice(at, at + inserted)).toBe(paste30.slice(0, inserted));
    expect(result.setText).toHaveBeenCalledWith(result.text);
    expect(result.restart).toHaveBeenCalled();
  });

  test('pasted line breaks become blanks: the item keeps one line of text', () => {
    view = viewHarness(sampleDocument());
    view.render(<Screen />);
    const editor = edit(id('aone'));
    selectIn(editor, 4);
    act(() => {
      editor.dispatchEvent(pasteEvent(' one\r\ntwo\nthree'));
    });
    expect(editor.textContent).toBe('aone one two three');
    expect(editor.childNodes).toHaveLength(1);
    expect(getCaretOffset(editor)).toBe(18);
    advance(500);
    expect(textOf(id('aone'))).toBe('aone one two three');
  });

  test('an editor that is not editing lets the paste through', () => {
    view = viewHarness(sampleDocument());
    view.render(<Screen />);
    const event = pasteEvent('x');
    act(() => {
      editorOf(id('a')).dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(false);
  });
});

describe('caret across items', () => {
  // A layout of 10 px characters, 20 characters to a line, lines 20 px high.
  const PER_LINE = 20;
  let restoreLayout: () => void;

  function lineOf(length: number, offset: number): number {
    const lines = Math.max(1, Math.ceil(length / PER_LINE));
    return Math.min(Math.floor(offset / PER_LINE), lines - 1);
  }

  function rect(line: number, x: number, width = 0): DOMRect {
    return { top: line * 20, bottom: line * 20 + 20, left: x, right: x + width, width, height: 20, x, y: line * 20 } as DOMRect;
  }

  beforeEach(() => {
    const rangeRects = Range.prototype.getClientRects;
    const elementBox = Element.prototype.getBoundingClientRect;
    Range.prototype.getClientRects = function (this: Range) {
      const node = this.startContainer;
      const text = node.nodeType === Node.TEXT_NODE ? (node as Text).data : (node.textContent ?? '');
      if (this.collapsed && node.nodeType === Node.TEXT_NODE) {
        const line = lineOf(text.length, this.startOffset);
        return [rect(line, (this.startOffset - line * PER_LINE) * 10)] as unknown as DOMRectList;
      }
      const lines = Math.max(1, Math.ceil(text.length / PER_LINE));
      return Array.from({ length: lines }, (_, line) => rect(line, 0, 200)) as unknown as DOMRectList;
    };
    Element.prototype.getBoundingClientRect = function (this: Element) {
      if (!this.classList.contains('editor')) return elementBox.call(this);
      const lines = Math.max(1, Math.ceil((this.textContent ?? '').length / PER_LINE));
      return { top: 0, bottom: lines * 20, left: 0, right: 200, width: 200, height: lines * 20, x: 0, y: 0 } as DOMRect;
    };
    restoreLayout = () => {
      Range.prototype.getClientRects = rangeRects;
      Element.prototype.getBoundingClientRect = elementBox;
    };
  });

  afterEach(() => restoreLayout());

  function docOf(upper: string, lower: string) {
    return [record('p', 'root', 'a0'), record('up', 'p', 'a0', { text: upper }), record('low', 'p', 'a1', { text: lower })];
  }

  test('ArrowDown on the last line at distance 3 edits the next item with the caret at 3 of its first line', () => {
    view = viewHarness(docOf('u'.repeat(25), 'l'.repeat(30)));
    view.render(<Screen />);
    const editor = edit(id('up'));
    selectIn(editor, 23);
    const down = pressKey('ArrowDown', {}, editor);
    expect(down.defaultPrevented).toBe(true);
    advance(20);
    expect(view.read(() => view.store.ui.editingItemId)).toBe(id('low'));
    const lower = editorOf(id('low'));
    expect(document.activeElement).toBe(lower);
    expect(getCaretOffset(lower)).toBe(3);
  });

  test('ArrowUp at the very start edits the item above at the start of its last line; inside a second line it only moves the caret', () => {
    view = viewHarness(docOf('u'.repeat(25), 'l'.repeat(30)));
    view.render(<Screen />);
    let editor = edit(id('low'));
    selectIn(editor, 25);
    const inside = pressKey('ArrowUp', {}, editor);
    expect(inside.defaultPrevented).toBe(false);
    expect(view.read(() => view.store.ui.editingItemId)).toBe(id('low'));

    editor = editorOf(id('low'));
    selectIn(editor, 0);
    const edge = pressKey('ArrowUp', {}, editor);
    expect(edge.defaultPrevented).toBe(true);
    advance(20);
    expect(view.read(() => view.store.ui.editingItemId)).toBe(id('up'));
    expect(getCaretOffset(editorOf(id('up')))).toBe(20);
  });

  test('ArrowUp at offset 5 of a one-line text lands at offset 5 of the line above, or at its end when shorter', () => {
    view = viewHarness(docOf('abc', 'lower text'));
    view.render(<Screen />);
    const editor = edit(id('low'));
    selectIn(editor, 5);
    pressKey('ArrowUp', {}, editor);
    advance(20);
    expect(getCaretOffset(editorOf(id('up')))).toBe(3);
  });

  test('ArrowUp in the first item of a column leaves the edit where it was', () => {
    view = viewHarness(docOf('abc', 'def'));
    view.render(<Screen />);
    const editor = edit(id('up'));
    selectIn(editor, 2);
    const up = pressKey('ArrowUp', {}, editor);
    expect(up.defaultPrevented).toBe(true);
    expect(view.read(() => view.store.ui.editingItemId)).toBe(id('up'));
  });

  test('the caret travels with undo: getCaretPosition answers the offset of the editor', () => {
    view = viewHarness(docOf('abcdef', 'x'));
    view.render(<Screen />);
    const editor = edit(id('up'));
    selectIn(editor, 4);
    let answer = -1;
    eventBus.emit('getCaretPosition', { itemId: id('up'), callback: (position) => (answer = position) });
    expect(answer).toBe(4);
    eventBus.emit('setCaretPosition', { itemId: id('up'), position: 99 });
    expect(getCaretOffset(editor)).toBe(6);
  });

  test('a caret given right after the edit starts (an indent while editing) is not moved to the end by the next frame', () => {
    view = viewHarness(docOf('abcdef', 'x'));
    view.render(<Screen />);
    view.change(() => view.store.ui.selectedItem(id('up')));
    act(() => {
      execute(view.store, new EnterEditCommand(Triggers.EnterEditWithKeyboard, { trigger: 'ENTER_SELECTED_ITEM' }));
    });
    const editor = editorOf(id('up'));
    // Before the frame in which the caret goes to the end.
    eventBus.emit('setCaretPosition', { itemId: id('up'), position: 2 });
    advance(50);
    expect(getCaretOffset(editor)).toBe(2);
  });
});
