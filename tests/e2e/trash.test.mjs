// The trash dialog in the real program, opened from the main menu: trashed
// siblings listed by the web view's collation of their keys (the program runs
// in en_US.UTF-8); a child, then its parent chosen leaves only the parent,
// the child checked, disabled and deaf to clicks; Restore Selected hands the
// ids in the order chosen to the picker in "restore", and Enter on its root
// row restores them at the top level; Empty Trash asks, Cancel brings the
// same choice and highlight back, Confirm empties the trash in the file and
// Undo brings the items back into it. Items whose chain of parents is broken
// are neither listed nor removed.
//
// Set VELLANES_BUILD_DIR to run against another build of the program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, startDriven, waitFor, waitForPage } from './harness.mjs';
import { englishLocaleEnv, fromStore, hover, id, item, mainMenu, press, readDocument, trashedIn } from './tmpltrash-helpers.mjs';
import { waitForDialog } from './pickers-e2e.mjs';

const DOCUMENT = [
  item('alpha', 'root', 'a0', 'Alpha'),
  item('folder', 'root', 'a1', 'Folder'),
  item('child', 'folder', 'a0', 'Child'),
  item('grandchild', 'child', 'a0', 'Grandchild'),
  item('sibling', 'folder', 'a1', 'Sibling'),
  item('loose', 'root', 'a2', 'Loose'),
  // Already in the trash; plain order Zz, a0, a0V, a0k.
  item('vee', 'trash', 'a0V', 'Vee'),
  item('kay', 'trash', 'a0k', 'Kay'),
  item('zed', 'trash', 'Zz', 'Zed'),
  item('aye', 'trash', 'a0', 'Aye'),
  // A chain that reaches neither the top level nor the trash.
  item('stray', 'gone', 'a0', 'Stray'),
  item('straychild', 'stray', 'a0', 'Stray child'),
];

const trashOpen = (session) => session.execute(`return !!document.querySelector('.trash-dialog');`);
const confirmOpen = (session) => session.execute(`return !!document.querySelector('.w-confirm-dialog__message');`);

/** Rows of the trash dialog: text, level and the state of the check box. */
const trashRows = (session) =>
  session.execute(`return [...document.querySelectorAll('.trash-dialog .tree-row')].map((row) => {
    const box = row.querySelector('.tree-checkbox');
    return {
      text: row.querySelector('.tree-row__text').textContent,
      id: row.getAttribute('data-id'),
      highlighted: row.classList.contains('tree-row--highlighted'),
      box: box ? (box.classList.contains('tree-checkbox--checked') ? 'checked' : 'clear') + (box.classList.contains('tree-checkbox--disabled') ? ',disabled' : '') : null,
    };
  });`);
const boxes = async (session, ...names) => {
  const rows = await trashRows(session);
  return names.map((name) => rows.find((row) => row.id === id(name))?.box);
};

/** A real click on the element that the page script returns. */
async function clickReturned(session, script, args = []) {
  const ref = await session.execute(script, args);
  if (!ref) throw new Error(`nothing to click: ${script}`);
  await session.click(Object.values(ref)[0]);
}
const clickBox = (session, name) =>
  clickReturned(session, `return document.querySelector('.trash-dialog .tree-row[data-id="' + arguments[0] + '"] .tree-checkbox');`, [id(name)]);
const clickRow = (session, name) =>
  clickReturned(session, `return document.querySelector('.trash-dialog .tree-row[data-id="' + arguments[0] + '"] .tree-row__text');`, [id(name)]);
const clickButton = (session, scope, label) =>
  clickReturned(
    session,
    `const [scope, label] = arguments;
     const root = scope === 'confirm' ? document.querySelector('.w-confirm-dialog__message').closest('[role="dialog"], [role="alertdialog"]') : document.querySelector('.trash-dialog');
     return [...root.querySelectorAll('button')].find((b) => b.querySelector('.w-button__label')?.textContent === label) ?? null;`,
    [scope, label],
  );

async function openTrash(session) {
  await mainMenu(session, 'Trash');
  await waitFor(() => trashOpen(session), { what: 'the trash dialog' });
  await waitFor(async () => (await trashRows(session)).length > 0, { what: 'the trash rows' });
}

/**
 * The program on a document of its own, in the en_US.UTF-8 locale, with the
 * document open: every case starts from the same clean state.
 */
async function openDocument(name, records = DOCUMENT) {
  const home = makeHome(name);
  const file = join(home.base, 'trash.vel');
  writeFileSync(file, JSON.stringify(records));
  const locale = await englishLocaleEnv(home);
  assert.ok(locale, 'the en_US.UTF-8 locale is installed or can be made with localedef');
  const driven = await startDriven(home, { args: [file], extraEnv: locale });
  try {
    await waitForPage(driven.session, '.column');
    await waitFor(() => driven.session.execute(`return !!document.querySelector('.item-container[data-state="selected"]');`), {
      what: 'the opened document',
    });
  } catch (error) {
    await driven.stop();
    throw error;
  }
  const record = (key) => readDocument(file).find((r) => r.id === id(key));
  return { file, record, ...driven };
}

test('trashed siblings are listed by the collation of their keys; a broken chain is not listed', async () => {
  const { session, stop } = await openDocument('trash-order');
  try {
    assert.equal(await session.execute(`return new Intl.Collator().resolvedOptions().locale;`), 'en-US');
    await openTrash(session);
    const rows = await trashRows(session);
    assert.deepEqual(
      rows.map((row) => row.text),
      ['Trash', 'Aye', 'Kay', 'Vee', 'Zed'],
    );
    assert.equal(rows[0].box, null, 'the root row has no check box');
    await press(session, 'Escape');
    await waitFor(async () => !(await trashOpen(session)), { what: 'the trash dialog to close' });
  } finally {
    await stop();
  }
});

test('a child, then its parent: only the parent chosen, the child checked, disabled, deaf; Restore to Root', async () => {
  const { file, record, session, stop } = await openDocument('trash-restore');
  try {
    // The folder goes to the trash with its subtree (a click, then the Delete key).
    await clickReturned(session, `return document.querySelector('.item-container[data-id="' + arguments[0] + '"] .item');`, [id('folder')]);
    await waitFor(() => session.execute(`return document.querySelector('.item-container[data-id="' + arguments[0] + '"]')?.getAttribute('data-state') === 'selected';`, [id('folder')]), { what: 'Folder selected' });
    await press(session, 'Delete');
    await waitFor(() => record('folder').parent_id === 'trash', { what: 'Folder in the trash, in the file', timeout: 10000 });

    await openTrash(session);
    const texts = (await trashRows(session)).map((row) => row.text);
    const at = texts.indexOf('Folder');
    assert.deepEqual(texts.slice(at, at + 4), ['Folder', 'Child', 'Grandchild', 'Sibling'], 'the subtree expanded under its folder');
    assert.deepEqual(texts.filter((t) => ['Aye', 'Kay', 'Vee', 'Zed'].includes(t)), ['Aye', 'Kay', 'Vee', 'Zed']);

    await clickBox(session, 'child');
    await waitFor(async () => (await boxes(session, 'child'))[0] === 'checked', { what: 'Child chosen' });
    assert.deepEqual(await boxes(session, 'grandchild', 'folder'), ['checked,disabled', 'clear']);
    await clickBox(session, 'folder');
    await waitFor(async () => (await boxes(session, 'folder'))[0] === 'checked', { what: 'Folder chosen' });
    assert.deepEqual(await boxes(session, 'child', 'grandchild', 'sibling'), ['checked,disabled', 'checked,disabled', 'checked,disabled']);
    // Clicks on the disabled child, on its box and on its row, change nothing.
    await clickBox(session, 'child');
    await clickRow(session, 'child');
    await clickRow(session, 'grandchild');
    assert.deepEqual(await boxes(session, 'folder', 'child', 'grandchild'), ['checked', 'checked,disabled', 'checked,disabled']);
    // A row click chooses Kay, after the folder.
    await clickRow(session, 'kay');
    await waitFor(async () => (await boxes(session, 'kay'))[0] === 'checked', { what: 'Kay chosen' });

    await clickButton(session, 'trash', 'Restore Selected');
    // The picker's query field takes the focus a moment after it shows; Enter goes there.
    await waitForDialog(session, (shown) => shown.title === 'Restore Items', 'the restore picker with its field focused');
    assert.equal(await trashOpen(session), false);
    const picker = await fromStore(
      session,
      `return { mode: store.moveMenu.state.mode, items: [...store.ui.restoreItems], context: store.ui.context,
                title: document.querySelector('.move-menu .w-header__title, .move-menu h2')?.textContent ?? null,
                description: document.querySelector('.move-menu .w-header__description, .move-menu p')?.textContent ?? null,
                highlighted: document.querySelector('.move-menu .tree-row--highlighted .tree-row__text')?.textContent };`,
    );
    assert.deepEqual(picker, {
      mode: 'restore',
      items: [id('folder'), id('kay')],
      context: 'dialog-movemenu',
      title: 'Restore Items',
      description: 'Choose where to restore 2 selected items',
      highlighted: 'Root',
    });

    // Enter on the root row: both at the end of the top level, selected.
    await press(session, 'Enter');
    await waitFor(() => record('folder').parent_id === 'root' && record('kay').parent_id === 'root', {
      what: 'the restored items in the file',
      timeout: 10000,
    });
    const records = readDocument(file);
    const top = records.filter((r) => r.parent_id === 'root').sort((a, b) => (a.position < b.position ? -1 : 1));
    assert.deepEqual(top.map((r) => r.text).slice(0, 2), ['Alpha', 'Loose']);
    assert.deepEqual(new Set(top.slice(2).map((r) => r.text)), new Set(['Folder', 'Kay']));
    assert.equal(record('child').parent_id, id('folder'));
    const after = await waitFor(
      () =>
        fromStore(
          session,
          `return !document.querySelector('.move-menu') && { selection: [...store.ui.selection].sort(), restoreItems: store.ui.restoreItems.length,
             shown: [...document.querySelectorAll('.column[data-id="root"] .item-container[data-state="selected"] .editor')].map((e) => e.textContent).sort() };`,
        ),
      { what: 'the picker to close' },
    );
    assert.deepEqual(after, { selection: [id('folder'), id('kay')].sort(), restoreItems: 0, shown: ['Folder', 'Kay'] });
  } finally {
    await stop();
  }
});

/** The document after the restore above: Folder and Kay back at the top level. */
const AFTER_RESTORE = DOCUMENT.map((record) =>
  record.id === id('folder') ? { ...record, position: 'a3' } : record.id === id('kay') ? { ...record, parent_id: 'root', position: 'a4' } : record,
);

test('Empty Trash asks; Cancel brings back the choice and highlight; Confirm empties the file; Undo brings them back', async () => {
  const { file, session, stop } = await openDocument('trash-empty', AFTER_RESTORE);
  try {
    await openTrash(session);
    assert.deepEqual((await trashRows(session)).map((row) => row.text), ['Trash', 'Aye', 'Vee', 'Zed']);
    await clickBox(session, 'zed');
    await hover(session, `.trash-dialog .tree-row[data-id="${id('vee')}"]`);
    await waitFor(async () => (await trashRows(session)).find((row) => row.highlighted)?.text === 'Vee', { what: 'Vee highlighted' });
    const before = await trashRows(session);

    await clickButton(session, 'trash', 'Empty Trash');
    await waitFor(() => confirmOpen(session), { what: 'the confirmation' });
    assert.equal(await trashOpen(session), false);
    assert.equal(
      await session.execute(`return document.querySelector('.w-confirm-dialog__message').textContent;`),
      'Are you sure you want to permanently delete all items in trash? This action cannot be undone.',
    );
    assert.equal(await fromStore(session, `return store.ui.context;`), 'dialog-confirm');

    await clickButton(session, 'confirm', 'Cancel');
    await waitFor(async () => (await trashOpen(session)) && !(await confirmOpen(session)), { what: 'the trash dialog back' });
    assert.deepEqual(await trashRows(session), before, 'the same choice and the same highlighted row');
    assert.equal(trashedIn(readDocument(file)).length, 3);

    await clickButton(session, 'trash', 'Empty Trash');
    await waitFor(() => confirmOpen(session), { what: 'the confirmation again' });
    await clickButton(session, 'confirm', 'Empty Trash');
    await waitFor(() => trashedIn(readDocument(file)).length === 0, { what: 'an empty trash in the file', timeout: 10000 });
    const emptied = readDocument(file);
    assert.deepEqual(
      emptied.map((r) => r.text).sort(),
      ['Alpha', 'Child', 'Folder', 'Grandchild', 'Kay', 'Loose', 'Sibling', 'Stray', 'Stray child'],
      'only the trashed items are gone; the broken chain stays',
    );
    assert.equal(await trashOpen(session), false);
    assert.equal(await confirmOpen(session), false);

    await press(session, { key: 'z', down: ['Control'] });
    await waitFor(() => trashedIn(readDocument(file)).length === 3, { what: 'the trashed items back in the file', timeout: 10000 });
    assert.deepEqual(
      trashedIn(readDocument(file)).map((r) => [r.text, r.parent_id, r.position]).sort(),
      [
        ['Aye', 'trash', 'a0'],
        ['Vee', 'trash', 'a0V'],
        ['Zed', 'trash', 'Zz'],
      ],
    );
  } finally {
    await stop();
  }
});
