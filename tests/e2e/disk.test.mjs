// Documents on disk in the real program: files that are no documents are
// refused without freezing the window, links keep leading to the document,
// read-only places and other programs' changes never cost an edit, documents
// written elsewhere load as they are, large ones show their progress, and
// siblings that share an order key can be edited. Keys and clicks go through
// the X display; every result is read back from the file on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { chmodSync, existsSync, lstatSync, mkdirSync, readFileSync, readlinkSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { appBinary, makeHome, programEnded, readLog, sleep, startApp, startDriven, waitFor, waitForPage, windowsNamed } from './harness.mjs';
import { id, item, readDocument } from './documents.mjs';
import { chooseInSaveDialog, programFor, saveDialog } from './tmpltrash-helpers.mjs';
import { offerFromAnotherProgram } from './desktop.mjs';

const run = promisify(execFile);
// The update check at start stays on this machine.
const LOCAL_ONLY = { VELLANES_TEST_UPDATE_HOST: 'https://127.0.0.1:9' };

const LIST = [item('a', 'root', 'a0', 'Alpha'), item('b', 'root', 'a1', 'Bravo'), item('c', 'root', 'a2', 'Charlie')];

function folderIn(home, name = 'docs') {
  const folder = join(home.base, name);
  mkdirSync(folder, { recursive: true });
  return folder;
}

function writeDocument(folder, name, records) {
  const path = join(folder, name);
  writeFileSync(path, typeof records === 'string' || Buffer.isBuffer(records) ? records : JSON.stringify(records));
  return path;
}

async function start(home, args = [], { binary = appBinary } = {}) {
  const driven = await startDriven(home, { binary, args, extraEnv: LOCAL_ONLY });
  await waitForPage(driven.session, 'main.app[data-version="0.8.6"]');
  return driven;
}

async function mainWindow() {
  const [win] = await waitFor(async () => {
    const found = await windowsNamed('Vellanes', { onlyVisible: true });
    return found.length ? found : null;
  }, { what: 'the main window' });
  return win;
}

/** Real key presses into the main window, as xdotool names them. */
async function keys(...names) {
  const win = await mainWindow();
  await run('xdotool', ['windowactivate', '--sync', win]);
  for (const name of names) {
    await run('xdotool', ['key', '--clearmodifiers', name]);
    await sleep(120);
  }
}

async function typeText(text) {
  await run('xdotool', ['type', '--delay', '40', text]);
}

/** A real click on the centre of the first element that matches `css`. */
async function clickOn(session, css) {
  const box = await waitFor(
    () => session.execute(`const e = document.querySelector(arguments[0]); if (!e) return null;
      const r = e.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`, [css]),
    { what: css },
  );
  const win = await mainWindow();
  await run('xdotool', ['windowactivate', '--sync', win]);
  await run('xdotool', ['mousemove', '--window', win, String(box.x), String(box.y), 'click', '1']);
}

const rows = (session, column = 'root') =>
  session.execute(`return [...document.querySelectorAll('.column-content[data-id="' + arguments[0] + '"] .item-container')]
    .map((row) => row.querySelector('.editor').textContent);`, [column]);

const waitRows = (session, expected, column = 'root') =>
  waitFor(async () => JSON.stringify(await rows(session, column)) === JSON.stringify(expected), {
    what: `rows ${expected.join(', ')}`,
  });

const selectedText = (session) =>
  session.execute(`return [...document.querySelectorAll('.item-container[data-state="selected"]')].map((r) => r.querySelector('.editor').textContent);`);

/** Clicks the row with this text and waits until it is the selected one. */
async function selectRow(session, text) {
  await session.execute(`const row = [...document.querySelectorAll('.item-container')].find((r) => r.querySelector('.editor').textContent === arguments[0]);
    row.setAttribute('data-e2e', 'target');`, [text]);
  await clickOn(session, '[data-e2e="target"] .editor');
  await session.execute(`document.querySelector('[data-e2e="target"]')?.removeAttribute('data-e2e');`);
  await waitFor(async () => JSON.stringify(await selectedText(session)) === JSON.stringify([text]), { what: `${text} selected` });
  await sleep(350); // apart from a second click by more than the double-click time
}

/** The line the program logged for a message it showed; waits for it. */
async function shownMessage(home, title, body) {
  const line = `💬 DIALOG - ${title}: ${body}`;
  await waitFor(() => readLog(home, 'Vellanes.log').includes(line), { what: `the message "${body}"` });
  return line;
}

/** Closes the program's message box with its own button. */
async function dismiss(title) {
  const [win] = await waitFor(async () => {
    const found = await windowsNamed(title, { onlyVisible: true });
    return found.length ? found : null;
  }, { what: `the message box "${title}"` });
  await run('xdotool', ['windowactivate', '--sync', win, 'key', '--clearmodifiers', 'Return']);
  await waitFor(async () => (await windowsNamed(title, { onlyVisible: true })).length === 0, { what: 'the message box to close' });
}

const filesDialogShown = (session) => session.execute(`return !!document.querySelector('.files-dialog');`);
const questionShown = (session) => session.execute(`return document.querySelector('[data-question]')?.getAttribute('data-question') ?? null;`);
const toastTitles = (session) => session.execute(`return [...document.querySelectorAll('.update-toast__title')].map((t) => t.textContent);`);

test('a FIFO named like a document is refused at start, by a second start and from Ctrl+O; the window never freezes', async () => {
  const home = makeHome('fifo');
  const folder = folderIn(home);
  const fifo = join(folder, 'x.vel');
  await run('mkfifo', [fifo]);
  const list = writeDocument(folder, 'list.vel', LIST);
  const message = `Cannot open the document "${fifo}": it is not a regular file`;
  const { session, stop } = await start(home, [fifo]);
  try {
    // Named at start: refused, and the page still answers.
    await shownMessage(home, 'Cannot open the document', message);
    assert.equal(await filesDialogShown(session), true);
    await dismiss('Cannot open the document');

    // Handed over by a second start while a document is open: that one stays.
    const second = startApp(home, [list], { extraEnv: LOCAL_ONLY });
    assert.equal((await second.exited).code, 0);
    await waitRows(session, ['Alpha', 'Bravo', 'Charlie']);
    const before = readLog(home, 'Vellanes.log').split(message).length;
    const third = startApp(home, [fifo], { extraEnv: LOCAL_ONLY });
    assert.equal((await third.exited).code, 0);
    await waitFor(() => readLog(home, 'Vellanes.log').split(message).length > before, { what: 'the second refusal' });
    await dismiss('Cannot open the document');
    assert.deepEqual(await rows(session), ['Alpha', 'Bravo', 'Charlie']);

    // Chosen with Ctrl+O in the file chooser.
    await keys('ctrl+o');
    const [chooser] = await waitFor(async () => {
      const found = await windowsNamed('Open', { onlyVisible: true });
      return found.length ? found : null;
    }, { what: 'the open dialog' });
    await run('xdotool', ['windowactivate', '--sync', chooser]);
    await sleep(300);
    // The path is pasted whole: typed key by key, the location field's
    // completion can change it under load.
    const end = await offerFromAnotherProgram(fifo);
    try {
      await run('xdotool', ['key', '--clearmodifiers', 'ctrl+l']);
      await sleep(200);
      await run('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
      await run('xdotool', ['key', '--clearmodifiers', 'ctrl+v']);
      await sleep(300);
      await run('xdotool', ['key', '--clearmodifiers', 'Return']);
    } finally {
      end();
    }
    await waitFor(() => readLog(home, 'Vellanes.log').split(message).length > before + 1, { what: 'the refusal from Ctrl+O' });
    await dismiss('Cannot open the document');
    assert.deepEqual(await rows(session), ['Alpha', 'Bravo', 'Charlie']);
    assert.deepEqual(readDocument(list), LIST);
  } finally {
    await stop();
  }
});

test('each path that is no document says what it is, naming the path once', async () => {
  const home = makeHome('messages');
  const folder = folderIn(home);
  mkdirSync(join(folder, 'folder.vel'));
  writeDocument(folder, 'empty.vel', '');
  await run('mkfifo', [join(folder, 'pipe.vel')]);
  const cases = [
    ['folder.vel', 'it is a folder'],
    ['empty.vel', 'it is empty'],
    ['pipe.vel', 'it is not a regular file'],
    ['missing.vel', 'it does not exist'],
  ];
  const { session, stop } = await start(home);
  try {
    for (const [name, problem] of cases) {
      const path = join(folder, name);
      const handed = startApp(home, [path], { extraEnv: LOCAL_ONLY });
      assert.equal((await handed.exited).code, 0);
      const line = await shownMessage(home, 'Cannot open the document', `Cannot open the document "${path}": ${problem}`);
      assert.equal(line.split(path).length, 2, `${name}: the path once`);
      await dismiss('Cannot open the document');
      assert.equal(await filesDialogShown(session), true);
    }
  } finally {
    await stop();
  }
});

test('a document opened through a link is saved to the file it leads to; the link stays', async () => {
  const home = makeHome('link');
  const real = folderIn(home, 'real');
  const target = writeDocument(real, 'list.vel', LIST);
  const link = join(folderIn(home, 'links'), 'list.vel');
  symlinkSync(target, link);
  const { session, stop } = await start(home, [link]);
  try {
    await waitRows(session, ['Alpha', 'Bravo', 'Charlie']);
    await keys('space'); // finishes the selected Alpha
    await waitFor(() => readDocument(target)[0].finished === true, { what: 'the save into the linked file' });
    assert.equal(lstatSync(link).isSymbolicLink(), true);
    assert.equal(readlinkSync(link), target);
    assert.deepEqual(readDocument(link), readDocument(target));
    assert.equal(existsSync(join(real, 'list.vel.tmp')), false);
  } finally {
    await stop();
  }
});

test('in a read-only folder the first failed save shows a toast that stays, and closing asks before quitting', async () => {
  const home = makeHome('readonly');
  const folder = folderIn(home, 'ro');
  const path = writeDocument(folder, 'list.vel', LIST);
  const original = readFileSync(path, 'utf8');
  chmodSync(folder, 0o555);
  const elsewhere = join(folderIn(home, 'elsewhere'), 'rescued.vel');
  const { session, stop } = await start(home, [path], { binary: programFor(home) });
  try {
    await waitRows(session, ['Alpha', 'Bravo', 'Charlie']);
    await keys('space');
    await waitFor(async () => (await toastTitles(session)).includes('Changes not saved'), { what: 'the toast' });
    await sleep(6000); // longer than a toast lasts by itself
    assert.deepEqual(await toastTitles(session), ['Changes not saved']);
    assert.equal(readFileSync(path, 'utf8'), original);

    // Closing the window asks; Cancel keeps it open with the change.
    const win = await mainWindow();
    await run('xdotool', ['windowactivate', '--sync', win, 'key', '--clearmodifiers', 'alt+F4']);
    await waitFor(async () => (await questionShown(session)) === 'close', { what: 'the close question' });
    await clickOn(session, '[data-question="close"] .w-button--ghost');
    await waitFor(async () => (await questionShown(session)) === null, { what: 'Cancel' });
    assert.deepEqual(await windowsNamed('Vellanes', { onlyVisible: true }), [win]);

    // Again, and Save Elsewhere: the change goes to the chosen file and the program ends.
    await run('xdotool', ['windowactivate', '--sync', win, 'key', '--clearmodifiers', 'alt+F4']);
    await waitFor(async () => (await questionShown(session)) === 'close', { what: 'the close question again' });
    await clickOn(session, '[data-question="close"] .w-button--primary');
    await chooseInSaveDialog(await saveDialog(), elsewhere);
    await waitFor(async () => programEnded(home), { what: 'the program to end', timeout: 20000 });
    assert.equal(readDocument(elsewhere)[0].finished, true);
    assert.equal(readFileSync(path, 'utf8'), original);
  } finally {
    chmodSync(folder, 0o755);
    await stop();
  }
});

test('a read-only document in a writable folder is not replaced by the save', async () => {
  const home = makeHome('readonly-file');
  const folder = folderIn(home);
  const path = writeDocument(folder, 'list.vel', LIST);
  const original = readFileSync(path, 'utf8');
  chmodSync(path, 0o444);
  const { session, stop } = await start(home, [path], { binary: programFor(home) });
  try {
    await waitRows(session, ['Alpha', 'Bravo', 'Charlie']);
    await keys('space');
    await waitFor(async () => (await toastTitles(session)).includes('Changes not saved'), { what: 'the toast' });
    assert.equal(readFileSync(path, 'utf8'), original);
    assert.equal(statSync(path).mode & 0o777, 0o444);
    assert.equal(existsSync(path + '.tmp'), false);
  } finally {
    await stop();
  }
});

test('another program changes or deletes the open file: nothing is overwritten or re-created without asking', async () => {
  const home = makeHome('changed');
  const folder = folderIn(home);
  const path = writeDocument(folder, 'list.vel', LIST);
  const theirs = [item('t', 'root', 'a0', 'Theirs')];
  const { session, stop } = await start(home, [path]);
  try {
    await waitRows(session, ['Alpha', 'Bravo', 'Charlie']);
    await sleep(100);
    writeFileSync(path, JSON.stringify(theirs));
    await keys('space');
    await waitFor(async () => (await questionShown(session)) === 'changed', { what: 'the question about the change' });
    await sleep(1500);
    assert.deepEqual(readDocument(path), theirs);

    // Keep mine as a copy: theirs stays, mine is written beside it and stays open.
    await clickOn(session, '[data-question="changed"] .w-footer__actions .w-button:nth-child(2)');
    const copy = join(folder, 'list (copy).vel');
    await waitFor(() => existsSync(copy), { what: 'the copy' });
    assert.deepEqual(readDocument(path), theirs);
    assert.equal(readDocument(copy)[0].finished, true);
    await waitFor(async () => (await questionShown(session)) === null, { what: 'the question to close' });

    // The copy is removed by another program: the next save asks again, and Save Again writes it.
    rmSync(copy);
    await keys('space');
    await waitFor(async () => (await questionShown(session)) === 'deleted', { what: 'the question about the removal' });
    await sleep(1500);
    assert.equal(existsSync(copy), false);
    await clickOn(session, '[data-question="deleted"] .w-button--danger');
    await waitFor(() => existsSync(copy), { what: 'the file written again' });
    assert.equal(readDocument(copy)[0].finished, false);
    assert.deepEqual(readDocument(path), theirs);
  } finally {
    await stop();
  }
});

test('bytes that are not UTF-8 text refuse the file, saying where; the file is left as it is', async () => {
  const home = makeHome('bytes');
  const folder = folderIn(home);
  const head = Buffer.from(JSON.stringify([item('a', 'root', 'a0', 'Alpha')]).slice(0, -1) + ',' + JSON.stringify(item('b', 'root', 'a1', 'caf')).slice(0, -1));
  // The text of item 2 ends in a Latin-1 "é" (0xE9): not UTF-8.
  const textEnd = head.lastIndexOf('"caf"') + 4;
  const bytes = Buffer.concat([head.subarray(0, textEnd), Buffer.from([0xe9]), head.subarray(textEnd), Buffer.from('}]')]);
  const path = writeDocument(folder, 'latin.vel', bytes);
  const { session, stop } = await start(home, [path]);
  try {
    await shownMessage(
      home,
      'Cannot open the document',
      `Cannot open the document "${path}": it holds bytes that are not UTF-8 text (item 2, field "text", byte ${textEnd + 1}); ` +
        'they would be lost when it is saved',
    );
    assert.equal(await filesDialogShown(session), true);
    await sleep(1000);
    assert.deepEqual(readFileSync(path), bytes);
  } finally {
    await stop();
  }
});

test('a document written elsewhere loads as it is, and its untouched records go back byte for byte', async () => {
  const home = makeHome('tolerant');
  const folder = folderIn(home);
  const records = [
    item('a', 'root', 'a0', 'Alpha'),
    { ...item('b', 'root', 'a1', 'Other times'), createdAt: '2024-05-01T12:00:00+02:00', updatedAt: '2024-05-01 10:00', finishedAt: 'yesterday' },
    { ...item('c', 'root', 'a2', 'Short id'), id: 'item-3' },
    { ...item('d', 'root', 'a3', 'Odd types'), finished: 'yes', createdAt: 1714557600 },
  ];
  const path = writeDocument(folder, 'elsewhere.vel', records);
  const written = (record) => JSON.stringify(record);
  const { session, stop } = await start(home, [path]);
  try {
    await waitRows(session, ['Alpha', 'Other times', 'Short id', 'Odd types']);
    await keys('space'); // finishes Alpha
    await waitFor(() => readDocument(path)[0].finished === true, { what: 'the save' });
    const text = readFileSync(path, 'utf8');
    for (const record of records.slice(1)) assert.ok(text.includes(written(record)), `${record.text} written back as it was`);

    // What cannot be a document is refused in words, and the open one stays.
    const twice = writeDocument(folder, 'twice.vel', [item('x', 'root', 'a0', 'X'), item('x', 'root', 'a1', 'X again')]);
    const handed = startApp(home, [twice], { extraEnv: LOCAL_ONLY });
    assert.equal((await handed.exited).code, 0);
    await shownMessage(home, 'Cannot open the document', `Cannot open the document "${twice}": item 2 repeats the id "${id('x')}" of item 1`);
    await dismiss('Cannot open the document');
    assert.deepEqual(await rows(session), ['Alpha', 'Other times', 'Short id', 'Odd types']);
  } finally {
    await stop();
  }
});

test('a large document shows its progress while it opens, and opens whole', async () => {
  const home = makeHome('large');
  const folder = folderIn(home);
  const records = [];
  const pad = 'x'.repeat(200);
  for (let f = 0; f < 150; f++) {
    const folderName = 'f' + String(f).padStart(3, '0');
    // Keys a000V, a001V, ...: a key never ends in the digit 0.
    records.push(item(folderName, 'root', 'a' + String(f).padStart(3, '0') + 'V', 'Folder ' + f));
    for (let i = 0; i < 1000; i++) {
      records.push(item(folderName + 'i' + String(i).padStart(4, '0'), folderName, 'a' + String(i).padStart(4, '0') + 'V', `Task ${f}.${i} ${pad}`));
    }
  }
  const path = writeDocument(folder, 'large.vel', records);
  const { session, stop } = await start(home);
  try {
    await session.execute(`window.__seen = new Set();
      new MutationObserver(() => {
        const progress = document.querySelector('.opening-progress');
        if (progress) window.__seen.add(progress.getAttribute('data-phase') + ' ' + progress.querySelector('.opening-progress__phase').textContent);
      }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });`);
    const handed = startApp(home, [path], { extraEnv: LOCAL_ONLY });
    assert.equal((await handed.exited).code, 0);
    // The columns draw only the rows near their view: the whole document is
    // read from the page's store, the drawn rows from the page.
    const counts = (folder) =>
      session.execute(`const store = window.__VELLANES_PRINTING__.store;
        return [store.columns.rootColumn.columnItems.length, store.pool.childrenOf(arguments[0]).length];`, [folder]);
    await waitFor(async () => (await counts(id('f000')))[0] === 150, { what: 'the large document', timeout: 120000 });
    const seen = await session.execute(`return [...window.__seen];`);
    assert.ok(seen.some((s) => /^building Building the items… [\d,]+ of 150,150$/.test(s)), `progress seen: ${seen.join(' | ')}`);
    assert.equal(await session.execute(`return document.querySelector('.opening-progress');`), null);
    assert.deepEqual(await counts(id('f149')), [150, 1000]);
    // The page draws the store's rows in a task of its own after the store is filled.
    await waitFor(async () => (await rows(session))[0] === 'Folder 0', { what: 'the first column drawn' });
    await waitFor(async () => (await rows(session, id('f000')))[0] === 'Task 0.0 ' + pad, { what: "the first folder's tasks" });
  } finally {
    await stop();
  }
});

test('siblings that share an order key: Enter adds below the edited row, Tab indents under the row shown above', async () => {
  const home = makeHome('ties');
  const folder = folderIn(home);
  const records = [
    item('a', 'root', 'a0', 'Alpha'),
    item('c', 'root', 'a1', 'Charlie'),
    item('b', 'root', 'a1', 'Bravo'),
    item('d', 'root', 'a1', 'Delta'),
  ];
  const path = writeDocument(folder, 'ties.vel', records);
  const { session, stop } = await start(home, [path]);
  try {
    // One key for Bravo, Charlie and Delta: shown by id.
    await waitRows(session, ['Alpha', 'Bravo', 'Charlie', 'Delta']);
    await selectRow(session, 'Bravo');
    await keys('Return'); // edit Bravo
    await waitFor(() => session.execute(`return !!document.querySelector('.item-container[data-state="editing"]');`), { what: 'the edit' });
    await keys('End', 'Return'); // a new item below it
    await typeText('New');
    await keys('Escape');
    await waitRows(session, ['Alpha', 'Bravo', 'New', 'Charlie', 'Delta']);

    await selectRow(session, 'Delta');
    await keys('Tab');
    await waitRows(session, ['Alpha', 'Bravo', 'New', 'Charlie']);
    await waitFor(() => {
      const saved = readDocument(path);
      const byText = new Map(saved.map((r) => [r.text, r]));
      return byText.get('Delta')?.parent_id === id('c') && byText.has('New');
    }, { what: 'the file with both changes' });
    const saved = readDocument(path);
    const root = saved.filter((r) => r.parent_id === 'root').sort((x, y) => (x.position < y.position ? -1 : 1)).map((r) => r.text);
    assert.deepEqual(root, ['Alpha', 'Bravo', 'New', 'Charlie']);
    assert.equal(new Set(saved.filter((r) => r.parent_id === 'root').map((r) => r.position)).size, 4);
  } finally {
    await stop();
  }
});
