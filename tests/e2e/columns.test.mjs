// The columns of a document opened from the command line, in the real
// program: the rows and their states, a connector for an item at depth two,
// typing into an item and a pointer click on a check box, each read back from the
// document file after the autosave. A screenshot of the three levels is kept
// in tests/e2e/.runs/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, root, sleep, startDriven, waitFor, waitForPage } from './harness.mjs';
import { id, item, readDocument } from './documents.mjs';
import { Desktop, centreOf } from './desktop.mjs';

const DOCUMENT = [
  item('alpha', 'root', 'a0', 'Alpha'),
  item('beta', 'root', 'a1', 'Beta'),
  item('gamma', 'root', 'a2', 'Gamma'),
  item('alphaone', 'alpha', 'a0', 'Alpha one'),
  item('alphatwo', 'alpha', 'a1', 'Alpha two'),
  item('deeptask', 'alphatwo', 'a0', 'Deep task'),
  item('deepdone', 'alphatwo', 'a1', 'Deep done', { finished: true, finishedAt: '2024-05-02T08:00:00.000Z' }),
  item('betaone', 'beta', 'a0', 'Beta one', { finished: true, finishedAt: '2024-05-02T08:00:00.000Z' }),
];

const KEYS = { Enter: '\uE007', Escape: '\uE00C' };

/** Presses the keys one after the other, as a keyboard does. */
async function press(session, ...keys) {
  const actions = keys.flatMap((key) => [
    { type: 'keyDown', value: KEYS[key] ?? key },
    { type: 'keyUp', value: KEYS[key] ?? key },
  ]);
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
}

/**
 * A PNG of the page. The web view answers a screenshot at its next
 * presentation update, which a still page never makes: a pixel in the
 * background colour keeps repainting while it is taken.
 */
async function screenshot(session) {
  await session.execute(`
    const ticker = document.createElement('div');
    ticker.id = 'e2e-repaint';
    ticker.style.cssText = 'position:fixed;left:0;bottom:0;width:1px;height:1px;background:var(--color-app-background2);pointer-events:none';
    document.body.appendChild(ticker);
    let flip = false;
    const tick = () => {
      if (!ticker.isConnected) return;
      flip = !flip;
      ticker.style.opacity = flip ? '0.99' : '1';
      requestAnimationFrame(tick);
    };
    tick();`);
  try {
    return Buffer.from(await session.screenshot(), 'base64');
  } finally {
    await session.execute(`document.getElementById('e2e-repaint')?.remove();`);
  }
}

/** What the page shows: the columns with their rows, each row's text and state. */
function columnsShown(session) {
  return session.execute(`
    return [...document.querySelectorAll('.column')].map((column) => ({
      id: column.getAttribute('data-id'),
      rows: [...column.querySelectorAll('.item-container')].map((row) => [
        row.querySelector('.editor').textContent,
        row.getAttribute('data-state'),
      ]),
    }));`);
}

const entry = (path, name) => readDocument(path).find((record) => record.id === id(name));

test('a document opened from the command line shows its columns; typing and a check box reach the file', async () => {
  const home = makeHome('columns');
  const file = join(home.base, 'three.levels.vel');
  writeFileSync(file, JSON.stringify(DOCUMENT));
  const { session, stop } = await startDriven(home, { args: [file] });
  try {
    await waitForPage(session, '.column');
    // Opening selects the first top-level item and opens its children.
    const opened = await waitFor(async () => {
      const shown = await columnsShown(session);
      return shown.length === 2 && shown[1].rows.length === 2 ? shown : null;
    }, { what: 'the columns of the opened document' });
    assert.deepEqual(opened, [
      { id: 'root', rows: [['Alpha', 'selected'], ['Beta', 'none'], ['Gamma', 'none']] },
      { id: id('alpha'), rows: [['Alpha one', 'none'], ['Alpha two', 'none']] },
    ]);
    const header = await session.execute(`return document.querySelector('.column-header__title').textContent;`);
    assert.equal(header, 'three.levels');

    // A click selects an item at depth two: its children open, one connector joins it to its parent.
    await session.click(await session.find(`.item-container[data-id="${id('alphatwo')}"] .item`));
    const third = await waitFor(async () => {
      const shown = await columnsShown(session);
      return shown.length === 3 ? shown : null;
    }, { what: 'the third column' });
    assert.deepEqual(third[1].rows, [['Alpha one', 'none'], ['Alpha two', 'selected']]);
    assert.deepEqual(third[0].rows[0], ['Alpha', 'path']);
    assert.deepEqual(third[2].rows, [['Deep task', 'none'], ['Deep done', 'none']]);
    const curves = await waitFor(
      async () => {
        const found = await session.execute(
          `return [...document.querySelectorAll('.connectors-overlay-container svg path')].map((p) => p.getAttribute('stroke'));`,
        );
        return found.length > 0 ? found : null;
      },
      { what: 'the connector' },
    );
    assert.deepEqual(curves, ['url(#connector-selected-gradient)']);
    // The folder ring of Alpha two: one of two tasks done.
    const ring = await session.execute(
      `return document.querySelector('.item-container[data-id="${id('alphatwo')}"] .progress-ring').getAttribute('data-progress');`,
    );
    assert.equal(Number(ring), 0.5);

    // Fonts and colours settled, the three levels as an artefact.
    await session.evaluate(`async () => { await document.fonts.ready; await new Promise((r) => setTimeout(r, 400)); }`);
    const artefacts = join(root, 'tests', 'e2e', '.runs');
    mkdirSync(artefacts, { recursive: true });
    writeFileSync(join(artefacts, 'columns-three-levels.png'), await screenshot(session));
    const look = await session.execute(`
      const selected = document.querySelector('.item-container[data-state="selected"] > .item');
      const style = getComputedStyle(selected);
      return { font: getComputedStyle(document.body).fontFamily, background: style.backgroundColor, radius: style.borderTopLeftRadius };`);
    assert.match(look.font, /Geist/);
    assert.notEqual(look.background, 'rgba(0, 0, 0, 0)');
    assert.equal(look.radius, '6px');

    // Enter edits the selected item with the caret at the end; typing is saved 500 ms after the last key.
    await press(session, 'Enter');
    await waitFor(
      () => session.execute(`return document.activeElement?.closest('.item-container')?.getAttribute('data-state') === 'editing';`),
      { what: 'the editor' },
    );
    await press(session, ' ', 'e', 'd', 'i', 't', 'e', 'd');
    await waitFor(() => entry(file, 'alphatwo').text === 'Alpha two edited', { what: 'the typed text in the file', timeout: 10000 });
    await press(session, 'Escape');
    await waitFor(
      () => session.execute(`return !document.querySelector('.item-container[data-state="editing"]');`),
      { what: 'the end of the edit' },
    );

    // A click of the pointer on a check box finishes the task without selecting it, and its mark is drawn.
    const checkbox = `.item-container[data-id="${id('deeptask')}"] .item-checkbox`;
    await (await Desktop.of(session)).click(checkbox);
    await waitFor(() => entry(file, 'deeptask').finished === true, { what: 'the finished task in the file', timeout: 10000 });
    await waitFor(
      () => session.execute(`const mark = document.querySelector(arguments[0] + ' .checkbox-mark'); return mark.getAttribute('stroke') !== 'none' && parseFloat(mark.style.strokeDashoffset) === 0;`, [checkbox]),
      { what: 'the drawn mark' },
    );
    const done = entry(file, 'deeptask');
    assert.ok(typeof done.finishedAt === 'string' && !Number.isNaN(Date.parse(done.finishedAt)));
    const states = await columnsShown(session);
    assert.deepEqual(states[1].rows[1], ['Alpha two edited', 'selected']);
    assert.equal(states[2].rows[0][1], 'none');
    // Both tasks of Alpha two are done now: its ring is complete.
    await waitFor(
      () =>
        session.execute(
          `return document.querySelector('.item-container[data-id="${id('alphatwo')}"] .progress-ring')?.getAttribute('data-progress') === '1';`,
        ),
      { what: 'the complete ring' },
    );

    // The pointer on a column's header menu: the menu opens at the click, and its entry trashes both finished tasks.
    const desktop = await Desktop.of(session);
    await desktop.click(`.column[data-id="${id('alphatwo')}"] .column-header .menu-icon-trigger`);
    await waitFor(
      () =>
        session.execute(`const entry = [...document.querySelectorAll('.menu-item')].find((e) => e.textContent.includes('Delete Finished Items'));
          entry?.setAttribute('data-e2e', 'delete-finished');
          return !!entry;`),
      { what: 'the header menu' },
    );
    await desktop.click('[data-e2e="delete-finished"]');
    await waitFor(() => entry(file, 'deeptask').parent_id !== id('alphatwo') && entry(file, 'deepdone').parent_id !== id('alphatwo'), {
      what: 'the finished tasks trashed in the file',
      timeout: 10000,
    });

    // The pointer resting on a button of the floating toolbar shows its label.
    await desktop.moveTo(await centreOf(session, '[data-floating-menu] button[aria-label="Edit"]'));
    await waitFor(() => session.execute(`return document.querySelector('.w-tooltip')?.textContent ?? null;`).then((text) => text === 'Edit'), {
      what: 'the tooltip of the toolbar button',
    });
  } finally {
    await stop();
  }
});

test('an empty document offers the pulsing create button; Enter creates an item in edit and blanks fold in the saved text', async () => {
  const home = makeHome('columns-empty');
  const file = join(home.base, 'empty.vel');
  writeFileSync(file, '[]');
  const { session, stop } = await startDriven(home, { args: [file] });
  try {
    await waitForPage(session, '.column');
    const button = await waitFor(
      () =>
        session.execute(`
          const button = document.querySelector('.column-content[data-id="root"] .create-item-button');
          return button && {
            text: button.querySelector('.create-item-button__label').textContent,
            keys: [...button.querySelectorAll('.key-cap')].map((cap) => cap.textContent),
            animation: getComputedStyle(button).animationName,
          };`),
      { what: 'the create button' },
    );
    assert.deepEqual(button, { text: 'Create a new item', keys: ['Enter'], animation: 'create-item-pulse' });

    await press(session, 'Enter');
    await waitFor(
      () => session.execute(`return document.activeElement?.closest('.item-container')?.getAttribute('data-state') === 'editing';`),
      { what: 'the new item in edit' },
    );
    await press(session, 'a', ' ', ' ', 'b');
    const saved = await waitFor(
      () => {
        const records = readDocument(file);
        // Keys far apart (a loaded machine) can save "a " first: wait for the last save.
        return records.length === 1 && records[0].text === 'a b' ? records : null;
      },
      { what: 'the saved item "a b"', timeout: 10000 },
    );
    assert.equal(saved[0].text, 'a b');
    assert.equal(saved[0].parent_id, 'root');
    assert.equal(
      await session.execute(`return document.querySelector('.item-container[data-state="editing"] .editor').textContent;`),
      'a b',
    );
  } finally {
    await stop();
  }
});

test('Shift+Enter adds a sibling, Tab indents it while editing, ArrowDown moves the caret, a ring at 2/3 reads 67 %', async () => {
  const home = makeHome('columns-keys');
  const file = join(home.base, 'keys.vel');
  writeFileSync(file, JSON.stringify([
    item('one', 'root', 'a0', 'One'),
    item('two', 'root', 'a1', 'Two'),
    item('twoa', 'two', 'a0', 'Two a', { finished: true, finishedAt: '2024-05-02T08:00:00.000Z' }),
    item('twob', 'two', 'a1', 'Two b', { finished: true, finishedAt: '2024-05-02T08:00:00.000Z' }),
    item('twoc', 'two', 'a2', 'Two c'),
  ]));
  const { session, stop } = await startDriven(home, { args: [file] });
  const editing = () =>
    session.execute(`const row = document.activeElement?.closest('.item-container');
      return row && row.getAttribute('data-state') === 'editing' ? row.getAttribute('data-id') : null;`);
  try {
    await waitForPage(session, '.column');
    await waitFor(async () => (await columnsShown(session))[0]?.rows[0]?.[1] === 'selected', { what: 'the first item selected' });

    // The ring of "Two": two of three tasks done; its tooltip reads 67 %.
    const box = await session.execute(`const r = document.querySelector('.item-container[data-id="${id('two')}"] .progress-ring').getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
    await session.cmd('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: box.x, y: box.y }] }] });
    const label = await waitFor(() => session.execute(`return document.querySelector('.progress-ring-tooltip')?.textContent ?? null;`),
      { what: 'the ring tooltip', timeout: 8000 });
    assert.equal(label.trim(), '67 %');
    // Away from the ring, its tooltip closes.
    await session.cmd('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: 5, y: 590 }] }] });

    // Shift+Enter: a new sibling after "One", in edit.
    await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [
      { type: 'keyDown', value: '\uE008' }, { type: 'keyDown', value: '\uE007' },
      { type: 'keyUp', value: '\uE007' }, { type: 'keyUp', value: '\uE008' }] }] });
    const created = await waitFor(editing, { what: 'the new sibling in edit' });
    await press(session, 'n', 'e', 'w');
    await waitFor(() => readDocument(file).some((r) => r.text === 'new' && r.parent_id === 'root'), { what: 'the sibling in the file', timeout: 10000 });
    const rootRows = (await columnsShown(session))[0].rows.map((r) => r[0]);
    assert.deepEqual(rootRows, ['One', 'new', 'Two']);

    // Tab while editing, the caret after "n": the item goes under "One" and
    // stays in edit, the caret where it was.
    await press(session, '\uE012', '\uE012');
    await press(session, '\uE004');
    await waitFor(() => readDocument(file).find((r) => r.id === created)?.parent_id === id('one'), { what: 'the indent in the file', timeout: 10000 });
    assert.equal(await waitFor(editing, { what: 'the edit after the indent' }), created);
    // The caret as a character offset in the edited text (the selection may
    // name the text node or the element around it).
    const caretAt1 = () => session.execute(`const s = window.getSelection();
      const editor = document.activeElement;
      if (!s.rangeCount || !editor?.contains(s.anchorNode)) return false;
      const before = document.createRange();
      before.selectNodeContents(editor);
      before.setEnd(s.anchorNode, s.anchorOffset);
      return before.toString().length === 1;`);
    await waitFor(caretAt1, { what: 'the caret after "n"', timeout: 5000 });
    await sleep(200);
    assert.equal(await caretAt1(), true, 'the caret stays after "n"');
    await press(session, 'Escape');

    // ArrowDown in edit moves into the next item at the same offset.
    // To "Two a" by the keyboard: back to the top level, down to "Two", into its children.
    await press(session, '\uE012');
    await waitFor(async () => (await columnsShown(session))[0].rows[0][1] === 'selected', { what: 'One selected' });
    await press(session, '\uE015');
    await waitFor(async () => (await columnsShown(session))[0].rows[1][1] === 'selected', { what: 'Two selected' });
    await press(session, '\uE014');
    await waitFor(async () => (await columnsShown(session))[1]?.rows[0]?.[1] === 'selected', { what: 'Two a selected' });
    await press(session, 'Enter');
    await waitFor(async () => (await editing()) === id('twoa'), { what: 'editing Two a' });
    await session.execute(`const ed = document.activeElement; const r = document.createRange();
      r.setStart(ed.firstChild, 2); r.collapse(true); const s = window.getSelection(); s.removeAllRanges(); s.addRange(r);`);
    await press(session, '\uE015');
    assert.equal(await waitFor(async () => ((await editing()) === id('twob') ? id('twob') : null), { what: 'the caret in Two b' }), id('twob'));
    assert.equal(await session.execute(`return window.getSelection().anchorOffset;`), 2);
    await press(session, 'Escape');

  } finally {
    await stop();
  }
});

test('with the connectors hidden in the settings, an item at depth two draws none', async () => {
  const home = makeHome('columns-hidden');
  mkdirSync(home.dataDir, { recursive: true });
  writeFileSync(join(home.dataDir, 'configuration.json'), JSON.stringify({ hideConnectors: { value: true } }));
  const file = join(home.base, 'hidden.vel');
  writeFileSync(file, JSON.stringify(DOCUMENT));
  const { session, stop } = await startDriven(home, { args: [file] });
  try {
    await waitForPage(session, '.column');
    await waitFor(async () => (await columnsShown(session)).length === 2, { what: 'the columns' });
    await session.click(await session.find(`.item-container[data-id="${id('alphatwo')}"] .item`));
    await waitFor(async () => (await columnsShown(session)).length === 3, { what: 'the third column' });
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await session.execute(`return document.querySelectorAll('.connectors-overlay-container svg path').length;`), 0);
  } finally {
    await stop();
  }
});

test('while an item at depth two is dragged, no connector is drawn; after the drop it is back', async () => {
  const home = makeHome('columns-drag');
  const file = join(home.base, 'drag.vel');
  writeFileSync(file, JSON.stringify(DOCUMENT));
  const { session, stop } = await startDriven(home, { args: [file] });
  const paths = () => session.execute(`return document.querySelectorAll('.connectors-overlay-container svg path').length;`);
  // Mouse events dispatched at the page's own coordinates.
  const mouse = (type, x, y) => session.execute(`const [type, x, y] = arguments;
    const target = document.elementFromPoint(x, y) || document.body;
    target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, view: window, clientX: x, clientY: y,
      button: 0, buttons: type === 'mouseup' ? 0 : 1 }));`, [type, x, y]);
  try {
    await waitForPage(session, '.column');
    await waitFor(async () => (await columnsShown(session)).length === 2, { what: 'the columns' });
    await session.click(await session.find(`.item-container[data-id="${id('alphatwo')}"] .item`));
    await waitFor(async () => (await paths()) > 0, { what: 'the connector' });
    await new Promise((r) => setTimeout(r, 350));
    const box = await session.execute(`const r = document.querySelector('.item-container[data-id="${id('alphatwo')}"] .item').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);
    await mouse('mousedown', box.x, box.y);
    await new Promise((r) => setTimeout(r, 40));
    await mouse('mousemove', box.x + 20, box.y + 20);
    await waitFor(() => session.execute(`return document.querySelector('main.app')?.classList.contains('cursor-grabbing') ?? false;`),
      { what: 'the drag' });
    await waitFor(async () => (await paths()) === 0, { what: 'no connector while dragging' });
    await mouse('mouseup', box.x + 20, box.y + 20);
    await waitFor(async () => (await paths()) > 0, { what: 'the connector after the drop' });
  } finally {
    await stop();
  }
});
