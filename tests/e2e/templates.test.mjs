// A new document from a template in the real program, through the main menu,
// the template dialog and GTK's own save dialog (driven with xdotool): an
// existing file brings GTK's overwrite question, and declining it leaves the
// file and the open document with its history; "Website Creation" to a new
// path writes the checklist, opens it and puts it first in the recent files;
// a folder the program may not write to ends in a toast with the error.
//
// Set VELLANES_BUILD_DIR to run against another build of the program.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, root, sleep, startDriven, waitFor, waitForPage } from './harness.mjs';
import {
  chooseInSaveDialog,
  fromStore,
  id,
  isVisible,
  item,
  mainMenu,
  press,
  pressIn,
  programFor,
  questionOver,
  readDocument,
  saveDialog,
} from './tmpltrash-helpers.mjs';

// The checklist as written down by hand, one line per level-2 node:
//   Top > Level 2: "a" ("b", "c"); "d".
// Its texts in tree order: each node before its children.
function checklistTexts() {
  const text = readFileSync(join(root, 'webui', 'templates', 'website-creation.fixture.txt'), 'utf8');
  const out = [];
  let top = null;
  for (const line of text.split('\n').filter((l) => l.trim() !== '')) {
    const [, topText, levelTwo, rest] = /^(.+?) > (.+?): (.*)\.$/.exec(line);
    if (topText !== top) out.push((top = topText));
    out.push(levelTwo);
    for (const part of rest.split('; ')) {
      const [, three, fours] = /^"([^"]*)"(?: \((.*)\))?$/.exec(part);
      out.push(three);
      if (fours !== undefined) for (const m of fours.matchAll(/"([^"]*)"/g)) out.push(m[1]);
    }
  }
  return out;
}

const OPEN_DOCUMENT = [item('alpha', 'root', 'a0', 'Alpha'), item('beta', 'root', 'a1', 'Beta')];

const templateDialogOpen = (session) => session.execute(`return !!document.querySelector('.template-dialog');`);
const selectedTexts = (session) =>
  session.execute(
    `return [...document.querySelectorAll('.item-container[data-state="selected"] .editor')].map((e) => e.textContent);`,
  );
const recentOnDisk = (home) => {
  const file = join(home.dataDir, 'configuration.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')).recentFiles?.value ?? [] : [];
};

/** Main menu, "New from Template", Enter on the first row: GTK's save dialog. */
async function startWebsiteTemplate(session) {
  await mainMenu(session, 'New from Template');
  await waitFor(() => templateDialogOpen(session), { what: 'the template dialog' });
  // The list takes the focus 50 ms after opening; the first row is highlighted.
  await waitFor(
    () => session.execute(`return document.activeElement?.classList.contains('template-dialog__list') ?? false;`),
    { what: 'the focused template list' },
  );
  assert.equal(
    await session.execute(`return document.querySelector('.template-row--selected')?.getAttribute('data-template');`),
    'website-creation',
  );
  await press(session, 'Enter');
  await waitFor(async () => !(await templateDialogOpen(session)), { what: 'the template dialog to close' });
  return saveDialog();
}

describe('New from Template in the real program', () => {
  let home;
  let session;
  let stop;
  let openFile;

  before(async () => {
    home = makeHome('templates');
    openFile = join(home.base, 'open.vel');
    writeFileSync(openFile, JSON.stringify(OPEN_DOCUMENT));
    ({ session, stop } = await startDriven(home, { binary: programFor(home), args: [openFile] }));
    await waitForPage(session, '.column');
    await waitFor(async () => (await selectedTexts(session))[0] === 'Alpha', { what: 'the opened document' });
  });

  after(async () => {
    await stop?.();
  });

  test('an existing file: GTK asks; declining keeps its bytes and the open document with its undo history', async () => {
    // One edit, saved: the open document has something to undo.
    await press(session, 'Enter');
    await waitFor(
      () => session.execute(`return document.activeElement?.closest('.item-container')?.getAttribute('data-state') === 'editing';`),
      { what: 'the editor' },
    );
    await press(session, ' ', 'x');
    await press(session, 'Escape');
    await waitFor(() => readDocument(openFile).find((r) => r.id === id('alpha')).text === 'Alpha x', {
      what: 'the edit in the file',
      timeout: 10000,
    });
    const bytes = readFileSync(openFile, 'utf8');

    const chooser = await startWebsiteTemplate(session);
    await chooseInSaveDialog(chooser, openFile);
    const question = await questionOver(chooser);
    await pressIn(question, 'Escape');
    await waitFor(async () => !(await isVisible(question)), { what: 'the question to go' });
    assert.equal(await isVisible(chooser), true, 'declining the overwrite returns to the save dialog');
    await pressIn(chooser, 'Escape');
    await waitFor(async () => !(await isVisible(chooser)), { what: 'the save dialog to close' });

    const state = await waitFor(
      () =>
        fromStore(
          session,
          `return store.ui.context === 'selection' && { file: store.file.currentFile, undo: store.history.undoStack.length, items: store.pool.items.length };`,
        ),
      { what: 'the document back in the window' },
    );
    assert.deepEqual(state, { file: openFile, undo: 1, items: 2 });
    assert.equal(readFileSync(openFile, 'utf8'), bytes);
    assert.deepEqual(await selectedTexts(session), ['Alpha x']);
    // Its history is whole: Undo takes the edit back, in the file too.
    await press(session, { key: 'z', down: ['Control'] });
    await waitFor(() => readDocument(openFile).find((r) => r.id === id('alpha')).text === 'Alpha', {
      what: 'the undone edit in the file',
      timeout: 10000,
    });
  });

  test('"Website Creation" to a new path: the checklist in the file, its first item selected, first in the recent files, nothing to undo', async () => {
    const target = join(home.base, 'site.vel');
    const chooser = await startWebsiteTemplate(session);
    await chooseInSaveDialog(chooser, target);
    await waitFor(async () => !(await isVisible(chooser)), { what: 'the save dialog to close' });
    await waitFor(() => existsSync(target) && readDocument(target).length === 830, { what: 'the new file', timeout: 20000 });

    const records = readDocument(target);
    assert.deepEqual(
      records.map((r) => r.text),
      checklistTexts(),
      'the file lists the checklist in the order it was generated',
    );
    const seen = new Set();
    for (const record of records) {
      assert.ok(record.parent_id === 'root' || seen.has(record.parent_id), `${record.text}: its parent comes first`);
      seen.add(record.id);
      assert.equal(record.createdAt, record.updatedAt);
      assert.equal(record.finished, false);
    }
    assert.equal(records.filter((r) => r.parent_id === 'root').length, 4);

    await waitFor(async () => (await selectedTexts(session))[0] === 'Requirements specification', {
      what: 'the first item selected',
    });
    assert.deepEqual(await selectedTexts(session), ['Requirements specification']);
    const state = await fromStore(
      session,
      `return { file: store.file.currentFile, undo: store.history.undoStack.length, redo: store.history.redoStack.length,
                recent: [...store.configuration.get('recentFiles')] };`,
    );
    assert.deepEqual(state, { file: target, undo: 0, redo: 0, recent: [target, openFile] });
    await waitFor(() => recentOnDisk(home)[0] === target, { what: 'the recent files in configuration.json' });
    assert.deepEqual(recentOnDisk(home), [target, openFile]);
    // Undo has nothing to take back: the checklist stays as it is.
    await press(session, { key: 'z', down: ['Control'] });
    await sleep(800);
    assert.equal(readDocument(target).length, 830);
    assert.equal(await fromStore(session, `return store.pool.items.length;`), 830);
  });

  test('"Stress Test": its 23,430 items are built in steps with their progress, then written whole', async () => {
    const target = join(home.base, 'stress.vel');
    await mainMenu(session, 'New from Template');
    await waitFor(() => templateDialogOpen(session), { what: 'the template dialog' });
    await waitFor(
      () => session.execute(`return document.activeElement?.classList.contains('template-dialog__list') ?? false;`),
      { what: 'the focused template list' },
    );
    const highlighted = () => session.execute(`return document.querySelector('.template-row--selected')?.getAttribute('data-template');`);
    for (let i = 0; i < 10 && (await highlighted()) !== 'stress-test'; i++) await press(session, 'ArrowDown');
    assert.equal(await highlighted(), 'stress-test');
    // Every phase of the opening progress the page goes through (the guard
    // draws it once the opening has taken 300 ms).
    await session.execute(`const file = window.__VELLANES_PRINTING__.store.file;
      window.__phases = new Set();
      const set = file.setOpening.bind(file);
      file.setOpening = (opening) => { if (opening) window.__phases.add(opening.phase); return set(opening); };`);
    await press(session, 'Enter');
    await waitFor(async () => !(await templateDialogOpen(session)), { what: 'the template dialog to close' });
    const chooser = await saveDialog();
    await chooseInSaveDialog(chooser, target);
    await waitFor(async () => !(await isVisible(chooser)), { what: 'the save dialog to close' });
    await waitFor(() => existsSync(target) && readDocument(target).length === 23430, { what: 'the new file', timeout: 60000 });
    await waitFor(async () => (await fromStore(session, `return store.file.currentFile;`)) === target, { what: 'the new document open' });
    const phases = await session.execute(`return [...window.__phases];`);
    assert.ok(phases.includes('building'), `the progress went through: ${phases.join(', ')}`);
    assert.equal(await session.execute(`return document.querySelector('.opening-progress');`), null);
    assert.equal(await fromStore(session, `return store.pool.items.length;`), 23430);
    await waitFor(() => recentOnDisk(home)[0] === target, { what: 'the recent files in configuration.json' });
  });

  test('a folder the program may not write to: a toast with the error; the recent files stay as they were', async () => {
    const locked = join(home.base, 'locked');
    mkdirSync(locked);
    chmodSync(locked, 0o555);
    const target = join(locked, 'site.vel');
    const recentBefore = recentOnDisk(home);

    const chooser = await startWebsiteTemplate(session);
    await chooseInSaveDialog(chooser, target);
    const toast = await waitFor(
      () =>
        session.execute(`const t = document.querySelector('.update-toast');
          return t && { title: t.querySelector('.update-toast__title')?.textContent, text: t.querySelector('.update-toast__description')?.textContent };`),
      { what: 'the toast', timeout: 20000 },
    );
    assert.equal(toast.title, 'Cannot create the document');
    assert.ok(toast.text.startsWith(`Cannot create the document "${target}": `), toast.text);
    assert.match(toast.text, /Permission denied/);
    assert.equal(existsSync(target), false);

    // No document is current: the files dialog, with the recent files unchanged.
    await waitFor(() => session.execute(`return !!document.querySelector('.files-dialog');`), { what: 'the files dialog' });
    assert.deepEqual(
      await fromStore(session, `return { file: store.file.currentFile, recent: [...store.configuration.get('recentFiles')] };`),
      { file: null, recent: recentBefore },
    );
    assert.deepEqual(recentOnDisk(home), recentBefore);
  });
});
