// Shared pieces of the move, search and help end-to-end files: documents
// written as .vel files, real key presses through WebDriver actions, reading
// the document back from disk, and what the page shows of the tree lists.
import { existsSync, readFileSync } from 'node:fs';
import { waitFor } from './harness.mjs';
export { id, item } from './documents.mjs';

/** WebDriver key values of the keys these tests press. */
export const KEY = {
  Control: '\uE009',
  Shift: '\uE008',
  Tab: '\uE004',
  Enter: '\uE007',
  Escape: '\uE00C',
  ArrowLeft: '\uE012',
  ArrowUp: '\uE013',
  ArrowRight: '\uE014',
  ArrowDown: '\uE015',
  F1: '\uE031',
};

const value = (key) => KEY[key] ?? key;

/** Presses the keys one after the other, as a keyboard does (trusted events). */
export async function press(session, ...keys) {
  const actions = keys.flatMap((key) => [
    { type: 'keyDown', value: value(key) },
    { type: 'keyUp', value: value(key) },
  ]);
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
}

/** Presses `key` while `modifier` is held. */
export async function chord(session, modifier, key) {
  const actions = [
    { type: 'keyDown', value: value(modifier) },
    { type: 'keyDown', value: value(key) },
    { type: 'keyUp', value: value(key) },
    { type: 'keyUp', value: value(modifier) },
  ];
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
}

/** Types a text key by key. */
export const typeKeys = (session, text) => press(session, ...Array.from(text));

export function readDocument(path) {
  return existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : [];
}

/** Waits until the file on disk satisfies `check` (the autosave runs 500 ms after a change). */
export function waitForFile(path, check, what) {
  return waitFor(
    () => {
      try {
        const records = readDocument(path);
        return check(records) ? records : null;
      } catch {
        return null; // between the temporary file and its rename
      }
    },
    { what, timeout: 15000 },
  );
}

/** The texts of a parent's children in the file, in position order. */
export function childrenInFile(records, parentId) {
  return records
    .filter((record) => record.parent_id === parentId)
    .sort((a, b) => (a.position < b.position ? -1 : a.position > b.position ? 1 : 0))
    .map((record) => record.text);
}

/** What the open list dialog shows: title, description, rows and the highlighted index. */
export function dialogShown(session) {
  return session.execute(`
    const dialog = document.querySelector('.list-dialog');
    if (!dialog) return null;
    const rows = [...dialog.querySelectorAll('.tree-row')];
    return {
      title: dialog.querySelector('.w-header__title')?.textContent ?? null,
      description: dialog.querySelector('.w-header__description')?.textContent ?? null,
      rows: rows.map((row) => row.querySelector('.tree-row__text')?.textContent ?? ''),
      highlighted: rows.findIndex((row) => row.classList.contains('tree-row--highlighted')),
      message: dialog.querySelector('.list-dialog__message, .tree-picker__empty')?.textContent ?? null,
      focused: document.activeElement === dialog.querySelector('.w-search-input__field'),
      query: dialog.querySelector('.w-search-input__field')?.value ?? null,
    };`);
}

/** Waits for the list dialog to show and the query field to hold the focus. */
export function waitForDialog(session, check = () => true, what = 'the dialog') {
  return waitFor(
    async () => {
      const shown = await dialogShown(session);
      return shown && shown.focused && check(shown) ? shown : null;
    },
    { what },
  );
}

export function waitForNoDialog(session) {
  return waitFor(() => session.execute(`return !document.querySelector('.list-dialog');`), {
    what: 'the dialog to close',
  });
}

/** Runs `body(store)` in the page against the root store (the automation hook's). */
export function withStore(session, body, ...args) {
  return session.evaluate(
    `async (...args) => {
      const store = window.__VELLANES_PRINTING__?.store;
      if (!store) throw new Error('no store');
      return (${body})(store, ...args);
    }`,
    ...args,
  );
}

/** The selection, the opened path and the columns shown. */
export function uiState(session) {
  return withStore(
    session,
    `(store) => ({
      selection: [...store.ui.selection],
      path: [...store.ui.path],
      context: store.ui.context,
      columns: [...document.querySelectorAll('.column')].map((c) => c.getAttribute('data-id')),
      selectedRows: [...document.querySelectorAll('.item-container[data-state="selected"]')].map((r) => r.getAttribute('data-id')),
    })`,
  );
}
