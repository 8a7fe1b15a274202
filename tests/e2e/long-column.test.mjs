// A column of 10,000 rows in the real program, with the keyboard and mouse of
// its window (xdotool): the page holds only the rows near the view, a key
// that selects a row out of view scrolls it in and draws it (with its
// connector), Tab indents it, Ctrl+Z takes the indent back, the text editor
// works on it, a real drag of the scroll thumb reaches the end, and a real
// drag drops a row into another row far down the column. Every change is read back from the file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { root, waitFor } from './harness.mjs';
import { id, item } from './documents.mjs';
import { centreOf, openWithDesktop } from './desktop.mjs';
import { waitForFile } from './pickers-e2e.mjs';

const { generateNKeysBetween } = await import(pathToFileURL(join(root, 'webui/node_modules/fractional-indexing/src/index.js')).href);

const ROWS = 10000;
const rowName = (n) => `row${String(n).padStart(5, '0')}`;
const DOCUMENT = [
  item('column', 'root', 'a0', 'Column'),
  item('other', 'root', 'a1', 'Other'),
  ...generateNKeysBetween(null, null, ROWS).map((position, i) => item(rowName(i + 1), 'column', position, `Row ${i + 1}`)),
];

const row = (name) => `.item-container[data-id="${id(name)}"]`;
const stateOf = (session, name) =>
  session.execute(`return document.querySelector(arguments[0])?.getAttribute('data-state') ?? null;`, [row(name)]);
const recordOf = (records, name) => records.find((record) => record.id === id(name));

/** How the column's rows stand on the page: rows drawn, elements in the page, and whether a row lies inside the column's view. */
const pageFigures = (session, name) =>
  session.execute(
    `const column = document.querySelector('.column[data-id="' + arguments[0] + '"]');
     const view = column.querySelector('.overscroll-contain').getBoundingClientRect();
     const target = document.querySelector(arguments[1]);
     const box = target ? target.getBoundingClientRect() : null;
     return {
       drawnRows: column.querySelectorAll('.item-container').length,
       elements: document.getElementsByTagName('*').length,
       inView: !!box && box.top >= view.top - 1 && box.bottom <= view.bottom + 1,
       connectors: document.querySelectorAll('svg.hierarchy-connectors path').length,
     };`,
    [id('column'), row(name)],
  );

/** A point over the start of a row's text (the floating menu may stand over the middle of the lower rows). */
async function textPoint(session, name) {
  const { x, y } = await centreOf(session, `${row(name)} > .item`);
  const left = await session.execute(`return document.querySelector(arguments[0]).getBoundingClientRect().left;`, [`${row(name)} > .item`]);
  return { x: Math.min(x, left + 60), y };
}

/**
 * The same once the row has stood still for a moment: the rows drawn around
 * a row that a key brought into view are measured in the frames after it
 * shows its new state, and a press taken from its place before that could
 * land on its neighbour.
 */
async function steadyTextPoint(session, name) {
  let last = null;
  return waitFor(async () => {
    const point = await textPoint(session, name);
    const steady = last && last.x === point.x && last.y === point.y;
    last = point;
    if (!steady) await new Promise((resolve) => setTimeout(resolve, 150));
    return steady ? point : null;
  }, { what: `${name} standing still` });
}

test('a column of 10,000 rows: keys reach rows out of view, Tab, Ctrl+Z, the editor and a real drag work on them', async () => {
  const { file, desktop, session, stop } = await openWithDesktop('long-column', DOCUMENT, row('column'));
  try {
    await desktop.click(`${row('column')} > .item`);
    await desktop.key('Right');
    await waitFor(async () => (await stateOf(session, rowName(1))) === 'selected', { what: 'the first row selected' });
    const first = await pageFigures(session, rowName(1));
    assert.ok(first.drawnRows < 200, `rows drawn at the top: ${first.drawnRows}`);
    assert.ok(first.elements < 3000, `elements in the page: ${first.elements}`);

    // A real drag of the column's scroll thumb past the end of its track brings the last rows into view.
    const track = `.column[data-id="${id('column')}"] .scroll-container__scrollbar`;
    const thumb = await centreOf(session, `${track} > .scroll-container__thumb`);
    const trackBottom = await session.execute(`return document.querySelector(arguments[0]).getBoundingClientRect().bottom;`, [track]);
    await desktop.drag(thumb, { x: thumb.x, y: trackBottom + 40 });
    const scrolled = await waitFor(async () => {
      const figures = await pageFigures(session, rowName(ROWS));
      return figures.inView ? figures : null;
    }, { what: 'the last row in view after the thumb was dragged' });
    assert.ok(scrolled.drawnRows < 200, `rows drawn after the thumb was dragged: ${scrolled.drawnRows}`);

    // End selects the last row, far out of view: it is drawn, in view, with its connector.
    await desktop.key('End');
    await waitFor(async () => (await stateOf(session, rowName(ROWS))) === 'selected', { what: 'the last row selected' });
    const last = await waitFor(async () => {
      const figures = await pageFigures(session, rowName(ROWS));
      return figures.inView && figures.connectors === 1 ? figures : null;
    }, { what: 'the last row in view with its connector' });
    assert.ok(last.drawnRows < 200, `rows drawn at the end: ${last.drawnRows}`);
    assert.equal(await stateOf(session, rowName(1)), null, 'the first row is no longer drawn');

    // Tab indents the last row under the one above it; Ctrl+Z takes it back.
    await desktop.key('Tab');
    let records = await waitForFile(file, (r) => recordOf(r, rowName(ROWS)).parent_id === id(rowName(ROWS - 1)), 'the indent in the file');
    await waitFor(async () => (await stateOf(session, rowName(ROWS))) === 'selected', { what: 'the indented row selected in its new column' });
    await desktop.key('ctrl+z');
    records = await waitForFile(file, (r) => recordOf(r, rowName(ROWS)).parent_id === id('column'), 'the undone indent in the file');
    await waitFor(async () => (await stateOf(session, rowName(ROWS))) === 'selected', { what: 'the row back in the long column' });
    assert.equal((await pageFigures(session, rowName(ROWS))).inView, true);

    // The editor on a row near the end: Enter puts the caret at the end, typing saves.
    await desktop.key('Up', 'Return');
    await waitFor(async () => (await stateOf(session, rowName(ROWS - 1))) === 'editing', { what: 'the row in edit' });
    await desktop.type(' edited');
    await desktop.key('Escape');
    records = await waitForFile(file, (r) => recordOf(r, rowName(ROWS - 1)).text === `Row ${ROWS - 1} edited`, 'the typed text in the file');

    // Up to a row out of view above, then a real drag of it into a row below it.
    for (let i = 0; i < 12; i++) await desktop.key('Up');
    const dragged = rowName(ROWS - 13);
    await waitFor(async () => (await stateOf(session, dragged)) === 'selected', { what: 'the row to drag selected' });
    // The drop row: three rows above the dragged one, or below it when the dragged one stands at the top of the view.
    const above = rowName(ROWS - 16);
    const from = await steadyTextPoint(session, dragged);
    // Each Up scrolled the column only as far as the key's own reveal: the web view's scroll of the key would take the row below the view.
    assert.equal((await pageFigures(session, dragged)).inView, true, 'the selected row stands wholly in the view');
    const target = (await pageFigures(session, above)).inView ? above : rowName(ROWS - 10);
    assert.equal((await pageFigures(session, target)).inView, true, 'the drop row is in view');
    await desktop.drag(from, await textPoint(session, target), {
      during: () => waitFor(async () => (await stateOf(session, target)) === 'dragover-in', { what: 'the drop place in the row' }),
    });
    records = await waitForFile(file, (r) => recordOf(r, dragged).parent_id === id(target), 'the dropped row in the file');
    assert.equal(records.filter((record) => record.parent_id === id('column')).length, ROWS - 1);
    assert.equal(records.length, DOCUMENT.length);
  } finally {
    await stop();
  }
});
