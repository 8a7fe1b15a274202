// The move and restore picker in the real program, driven with real keys:
// Ctrl+ArrowLeft on a selection, a query and Enter move the items under the
// target (read back from the document file after the autosave), Ctrl+Z puts
// them back; Enter at once moves to the end of the top level; the labels of
// the description; Escape in mode "restore", then Ctrl+ArrowLeft is a move.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, startDriven, waitFor, waitForPage } from './harness.mjs';
import {
  childrenInFile,
  chord,
  dialogShown,
  id,
  KEY,
  item,
  press,
  typeKeys,
  uiState,
  waitForDialog,
  waitForFile,
  waitForNoDialog,
  withStore,
} from './pickers-e2e.mjs';

const THIRTY = 'Thirty characters long, right!';
const TWENTY_FIVE = 'Exactly twenty-five chars';

const DOCUMENT = [
  item('inbox', 'root', 'a0', 'Inbox'),
  item('call', 'inbox', 'a0', 'Call plumber'),
  item('rent', 'inbox', 'a1', 'Pay rent'),
  item('projects', 'root', 'a1', 'Projects'),
  item('garden', 'projects', 'a0', 'Garden'),
  item('seeds', 'garden', 'a0', 'Seeds'),
  item('someday', 'root', 'a2', 'Someday'),
  item('labels', 'root', 'a3', 'Labels'),
  item('thirty', 'labels', 'a0', THIRTY),
  item('twentyfive', 'labels', 'a1', TWENTY_FIVE),
  item('blank', 'labels', 'a2', ''),
  item('old', 'trash', 'a0', 'Old note'),
];

/** Starts the program on a copy of the document; the first top-level item is selected at start. */
async function open(name) {
  const home = makeHome(name);
  const file = join(home.base, 'moves.vel');
  writeFileSync(file, JSON.stringify(DOCUMENT));
  const run = await startDriven(home, { args: [file] });
  try {
    await waitForPage(run.session, '.column');
    await waitFor(async () => (await uiState(run.session)).selection[0] === id('inbox'), { what: 'the first selection' });
  } catch (error) {
    await run.stop();
    throw error;
  }
  return { ...run, file };
}

/** Sets the selection in the interface state (items not on screen), then opens the picker with Ctrl+ArrowLeft. */
async function selectAndOpen(session, names, check) {
  await withStore(session, `(store, ids) => store.ui.selectedItem(ids)`, names.map(id));
  await waitFor(async () => (await uiState(session)).context === 'selection', { what: 'the selection context' });
  await chord(session, 'Control', 'ArrowLeft');
  return waitForDialog(session, check, 'the move picker');
}

test('Ctrl+ArrowLeft, a query and Enter move the selection under the target; Ctrl+Z puts it back in the file', async () => {
  const { session, stop, file } = await open('move-query');
  try {
    // A click on one child of the open Inbox column, a Ctrl+click on the other.
    await session.click(await session.find(`.item-container[data-id="${id('call')}"] .item`));
    await waitFor(async () => (await uiState(session)).selection[0] === id('call'), { what: 'Call plumber selected' });
    const rent = await session.find(`.item-container[data-id="${id('rent')}"] .item`);
    await session.cmd('POST', '/actions', {
      actions: [
        { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: KEY.Control }, { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, { type: 'keyUp', value: KEY.Control }] },
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pause', duration: 0 },
            { type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': rent }, x: 0, y: 0 },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerUp', button: 0 },
            { type: 'pause', duration: 0 },
          ],
        },
      ],
    });
    await session.cmd('DELETE', '/actions');
    await waitFor(async () => (await uiState(session)).selection.length === 2, { what: 'both children selected' });
    await chord(session, 'Control', 'ArrowLeft');
    const shown = await waitForDialog(session, (d) => d.title === 'Move Items', 'the move picker');
    assert.equal(shown.description, 'Choose a new location for 2 selected items');
    assert.equal(shown.highlighted, 0);
    // The moved items are never offered; Inbox, left without children, is a task here.
    assert.deepEqual(shown.rows, ['Root', 'Inbox', 'Projects', 'Garden', 'Seeds', 'Someday', 'Labels', THIRTY, TWENTY_FIVE, 'empty']);

    await typeKeys(session, 'seed');
    const narrowed = await waitForDialog(session, (d) => d.query === 'seed', 'the narrowed list');
    assert.deepEqual(narrowed.rows, ['Root', 'Projects', 'Garden', 'Seeds']);
    assert.equal(narrowed.highlighted, 3);

    await press(session, 'Enter');
    await waitForNoDialog(session);
    const moved = await waitForFile(file, (records) => childrenInFile(records, id('seeds')).length === 2, 'the moved items in the file');
    assert.deepEqual(childrenInFile(moved, id('seeds')), ['Call plumber', 'Pay rent']);
    assert.deepEqual(childrenInFile(moved, id('inbox')), []);
    // Selected, with the path and the columns open down to them.
    const state = await waitFor(async () => {
      const s = await uiState(session);
      return s.selectedRows.length === 2 ? s : null;
    }, { what: 'the moved selection' });
    assert.deepEqual(state.selection, [id('call'), id('rent')]);
    assert.deepEqual(state.path.slice(0, 3), [id('projects'), id('garden'), id('seeds')]);
    assert.ok(state.columns.includes(id('seeds')), `the column of Seeds is shown: ${state.columns}`);
    assert.deepEqual(state.selectedRows.sort(), [id('call'), id('rent')].sort());

    await chord(session, 'Control', 'z');
    const undone = await waitForFile(file, (records) => childrenInFile(records, id('inbox')).length === 2, 'the undone move in the file');
    for (const name of ['call', 'rent']) {
      const before = DOCUMENT.find((r) => r.id === id(name));
      const after = undone.find((r) => r.id === id(name));
      assert.deepEqual([after.parent_id, after.position], [before.parent_id, before.position], name);
    }
    assert.deepEqual(childrenInFile(undone, id('seeds')), []);
  } finally {
    await stop();
  }
});

test('Enter at once moves to the end of the top level; labels of the description; Escape in "restore", then a move', async () => {
  const { session, stop, file } = await open('move-root');
  try {
    // The root row is highlighted first: Enter right away moves to the top level's end.
    const shown = await selectAndOpen(session, ['garden'], (d) => d.title === 'Move Items');
    assert.equal(shown.description, 'Choose a new location for "Garden"');
    await press(session, 'Enter');
    await waitForNoDialog(session);
    const moved = await waitForFile(file, (records) => childrenInFile(records, 'root').at(-1) === 'Garden', 'Garden at the top level');
    assert.deepEqual(childrenInFile(moved, 'root'), ['Inbox', 'Projects', 'Someday', 'Labels', 'Garden']);
    assert.deepEqual(childrenInFile(moved, id('garden')), ['Seeds']);

    // The first 25 characters (code points) and "..." for longer texts, "Untitled" for an empty one.
    for (const [name, label] of [
      ['thirty', `"${THIRTY.slice(0, 25)}..."`],
      ['twentyfive', `"${TWENTY_FIVE}"`],
      ['blank', '"Untitled"'],
    ]) {
      const opened = await selectAndOpen(session, [name], (d) => d.title === 'Move Items');
      assert.equal(opened.description, `Choose a new location for ${label}`, name);
      await press(session, 'Escape');
      await waitForNoDialog(session);
    }

    // The trash dialog hands its choice to the picker in mode "restore".
    await withStore(session, `(store) => store.trashMenu.set({ isOpen: true })`);
    await waitFor(() => session.execute(`return !!document.querySelector('.trash-dialog .tree-row[data-id="${id('old')}"]');`), {
      what: 'the trash dialog',
    });
    await session.click(await session.find(`.trash-dialog .tree-row[data-id="${id('old')}"]`));
    await waitFor(
      () => session.execute(`return [...document.querySelectorAll('.trash-dialog button')].some((b) => b.textContent.includes('Restore Selected') && !b.disabled);`),
      { what: 'Restore Selected enabled' },
    );
    await session.execute(`[...document.querySelectorAll('.trash-dialog button')].find((b) => b.textContent.includes('Restore Selected')).click();`);
    const restoring = await waitForDialog(session, (d) => d.title === 'Restore Items', 'the picker in mode "restore"');
    assert.equal(restoring.description, 'Choose where to restore "Old note"');
    assert.equal(restoring.rows[0], 'Root');
    await press(session, 'Escape');
    await waitForNoDialog(session);
    assert.equal(await withStore(session, `(store) => store.moveMenu.state.mode ?? null`), null);
    assert.equal(await withStore(session, `(store, old) => store.pool.getItemById(old).parent_id`, id('old')), 'trash');

    const again = await selectAndOpen(session, ['someday'], (d) => d.title !== null);
    assert.equal(again.title, 'Move Items');
    assert.equal(again.description, 'Choose a new location for "Someday"');
    assert.equal((await dialogShown(session)).rows.includes('Someday'), false);
    await press(session, 'Escape');
    await waitForNoDialog(session);
    // Nothing of the restore reached the file.
    const last = await waitForFile(file, (records) => records.length === DOCUMENT.length, 'the document');
    assert.equal(last.find((r) => r.id === id('old')).parent_id, 'trash');
  } finally {
    await stop();
  }
});
