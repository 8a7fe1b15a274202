// The main window in the real program: the files dialog without a document,
// the columns of a document named on the command line, the context menu, the
// mouse selection with drag and drop, the command menu and the documents a
// second start hands over.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { appBinary, makeHome, sleep, startApp, startDriven, waitFor, waitForPage } from './harness.mjs';
import { id, item } from './documents.mjs';

// Alpha (Echo), Bravo, Charlie, Delta.
const LIST = [
  item('a', 'root', 'a0', 'Alpha'),
  item('b', 'root', 'a1', 'Bravo'),
  item('c', 'root', 'a2', 'Charlie'),
  item('d', 'root', 'a3', 'Delta'),
  item('e', 'a', 'a0', 'Echo'),
];

function writeDocument(home, name, records) {
  const folder = join(home.base, 'docs');
  mkdirSync(folder, { recursive: true });
  const path = join(folder, name);
  writeFileSync(path, JSON.stringify(records));
  return path;
}

// Mouse and key events dispatched in the page at the coordinates of its own layout.
const HELPERS = `() => {
  window.__t = {
    rows(column) {
      return [...document.querySelectorAll('.column-content[data-id="' + column + '"] .item-container')]
        .map((row) => row.querySelector('.editor').textContent);
    },
    row(text) {
      return [...document.querySelectorAll('.item-container')].find((row) => row.querySelector('.editor').textContent === text);
    },
    box(element) {
      const r = element.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, x: r.left + r.width / 2, y: r.top + r.height / 2 };
    },
    mouse(type, x, y, button = 0) {
      const target = document.elementFromPoint(x, y) || document.body;
      const buttons = type === 'mouseup' ? 0 : button === 2 ? 2 : 1;
      target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window, clientX: x, clientY: y, button, buttons }));
    },
    key(type, init) {
      (document.activeElement || document.body).dispatchEvent(new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init }));
    },
    menuLabels() {
      return [...document.querySelectorAll('.context-menu .context-menu__label')].map((label) => label.textContent.trim());
    },
  };
  return true;
}`;

const CONTROL = { key: 'Control', code: 'ControlLeft', ctrlKey: true };
// The update check at start stays on this machine (nothing listens there; the
// test build reads this, and asks the same closed port without it).
const LOCAL_ONLY = { VELLANES_TEST_UPDATE_HOST: 'https://127.0.0.1:9' };

async function openWith(name, args = []) {
  const home = makeHome(name);
  const paths = args.map(([file, records]) => writeDocument(home, file, records));
  const driven = await startDriven(home, { binary: appBinary, args: paths.slice(0, 1), extraEnv: LOCAL_ONLY });
  await waitForPage(driven.session, 'main.app[data-version="0.8.6"]');
  await driven.session.evaluate(HELPERS);
  return { ...driven, home, paths };
}

const rows = (session, column = 'root') => session.evaluate(`(c) => window.__t.rows(c)`, column);
const waitRows = (session, expected, column = 'root') =>
  waitFor(async () => JSON.stringify(await rows(session, column)) === JSON.stringify(expected), {
    what: `rows ${expected.join(', ')}`,
    timeout: 10000,
  });
const rowBox = (session, text) => session.evaluate(`(t) => window.__t.box(window.__t.row(t))`, text);
const state = (session, text) => session.evaluate(`(t) => window.__t.row(t).getAttribute('data-state')`, text);
const mouse = (session, type, x, y, button = 0) =>
  session.evaluate(`(type, x, y, b) => window.__t.mouse(type, x, y, b)`, type, x, y, button);
const key = (session, type, init) => session.evaluate(`(type, init) => window.__t.key(type, init)`, type, init);

async function click(session, text) {
  const box = await rowBox(session, text);
  await mouse(session, 'mousedown', box.x, box.y);
  await mouse(session, 'mouseup', box.x, box.y);
  // Apart from the next release on the same row by more than the double-click time.
  await sleep(350);
}

test('without a document the files dialog shows its actions and the version', async () => {
  const { session, stop } = await openWith('files');
  try {
    await waitForPage(session, '.files-dialog');
    const shown = await session.evaluate(`() => ({
      title: document.querySelector('.files-dialog .w-header__title').textContent,
      entries: [...document.querySelectorAll('.files-dialog__entry')].map((b) => b.textContent),
      columns: document.querySelectorAll('.column').length,
    })`);
    assert.deepEqual(shown, { title: 'Files Dialog', entries: ['New File', 'New from Template', 'Open File'], columns: 0 });
    const version = await waitFor(async () => {
      const text = await session.evaluate(`() => document.querySelector('.version-label').textContent`);
      return text !== 'Chargement...' ? text : null;
    }, { what: 'the version label' });
    assert.equal(version, 'Vellanes v0.8.6 linux');
  } finally {
    await stop();
  }
});

test('a document named at start opens in columns with its first item selected; the context menu follows its target', async () => {
  const { session, stop } = await openWith('context', [['list.vel', LIST]]);
  try {
    await waitRows(session, ['Alpha', 'Bravo', 'Charlie', 'Delta']);
    assert.equal(await session.evaluate(`() => document.querySelector('.files-dialog')`), null);
    assert.equal(await state(session, 'Alpha'), 'selected');
    assert.deepEqual(await rows(session, id('a')), ['Echo']);

    // A right press on an item: the item menu, its top-left corner at the pointer, 7 px higher.
    const bravo = await rowBox(session, 'Bravo');
    const x = Math.round(bravo.left + 40);
    const y = Math.round(bravo.y);
    await mouse(session, 'mousedown', x, y, 2);
    const labels = await waitFor(async () => {
      const found = await session.evaluate(`() => window.__t.menuLabels()`);
      return found.length ? found : null;
    }, { what: 'the item menu' });
    assert.deepEqual(labels, ['Edit', 'Create', 'Copy', 'Cut', 'Paste', 'Duplicate', 'Move', 'Print', 'Stack', 'Delete']);
    const popup = await waitFor(async () => {
      const box = await session.evaluate(`() => window.__t.box(document.querySelector('.context-menu'))`);
      return Math.abs(box.left - x) <= 1 ? box : null;
    }, { what: 'the placed menu' });
    assert.ok(Math.abs(popup.top - (y - 7)) <= 1, `menu top ${popup.top} for a press at ${y}`);
    // The right press changed nothing of the selection.
    assert.equal(await state(session, 'Alpha'), 'context-selection');

    // A left press outside the menu (on the empty part of the next column) closes it.
    const next = await session.evaluate(`() => window.__t.box(document.querySelector('.column-content[data-id="${id('a')}"]'))`);
    await mouse(session, 'mousedown', next.x, next.bottom - 10);
    await mouse(session, 'mouseup', next.x, next.bottom - 10);
    await waitFor(async () => (await session.evaluate(`() => document.querySelector('.context-menu')`)) === null, {
      what: 'the menu to close',
    });

    // On the empty part of the column: the column menu.
    const delta = await rowBox(session, 'Delta');
    const column = await session.evaluate(`() => window.__t.box(document.querySelector('.column-content[data-id="root"]'))`);
    const emptyY = Math.min(column.bottom - 5, delta.bottom + 120);
    await mouse(session, 'mousedown', delta.x, emptyY, 2);
    const columnLabels = await waitFor(async () => {
      const found = await session.evaluate(`() => window.__t.menuLabels()`);
      return found.length ? found : null;
    }, { what: 'the column menu' });
    assert.deepEqual(columnLabels, ['Create New Item', 'Print', 'Paste']);
    await key(session, 'keydown', { key: 'Escape', code: 'Escape' });
    await waitFor(async () => (await session.evaluate(`() => document.querySelector('.context-menu')`)) === null, {
      what: 'Escape to close the menu',
    });
    // While a menu is open, a right press elsewhere closes it and opens no second one.
    await mouse(session, 'mousedown', delta.x, emptyY, 2);
    await waitFor(async () => (await session.evaluate(`() => window.__t.menuLabels()`)).length === 3, { what: 'the menu again' });
    await mouse(session, 'mousedown', bravo.x, bravo.y, 2);
    await sleep(300);
    assert.deepEqual(await session.evaluate(`() => window.__t.menuLabels()`), []);

    // On the column header: no menu.
    const header = await session.evaluate(`() => window.__t.box(document.querySelector('.column[data-id="root"] .column-header'))`);
    await mouse(session, 'mousedown', header.x, header.y, 2);
    await sleep(300);
    assert.equal(await session.evaluate(`() => document.querySelector('.context-menu')`), null);
  } finally {
    await stop();
  }
});

test('a drag starts after more than 10 px; dropping A and C after B gives B, A, C, D; Ctrl-drag into a task copies', async () => {
  const { session, stop } = await openWith('drag', [['list.vel', LIST]]);
  try {
    await waitRows(session, ['Alpha', 'Bravo', 'Charlie', 'Delta']);
    const grabbing = () => session.evaluate(`() => document.querySelector('main.app').classList.contains('cursor-grabbing')`);

    await click(session, 'Alpha');
    await key(session, 'keydown', CONTROL);
    await click(session, 'Charlie');
    await key(session, 'keyup', { key: 'Control', code: 'ControlLeft' });
    assert.equal(await state(session, 'Alpha'), 'selected');
    assert.equal(await state(session, 'Charlie'), 'selected');

    const charlie = await rowBox(session, 'Charlie');
    await mouse(session, 'mousedown', charlie.x, charlie.y);
    await sleep(40);
    await mouse(session, 'mousemove', charlie.x + 7, charlie.y + 7);
    await sleep(60);
    assert.equal(await grabbing(), false, '7, 7 is no drag');
    await mouse(session, 'mousemove', charlie.x + 8, charlie.y + 7);
    await waitFor(grabbing, { what: 'the drag at 8, 7' });
    // The whole selection is dragged again.
    assert.equal(await state(session, 'Alpha'), 'picking');

    const bravo = await rowBox(session, 'Bravo');
    await sleep(40);
    await mouse(session, 'mousemove', bravo.x, bravo.bottom - 2);
    await waitFor(async () => (await state(session, 'Bravo')) === 'dragover-after', { what: 'the drop mark after Bravo' });
    await mouse(session, 'mouseup', bravo.x, bravo.bottom - 2);
    await waitRows(session, ['Bravo', 'Alpha', 'Charlie', 'Delta']);
    assert.equal(await grabbing(), false);

    // One undo restores the order.
    await sleep(350);
    await key(session, 'keydown', { key: 'z', code: 'KeyZ', ctrlKey: true });
    await key(session, 'keyup', { key: 'z', code: 'KeyZ', ctrlKey: true });
    await waitRows(session, ['Alpha', 'Bravo', 'Charlie', 'Delta']);

    // Ctrl-drag Alpha (with Echo below it) into the task Delta.
    await click(session, 'Alpha');
    const alpha = await rowBox(session, 'Alpha');
    await mouse(session, 'mousedown', alpha.x, alpha.y);
    await sleep(40);
    await mouse(session, 'mousemove', alpha.x + 20, alpha.y + 20);
    await waitFor(grabbing, { what: 'the second drag' });
    await key(session, 'keydown', CONTROL);
    const delta = await rowBox(session, 'Delta');
    await sleep(40);
    await mouse(session, 'mousemove', delta.x, delta.y);
    await waitFor(async () => (await state(session, 'Delta')) === 'dragover-in', { what: 'the drop mark in Delta' });
    await mouse(session, 'mouseup', delta.x, delta.y);
    await key(session, 'keyup', { key: 'Control', code: 'ControlLeft' });
    await waitRows(session, ['Alpha'], id('d'));
    await waitRows(session, ['Alpha', 'Bravo', 'Charlie', 'Delta']);
    const copies = await session.evaluate(`() => {
      const copy = document.querySelector('.column-content[data-id="${id('d')}"] .item-container').getAttribute('data-id');
      return { copy, children: window.__t.rows(copy) };
    }`);
    assert.notEqual(copies.copy, id('a'));
    assert.deepEqual(copies.children, ['Echo']);
  } finally {
    await stop();
  }
});

test('the command menu lists the commands of the context, ranks a query and runs the highlighted command with Enter', async () => {
  const { session, stop } = await openWith('palette', [['list.vel', LIST]]);
  try {
    await waitRows(session, ['Alpha', 'Bravo', 'Charlie', 'Delta']);
    await key(session, 'keydown', { key: 'k', code: 'KeyK', ctrlKey: true });
    await key(session, 'keyup', { key: 'k', code: 'KeyK', ctrlKey: true });
    const field = await waitFor(async () => {
      try {
        return await session.find('.command-menu .w-search-input__field');
      } catch {
        return null;
      }
    }, { what: 'the command menu' });
    // Every command of the context "selection", then the open document among the recent files.
    const listed = await session.evaluate(`() => ({
      commands: document.querySelectorAll('.command-menu .command-menu__row--command').length,
      files: [...document.querySelectorAll('.command-menu .command-menu__row--file')].map((r) => r.getAttribute('aria-label')),
    })`);
    assert.equal(listed.commands, 38);
    assert.equal(listed.files.length, 1);
    assert.ok(listed.files[0].endsWith('list.vel'));

    await session.type(field, 'sort');
    const sorted = await waitFor(async () => {
      const names = await session.evaluate(`() => [...document.querySelectorAll('.command-menu [data-index]')].map((r) => r.getAttribute('aria-label'))`);
      return names.length === 2 ? names : null;
    }, { what: 'the sort entries' });
    assert.deepEqual(sorted, ['Sort Finished Items (All Data)', 'Sort Finished Items (Current Column)']);

    await session.evaluate(`() => {
      const input = document.querySelector('.command-menu .w-search-input__field');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }`);
    await session.type(field, 'select last');
    await waitFor(async () => {
      const first = await session.evaluate(`() => document.querySelector('.command-menu [data-index="0"]')?.getAttribute('aria-label')`);
      return first === 'Select Last Item';
    }, { what: 'the ranked entry' });
    await session.type(field, '\uE007');
    await waitFor(async () => (await session.evaluate(`() => document.querySelector('.command-menu')`)) === null, {
      what: 'the menu to close',
    });
    await waitFor(async () => (await state(session, 'Delta')) === 'selected', { what: 'the last item selected' });
  } finally {
    await stop();
  }
});

test('a second start hands over its document: it replaces the open one at once, or once an edit has ended', async () => {
  const other = [item('x', 'root', 'a0', 'Xray'), item('y', 'root', 'a1', 'Yankee')];
  const third = [item('z', 'root', 'a0', 'Zulu')];
  const { session, stop, home } = await openWith('handover', [['list.vel', LIST]]);
  try {
    await waitRows(session, ['Alpha', 'Bravo', 'Charlie', 'Delta']);
    const otherPath = writeDocument(home, 'other.vel', other);
    const thirdPath = writeDocument(home, 'third.vel', third);

    const second = startApp(home, [otherPath], { binary: appBinary, extraEnv: LOCAL_ONLY });
    assert.equal((await second.exited).code, 0);
    await waitRows(session, ['Xray', 'Yankee']);

    // Two releases on one row start editing it.
    const yankee = await rowBox(session, 'Yankee');
    await mouse(session, 'mousedown', yankee.x, yankee.y);
    await mouse(session, 'mouseup', yankee.x, yankee.y);
    await mouse(session, 'mouseup', yankee.x, yankee.y);
    await waitFor(async () => (await state(session, 'Yankee')) === 'editing', { what: 'the edit' });

    const third_ = startApp(home, [thirdPath], { binary: appBinary, extraEnv: LOCAL_ONLY });
    assert.equal((await third_.exited).code, 0);
    await sleep(1500);
    assert.deepEqual(await rows(session), ['Xray', 'Yankee'], 'the document waits while an item is edited');

    // A press outside every item ends the edit; the waiting document opens.
    const header = await session.evaluate(`() => window.__t.box(document.querySelector('.column[data-id="root"] .column-header'))`);
    await mouse(session, 'mousedown', header.right - 60, header.y);
    await mouse(session, 'mouseup', header.right - 60, header.y);
    await waitRows(session, ['Zulu']);
  } finally {
    await stop();
  }
});
