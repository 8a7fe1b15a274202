// The mouse of the real window, through the display server: a drag and drop
// that moves two items (its image and count badge drawn in full, not faded
// with the dragged rows), one that copies with the copy modifier held down
// on the keyboard, and a right click that opens the context menu, whose
// entry is clicked. Each result is read back from the file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from './harness.mjs';
import { id, item } from './documents.mjs';
import { centreOf, openWithDesktop } from './desktop.mjs';
import { waitForFile } from './pickers-e2e.mjs';

const DOCUMENT = [
  item('alpha', 'root', 'a0', 'Alpha'),
  item('beta', 'root', 'a1', 'Beta'),
  item('gamma', 'root', 'a2', 'Gamma'),
  item('alphaone', 'alpha', 'a0', 'Alpha one'),
  item('alphatwo', 'alpha', 'a1', 'Alpha two'),
];

const row = (name) => `.item-container[data-id="${id(name)}"]`;
const stateOf = (session, name) =>
  session.execute(`return document.querySelector(arguments[0])?.getAttribute('data-state') ?? null;`, [row(name)]);

const openDocument = (name) => openWithDesktop(name, DOCUMENT, row('alphaone'));

const childrenIn = (records, parent) =>
  records
    .filter((r) => r.parent_id === parent)
    .sort((a, b) => (a.position < b.position ? -1 : 1))
    .map((r) => r.text);

/** The point of a row's box over its text (where a press grabs the row). */
const grabPoint = (session, name) => centreOf(session, `${row(name)} > .item`);

/** The opacity an element is drawn with: its own times that of every element around it. */
const drawnOpacity = (session, css) =>
  session.execute(
    `let e = document.querySelector(arguments[0]);
     if (!e) return null;
     let opacity = 1;
     for (; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
     return Math.round(opacity * 100) / 100;`,
    [css],
  );

test('a real drag moves two selected items into another; its image and badge are not faded with the rows', async () => {
  const { file, desktop, session, stop } = await openDocument('drag-move');
  try {
    // Beta and Gamma selected with the keyboard, then dragged onto Alpha's middle.
    await desktop.click(`${row('beta')} > .item`);
    await waitFor(async () => (await stateOf(session, 'beta')) === 'selected', { what: 'Beta selected' });
    await desktop.key('shift+Down');
    await waitFor(async () => (await stateOf(session, 'gamma')) === 'selected', { what: 'Gamma selected' });
    let drawn;
    await desktop.drag(await grabPoint(session, 'gamma'), await grabPoint(session, 'alpha'), {
      during: async () => {
        await waitFor(async () => (await stateOf(session, 'alpha')) === 'dragover-in', { what: 'the drop place in Alpha' });
        drawn = {
          badge: await session.execute(`return document.querySelector('.drag-image__badge')?.textContent ?? null;`),
          badgeOpacity: await drawnOpacity(session, '.drag-image__badge'),
          boxOpacity: await drawnOpacity(session, '.drag-image__box'),
          rowOpacity: await drawnOpacity(session, `${row('beta')} > .item`),
        };
      },
    });
    assert.deepEqual(drawn, { badge: '2', badgeOpacity: 1, boxOpacity: 0.3, rowOpacity: 0.3 });
    const records = await waitForFile(file, (r) => childrenIn(r, id('alpha')).length === 4, 'the moved items in the file');
    assert.deepEqual(childrenIn(records, id('alpha')), ['Alpha one', 'Alpha two', 'Beta', 'Gamma']);
    assert.deepEqual(childrenIn(records, 'root'), ['Alpha']);
    assert.equal(records.length, DOCUMENT.length);
    assert.equal(records.find((r) => r.text === 'Gamma').id, id('gamma'));
  } finally {
    await stop();
  }
});

test('a real drag with the copy modifier held copies the item; the original stays', async () => {
  const { file, desktop, session, stop } = await openDocument('drag-copy');
  try {
    await desktop.click(`${row('alphaone')} > .item`);
    await waitFor(async () => (await stateOf(session, 'alphaone')) === 'selected', { what: 'Alpha one selected' });
    let marker;
    await desktop.drag(await grabPoint(session, 'alphaone'), await grabPoint(session, 'beta'), {
      // Ctrl goes down once the drag is under way (with the press it would add to the selection).
      started: () => desktop.keyDown('ctrl'),
      during: async () => {
        await waitFor(() => session.execute(`return !!document.querySelector('.drag-image__copy');`), { what: 'the copy marker' });
        await waitFor(async () => (await stateOf(session, 'beta')) === 'dragover-in', { what: 'the drop place in Beta' });
        marker = await drawnOpacity(session, '.drag-image__copy');
      },
    });
    await desktop.keyUp('ctrl');
    assert.equal(marker, 1);
    const records = await waitForFile(file, (r) => childrenIn(r, id('beta')).length === 1, 'the copy in the file');
    const copy = records.find((r) => r.parent_id === id('beta'));
    assert.equal(copy.text, 'Alpha one');
    assert.notEqual(copy.id, id('alphaone'));
    assert.deepEqual(childrenIn(records, id('alpha')), ['Alpha one', 'Alpha two']);
  } finally {
    await stop();
  }
});

test('a real right click opens the context menu of the selected item; its entry Duplicate is clicked', async () => {
  const { file, desktop, session, stop } = await openDocument('context-menu');
  try {
    // The menu's Duplicate acts on the selection: Gamma is selected first.
    await desktop.click(`${row('gamma')} > .item`);
    await waitFor(async () => (await stateOf(session, 'gamma')) === 'selected', { what: 'Gamma selected' });
    await desktop.click(`${row('gamma')} > .item`, 3);
    const entry = await waitFor(
      () =>
        session.execute(
          `const entry = [...document.querySelectorAll('.context-menu__entry')].find((e) => e.textContent.trim().startsWith('Duplicate'));
           if (!entry) return null;
           entry.setAttribute('data-e2e', 'duplicate');
           return true;`,
        ),
      { what: 'the context menu' },
    );
    assert.equal(entry, true);
    await desktop.click('[data-e2e="duplicate"]');
    const records = await waitForFile(file, (r) => childrenIn(r, 'root').length === 4, 'the duplicate in the file');
    assert.deepEqual(childrenIn(records, 'root'), ['Alpha', 'Beta', 'Gamma', 'Gamma']);
    await waitFor(() => session.execute(`return !document.querySelector('.context-menu__entry');`), { what: 'the menu closed' });
  } finally {
    await stop();
  }
});
