// The search dialog in the real program, driven with real keys: 250 items,
// a blank query lists the first 100 in depth-first order; a query finds an
// item beyond them and Enter opens the columns down to it; a match four
// levels deep stands under its three ancestors, and choosing an ancestor
// selects it; an empty document; Escape keeps the selection.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, startDriven, waitFor, waitForPage } from './harness.mjs';
import { chord, id, item, press, typeKeys, uiState, waitForDialog, waitForNoDialog } from './pickers-e2e.mjs';

const DIGITS = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
const key = (i) => 'a' + DIGITS[i];
const nameOf = (n) => `i${String(n).padStart(4, '0')}x`;

/**
 * 250 items "Item 1" to "Item 250", numbered in depth-first position order:
 * top-level folders 1, 51, 101 and 151 hold the 49 items after them, 201
 * holds 202-246, then a chain Item 247 > Item 248 > Item 249 > Item 250.
 */
function bigDocument() {
  const records = [];
  let top = 0;
  for (let n = 1; n <= 246; ) {
    const folder = n;
    records.push(item(nameOf(folder), 'root', key(top++), `Item ${folder}`));
    n++;
    for (let child = 0; child < 49 && n <= 246; child++, n++) {
      records.push(item(nameOf(n), nameOf(folder), key(child), `Item ${n}`));
    }
  }
  records.push(item(nameOf(247), 'root', key(top++), 'Item 247'));
  records.push(item(nameOf(248), nameOf(247), 'a0', 'Item 248'));
  records.push(item(nameOf(249), nameOf(248), 'a0', 'Item 249'));
  records.push(item(nameOf(250), nameOf(249), 'a0', 'Item 250'));
  return records;
}

async function open(name, records) {
  const home = makeHome(name);
  const file = join(home.base, 'search.vel');
  writeFileSync(file, JSON.stringify(records));
  const run = await startDriven(home, { args: [file] });
  try {
    await waitForPage(run.session, '.column');
  } catch (error) {
    await run.stop();
    throw error;
  }
  return run;
}

async function openSearch(session, check = () => true) {
  await chord(session, 'Control', 'f');
  return waitForDialog(session, (d) => d.title === 'Search Tasks' && check(d), 'the search dialog');
}

const until = (session, check, what) =>
  waitFor(async () => {
    const state = await uiState(session);
    return check(state) ? state : null;
  }, { what });

test('250 items: the first 100 for a blank query; a query finds item 200 and Enter opens the columns to it', async () => {
  const records = bigDocument();
  assert.equal(records.length, 250);
  const { session, stop } = await open('search-big', records);
  try {
    await until(session, (s) => s.selection[0] === id(nameOf(1)), 'the first selection');
    const blank = await openSearch(session, (d) => d.rows.length > 0);
    assert.deepEqual(blank.rows, Array.from({ length: 100 }, (_, i) => `Item ${i + 1}`));
    assert.equal(blank.highlighted, 0);

    await typeKeys(session, 'item 200');
    const found = await waitForDialog(session, (d) => d.query === 'item 200', 'the matches');
    assert.deepEqual(found.rows, ['Item 151', 'Item 200']);
    assert.equal(found.highlighted, 1);
    await press(session, 'Enter');
    await waitForNoDialog(session);
    const chosen = await until(session, (s) => s.selection[0] === id(nameOf(200)), 'Item 200 selected');
    assert.deepEqual(chosen.selection, [id(nameOf(200))]);
    assert.deepEqual(chosen.path, [id(nameOf(151)), id(nameOf(200))]);
    const columns = await until(session, (s) => s.columns.includes(id(nameOf(200))), 'the columns down to Item 200');
    assert.deepEqual(columns.columns.slice(-3), ['root', id(nameOf(151)), id(nameOf(200))]);
    assert.deepEqual(columns.selectedRows, [id(nameOf(200))]);

    // Four levels deep: under its three ancestors, indented 16 + 3 x 24 px.
    await openSearch(session);
    await typeKeys(session, 'item 250');
    const deep = await waitForDialog(session, (d) => d.query === 'item 250', 'the deep match');
    assert.deepEqual(deep.rows, ['Item 247', 'Item 248', 'Item 249', 'Item 250']);
    assert.equal(deep.highlighted, 3);
    const indents = await session.execute(
      `return [...document.querySelectorAll('.list-dialog .tree-row__content')].map((c) => getComputedStyle(c).paddingLeft);`,
    );
    assert.deepEqual(indents, ['16px', '40px', '64px', '88px']);
    // Choosing an ancestor shown only for context selects that ancestor.
    await session.click(await session.find(`.list-dialog .tree-row[data-id="${id(nameOf(248))}"]`));
    await waitForNoDialog(session);
    const ancestor = await until(session, (s) => s.selection[0] === id(nameOf(248)), 'Item 248 selected');
    assert.deepEqual(ancestor.path, [id(nameOf(247)), id(nameOf(248))]);

    // Escape leaves the selection and the columns as they were.
    const before = await until(session, (s) => s.selectedRows.length === 1, 'a settled view');
    await openSearch(session);
    await typeKeys(session, 'item 7');
    await waitForDialog(session, (d) => d.query === 'item 7', 'the query');
    await press(session, 'Escape');
    await waitForNoDialog(session);
    const after = await uiState(session);
    assert.deepEqual(
      { selection: after.selection, path: after.path, columns: after.columns },
      { selection: before.selection, path: before.path, columns: before.columns },
    );
    // The next opening starts blank on row 0.
    const reopened = await openSearch(session, (d) => d.rows.length > 0);
    assert.equal(reopened.query, '');
    assert.equal(reopened.highlighted, 0);
  } finally {
    await stop();
  }
});

test('a document without active items: "No tasks available", then "No tasks found"; Enter does nothing', async () => {
  const { session, stop } = await open('search-empty', [item('gone', 'trash', 'a0', 'Thrown away')]);
  try {
    await until(session, (s) => s.context === 'none', 'the context "none"');
    const blank = await openSearch(session);
    assert.deepEqual([blank.rows, blank.message], [[], 'No tasks available']);
    await typeKeys(session, 'thrown');
    const none = await waitForDialog(session, (d) => d.query === 'thrown', 'the query');
    assert.deepEqual([none.rows, none.message], [[], 'No tasks found']);
    // Keys arrive in order: a key typed after Enter still lands in the open field.
    await press(session, 'Enter', 'x');
    const still = await waitForDialog(session, (d) => d.query === 'thrownx', 'the dialog to stay');
    assert.equal(still.message, 'No tasks found');
    assert.deepEqual((await uiState(session)).selection, []);
  } finally {
    await stop();
  }
});
