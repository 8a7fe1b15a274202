// @vitest-environment jsdom
import { runInAction } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { id, record } from '../document/test-fixtures';
import type { DialogPart, DialogRecord } from '../document/dialog-part';
import { createTestStore, standInDialog, type TestStore } from '../document/testing';
import { click, flush, hover, load, press, renderWithStore, rows, rowTexts, type Rendered, change } from '../view/pickers/render-testing';
import { TrashDialog } from './TrashDialog';
import { trashMenuOf } from './dialog-part';

let store: TestStore;
/** The move picker, which the restore opens. */
let moveMenu: DialogPart<DialogRecord>;
let view: Rendered;

const read = <T,>(fn: () => T): T => runInAction(fn);
const dialog = () => document.querySelector<HTMLElement>('.trash-dialog')!;
const button = (text: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.querySelector('.w-button__label')?.textContent === text);
const row = (text: string) => rows().find((r) => r.querySelector('.tree-row__text')?.textContent === text)!;
const box = (text: string) => row(text).querySelector<HTMLElement>('.tree-checkbox')!;
const boxState = (text: string) => {
  const el = box(text);
  return `${el.classList.contains('tree-checkbox--checked') ? 'checked' : 'clear'}${
    el.classList.contains('tree-checkbox--disabled') ? ',disabled' : ''
  }`;
};
const highlighted = () => rows().findIndex((r) => r.classList.contains('tree-row--highlighted'));
const trashed = () => read(() => store.pool.trashedItems.map((item) => item.text).sort());

// Under the trash: folder (child (grandchild), other), loose, and an empty text.
function trashDocument() {
  return [
    record('a', 'root', 'a0'),
    record('folder', 'trash', 'a0'),
    record('child', 'folder', 'a0'),
    record('grandchild', 'child', 'a0'),
    record('other', 'folder', 'a1'),
    record('loose', 'trash', 'a1'),
    record('blank', 'trash', 'a2', { text: '' }),
  ];
}

async function openTrash(): Promise<void> {
  change(() => trashMenuOf(store).set({ isOpen: true }));
  await flush();
}

beforeEach(async () => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  store = createTestStore(null);
  moveMenu = standInDialog(store, 'dialog-movemenu');
  view = await renderWithStore(store, <TrashDialog />);
});

afterEach(async () => {
  await view.unmount();
  document.body.innerHTML = '';
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('TrashDialog', () => {
  test('an empty trash: "Trash is empty" and only the Cancel button', async () => {
    load(store, [record('a', 'root', 'a0')]);
    await openTrash();
    expect(document.querySelector('.trash-dialog__empty')?.textContent).toBe('Trash is empty');
    expect([...document.querySelectorAll('.trash-dialog__footer .w-button__label')].map((el) => el.textContent)).toEqual([
      'Cancel',
    ]);
  });

  test('the tree: a "Trash" row without a box, every subtree expanded, "Untitled" for empty texts', async () => {
    load(store, trashDocument());
    await openTrash();
    expect(rowTexts()).toEqual(['Trash', 'folder', 'child', 'grandchild', 'other', 'loose', 'Untitled']);
    expect(rows()[0].querySelector('.tree-checkbox')).toBeNull();
    expect(rows()[0].querySelector('.fa-trash')).not.toBeNull();
    expect(button('Restore Selected')?.disabled).toBe(true);
  });

  test('siblings are listed by the collation of their keys', async () => {
    expect(new Intl.Collator().resolvedOptions().locale).toMatch(/^en/);
    load(store, [
      record('vee', 'trash', 'a0V'),
      record('kay', 'trash', 'a0k'),
      record('zed', 'trash', 'Zz'),
      record('aye', 'trash', 'a0'),
    ]);
    await openTrash();
    expect(rowTexts()).toEqual(['Trash', 'aye', 'kay', 'vee', 'zed']);
  });

  test('a child, then its parent: only the parent is chosen; the child is checked, disabled and deaf', async () => {
    load(store, trashDocument());
    await openTrash();
    click(box('child'));
    expect(boxState('child')).toBe('checked');
    expect(boxState('grandchild')).toBe('checked,disabled');
    click(box('folder'));
    expect(['folder', 'child', 'grandchild', 'other', 'loose'].map(boxState)).toEqual([
      'checked',
      'checked,disabled',
      'checked,disabled',
      'checked,disabled',
      'clear',
    ]);
    // Neither a box click, a row click nor Space changes a disabled node.
    click(box('child'));
    click(row('child'));
    hover(row('child'));
    press(dialog(), ' ');
    expect(boxState('child')).toBe('checked,disabled');
    // Choosing loose, then restoring: the ids in the order chosen.
    click(row('loose'));
    click(button('Restore Selected')!);
    expect(read(() => trashMenuOf(store).state.isOpen)).toBe(false);
    await flush();
    expect(read(() => [...store.ui.restoreItems])).toEqual([id('folder'), id('loose')]);
    expect(read(() => ({ ...moveMenu.state }))).toEqual({ isOpen: true, mode: 'restore' });
  });

  test('unchoosing a parent unchecks its whole subtree; the root row cannot be chosen', async () => {
    load(store, trashDocument());
    await openTrash();
    press(dialog(), ' '); // on the root row
    click(box('folder'));
    click(row('folder'));
    expect(['folder', 'child', 'grandchild'].map(boxState)).toEqual(['clear', 'clear', 'clear']);
    press(dialog(), 'Enter');
    await flush();
    expect(read(() => trashMenuOf(store).state.isOpen)).toBe(true);
    expect(read(() => moveMenu.state.isOpen)).toBe(false);
  });

  test('keys: arrows and Tab move the highlight without wrapping, Space toggles, Enter restores', async () => {
    load(store, trashDocument());
    await openTrash();
    const seen = [
      ['ArrowUp', false],
      ['ArrowDown', false],
      ['Tab', false],
      ['Tab', true],
    ].map(([key, shiftKey]) => {
      expect(press(dialog(), key as string, { shiftKey: shiftKey as boolean }).defaultPrevented).toBe(true);
      return highlighted();
    });
    expect(seen).toEqual([0, 1, 2, 1]);
    press(dialog(), ' ');
    expect(boxState('folder')).toBe('checked');
    for (let i = 0; i < 10; i++) press(dialog(), 'ArrowDown');
    expect(highlighted()).toBe(6);
    press(dialog(), 'Enter');
    await flush();
    expect(read(() => [...store.ui.restoreItems])).toEqual([id('folder')]);
  });

  test('empty the trash: confirmation; Cancel brings back the choice and highlight; Confirm empties it', async () => {
    load(store, trashDocument());
    await openTrash();
    click(box('loose'));
    hover(row('other'));
    click(button('Empty Trash')!);
    await flush();
    expect(read(() => store.ui.context)).toBe('dialog-confirm');
    expect(read(() => trashMenuOf(store).state.isOpen)).toBe(false);
    expect(document.querySelector('.w-confirm-dialog__message')?.textContent).toBe(
      'Are you sure you want to permanently delete all items in trash? This action cannot be undone.',
    );
    click(button('Cancel')!);
    await flush();
    expect(read(() => store.ui.context)).toBe('dialog-trashmenu');
    expect(boxState('loose')).toBe('checked');
    expect(highlighted()).toBe(rowTexts().indexOf('other'));

    // Meta with Delete asks too; this time the answer is yes.
    press(dialog(), 'Delete', { metaKey: true });
    await flush();
    click(button('Empty Trash')!);
    await flush();
    expect(read(() => trashMenuOf(store).state.isOpen)).toBe(false);
    expect(read(() => store.ui.confirmDialog.isOpen)).toBe(false);
    expect(trashed()).toEqual([]);
    expect(read(() => store.pool.items.length)).toBe(1);
    expect(read(() => store.history.undoStack.length)).toBe(1);
    change(() => store.history.undo());
    expect(trashed()).toEqual(['', 'child', 'folder', 'grandchild', 'loose', 'other']);
    expect(read(() => store.pool.getItemById(id('grandchild'))?.parent_id)).toBe(id('child'));
  });

  test('emptying an empty trash with the keys: the question, then nothing to undo', async () => {
    load(store, [record('a', 'root', 'a0')]);
    await openTrash();
    press(dialog(), 'Backspace', { metaKey: true });
    await flush();
    click(button('Empty Trash')!);
    await flush();
    expect(read(() => store.history.undoStack.length)).toBe(0);
    expect(read(() => store.ui.context)).toBe('none');
  });
});
