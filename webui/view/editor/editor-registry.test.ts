import { describe, expect, test, vi } from 'vitest';
import { eventBus } from '../../document/event-bus';
import { registerEditor, type EditorEndpoint } from './editor-registry';

function endpoint(): EditorEndpoint {
  return {
    element: {} as HTMLElement,
    startEditing: vi.fn(),
    resumeEditing: vi.fn(),
    endEditing: vi.fn(),
    caretPosition: () => 0,
    setCaretPosition: vi.fn(),
    saveBeforeUndoRedo: vi.fn(),
  };
}

describe('the editor registry', () => {
  // This file's own copy of the registry has never had an editor on the page.
  test('an edit asked for before any editor is on the page waits for the editor of its item', () => {
    eventBus.emit('startEditing', { itemId: 'first', trigger: 'ENTER_NEW_ITEM' });
    const other = endpoint();
    const stopOther = registerEditor('other', other);
    expect(other.resumeEditing).not.toHaveBeenCalled();
    const first = endpoint();
    const stopFirst = registerEditor('first', first);
    expect(first.resumeEditing).toHaveBeenCalledWith({ itemId: 'first', trigger: 'ENTER_NEW_ITEM' });
    stopOther();
    stopFirst();
  });
});
