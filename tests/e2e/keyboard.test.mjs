// The keyboard of the real window, through the display server: Shift+Tab
// (which the web view reports without a key name) unindents from the
// selection and from the edit, without moving the focus; Ctrl+Z with typing
// not yet saved takes back just that typing, then the step before; Space on
// a mixed selection finishes every item anew; Escape out of the main menu
// leaves the arrows to the columns. Each result is read back from the file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sleep, waitFor } from './harness.mjs';
import { id, item, readDocument } from './documents.mjs';
import { openWithDesktop } from './desktop.mjs';
import { waitForFile } from './pickers-e2e.mjs';

const DONE_BEFORE = '2024-05-02T08:00:00.000Z';

const DOCUMENT = [
  item('alpha', 'root', 'a0', 'Alpha'),
  item('beta', 'root', 'a1', 'Beta'),
  item('alphaone', 'alpha', 'a0', 'Alpha one'),
  item('alphatwo', 'alpha', 'a1', 'Alpha two'),
  item('alphathree', 'alpha', 'a2', 'Alpha three', { finished: true, finishedAt: DONE_BEFORE }),
];

const row = (name) => `.item-container[data-id="${id(name)}"]`;
const record = (file, name) => readDocument(file).find((r) => r.id === id(name));

const openDocument = (name) => openWithDesktop(name, DOCUMENT, row('alphaone'));

const stateOf = (session, name) =>
  session.execute(`return document.querySelector(arguments[0])?.getAttribute('data-state') ?? null;`, [row(name)]);
const editorText = (session, name) =>
  session.execute(`return document.querySelector(arguments[0] + ' .editor')?.textContent ?? null;`, [row(name)]);
/** The focused element: the item being edited, the page itself, or what else holds the focus. */
const focused = (session) =>
  session.execute(`const e = document.activeElement;
    const row = e?.closest?.('.item-container');
    if (row && e.classList.contains('editor')) return 'editor of ' + row.getAttribute('data-id');
    return e === document.body || e === null ? 'page' : e.tagName + '.' + e.className;`);

/** Selects the item with a real click on its row, away from its text. */
async function select(desktop, session, name) {
  const box = await session.execute(
    `const r = document.querySelector(arguments[0] + ' > .item').getBoundingClientRect();
     return { x: r.right - 12, y: r.top + r.height / 2 };`,
    [row(name)],
  );
  await desktop.moveTo(box);
  await desktop.press();
  await desktop.release();
  await waitFor(async () => (await stateOf(session, name)) === 'selected', { what: `${name} selected` });
}

async function startEditing(desktop, session, name) {
  await desktop.key('Return');
  await waitFor(async () => (await focused(session)) === `editor of ${id(name)}`, { what: `the edit of ${name}` });
  await sleep(100);
}

for (const from of ['selection', 'edition']) {
  test(`Shift+Tab unindents from the ${from}; the focus stays, typing goes into the unindented item`, async () => {
    const { file, desktop, session, stop } = await openDocument(`shift-tab-${from}`);
    try {
      await select(desktop, session, 'alphatwo');
      if (from === 'edition') await startEditing(desktop, session, 'alphatwo');
      await desktop.key('shift+Tab');
      await waitForFile(file, (records) => records.find((r) => r.id === id('alphatwo'))?.parent_id === 'root', 'the unindent in the file');
      const roots = readDocument(file)
        .filter((r) => r.parent_id === 'root')
        .sort((a, b) => (a.position < b.position ? -1 : 1))
        .map((r) => r.text);
      assert.deepEqual(roots, ['Alpha', 'Alpha two', 'Beta']);
      await sleep(300);
      // The focus went nowhere: in the edited item, or on the page (the moved row is drawn anew).
      const kept = from === 'edition' ? [`editor of ${id('alphatwo')}`] : ['page', `editor of ${id('alphatwo')}`];
      assert.ok(kept.includes(await focused(session)), `the focus is on ${await focused(session)}`);
      assert.equal(await stateOf(session, 'alphatwo'), from === 'edition' ? 'editing' : 'selected');

      if (from === 'edition') {
        await desktop.type(' moved');
        await waitForFile(file, (records) => records.find((r) => r.id === id('alphatwo'))?.text === 'Alpha two moved', 'the typing in the file');
        assert.equal(record(file, 'alphaone').text, 'Alpha one');
        assert.equal(record(file, 'alphathree').text, 'Alpha three');
      } else {
        // Shift+Tab again: a top-level item cannot go further; nothing else moves, the focus stays.
        await desktop.key('shift+Tab');
        await sleep(700);
        assert.equal(record(file, 'alphatwo').parent_id, 'root');
        assert.ok(kept.includes(await focused(session)), `the focus is on ${await focused(session)}`);
      }
    } finally {
      await stop();
    }
  });
}

for (const from of ['selection', 'edition']) {
  test(`Ctrl+Z with typing not yet saved, entered from the ${from}: that typing goes, then the step before`, async () => {
    const { file, desktop, session, stop } = await openDocument(`undo-typing-${from}`);
    try {
      await select(desktop, session, 'beta');
      let before;
      if (from === 'selection') {
        // The step before: Beta finished.
        await desktop.key('space');
        await waitForFile(file, (records) => records.find((r) => r.id === id('beta'))?.finished === true, 'Beta finished');
        await startEditing(desktop, session, 'beta');
        before = 'Beta';
      } else {
        // The step before: typing saved while editing.
        await startEditing(desktop, session, 'beta');
        await desktop.type(' one');
        await waitForFile(file, (records) => records.find((r) => r.id === id('beta'))?.text === 'Beta one', 'the first typing saved');
        before = 'Beta one';
      }
      await desktop.type(' two');
      await desktop.key('ctrl+z');
      await waitForFile(file, (records) => records.find((r) => r.id === id('beta'))?.text === before, 'the unsaved typing undone in the file');
      await waitFor(async () => (await editorText(session, 'beta')) === before, { what: 'the unsaved typing undone on screen' });
      assert.equal(record(file, 'beta').finished, from === 'selection');

      // The second undo takes back the step before, once, and it stays so.
      await desktop.key('ctrl+z');
      if (from === 'selection') {
        await waitForFile(file, (records) => records.find((r) => r.id === id('beta'))?.finished === false, 'the finish undone');
        assert.equal(record(file, 'beta').text, 'Beta');
      } else {
        await waitForFile(file, (records) => records.find((r) => r.id === id('beta'))?.text === 'Beta', 'the saved typing undone');
      }
      await waitFor(async () => (await editorText(session, 'beta')) === 'Beta', { what: 'Beta on screen' });
      await sleep(800);
      assert.equal(record(file, 'beta').text, 'Beta');

      // Escape writes nothing back.
      await desktop.key('Escape');
      await sleep(900);
      assert.deepEqual([record(file, 'beta').text, await editorText(session, 'beta')], ['Beta', 'Beta']);
    } finally {
      await stop();
    }
  });
}

test('Space on a mixed selection finishes every item, those already finished stamped anew', async () => {
  const { file, desktop, session, stop } = await openDocument('space-mixed');
  try {
    await select(desktop, session, 'alphatwo');
    await desktop.key('shift+Down');
    await waitFor(async () => (await stateOf(session, 'alphathree')) === 'selected', { what: 'two items selected' });
    const pressed = Date.now();
    await desktop.key('space');
    await waitForFile(file, (records) => records.find((r) => r.id === id('alphatwo'))?.finished === true, 'the finish in the file');
    for (const name of ['alphatwo', 'alphathree']) {
      const { finished, finishedAt, updatedAt } = record(file, name);
      assert.equal(finished, true, name);
      assert.ok(Date.parse(finishedAt) >= pressed - 2000, `${name} finished at ${finishedAt}`);
      assert.equal(updatedAt, finishedAt, name);
    }
    assert.equal(record(file, 'alphaone').finished, false);
  } finally {
    await stop();
  }
});

test('Escape out of the main menu leaves the arrows to the columns', async () => {
  const { desktop, session, stop } = await openDocument('menu-escape');
  try {
    await select(desktop, session, 'alpha');
    await desktop.click('.menu-icon-trigger:has(.fa-bars)');
    await waitFor(() => session.execute(`return !!document.querySelector('.file-menu');`), { what: 'the main menu' });
    await desktop.key('Escape');
    await waitFor(() => session.execute(`return !document.querySelector('.file-menu');`), { what: 'the menu closed' });
    await desktop.key('Down');
    await waitFor(async () => (await stateOf(session, 'beta')) === 'selected', { what: 'Beta selected by ArrowDown' });
    await sleep(300);
    assert.equal(await session.execute(`return !!document.querySelector('.file-menu');`), false);
    assert.equal(await focused(session), 'page');
  } finally {
    await stop();
  }
});

// Siblings that share one order key, as a file written elsewhere may hold
// them (in the file: d, b, c; shown by key, then id: b, c, d). Enter in the
// editor adds the new item right below the edited one, and Tab indents under
// the row shown above; the first change in their list gives each a key of
// its own, in the order shown.
const SHARED = [
  item('sharea', 'root', 'a0', 'A'),
  item('shared', 'root', 'a1', 'D'),
  item('shareb', 'root', 'a1', 'B'),
  item('sharec', 'root', 'a1', 'C'),
];
const shownRoots = (session) =>
  session.execute(`return [...document.querySelectorAll('.column[data-id="root"] .item-container')].map((row) => row.querySelector('.editor')?.textContent ?? '');`);
const rootsOf = (records) =>
  records
    .filter((r) => r.parent_id === 'root')
    .sort((a, b) => (a.position < b.position ? -1 : a.position > b.position ? 1 : 0))
    .map((r) => r.text);

const distinctKeys = (records) => new Set(records.filter((r) => r.parent_id === 'root').map((r) => r.position)).size === rootsOf(records).length;

test('siblings sharing a key: Enter in the editor adds the new item right below the edited row', async () => {
  const { file, desktop, session, stop } = await openWithDesktop('shared-keys-enter', SHARED, row('sharec'));
  try {
    assert.deepEqual(await shownRoots(session), ['A', 'B', 'C', 'D']);
    await select(desktop, session, 'shareb');
    await startEditing(desktop, session, 'shareb');
    await desktop.key('End');
    await desktop.key('Return');
    await waitFor(async () => (await shownRoots(session)).length === 5, { what: 'the new row' });
    await desktop.type('New');
    await desktop.key('Escape');
    const records = await waitForFile(file, (list) => list.some((r) => r.text === 'New'), 'the new item in the file');
    assert.deepEqual(rootsOf(records), ['A', 'B', 'New', 'C', 'D']);
    assert.ok(distinctKeys(records), 'every top-level item has a key of its own');
    assert.deepEqual(await shownRoots(session), ['A', 'B', 'New', 'C', 'D']);
  } finally {
    await stop();
  }
});

test('siblings sharing a key: Tab indents under the row shown above', async () => {
  const { file, desktop, session, stop } = await openWithDesktop('shared-keys-tab', SHARED, row('sharec'));
  try {
    await select(desktop, session, 'sharec');
    await desktop.key('Tab');
    const records = await waitForFile(file, (list) => list.find((r) => r.id === id('sharec'))?.parent_id !== 'root', 'the indent in the file');
    assert.equal(records.find((r) => r.id === id('sharec')).parent_id, id('shareb'));
    assert.deepEqual(rootsOf(records), ['A', 'B', 'D']);
    assert.ok(distinctKeys(records), 'every top-level item has a key of its own');
  } finally {
    await stop();
  }
});
