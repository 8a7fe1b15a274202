// The golden receipt ticket printed from the real interface: a document whose
// folder "Buy milk" (under "Home", holding the task "Eggs") is one folder
// ticket, the receipt printer set to the capture queue of a private CUPS, the
// folder selected with a click, then real Ctrl+P and Enter. The bytes at the
// queue must be the golden block, the dialog must close, and the printed
// folder must be finished in the document file after the autosave. Also real
// Enter on the options' select (open and closed), which must print nothing.
//
// Set VELLANES_BUILD_DIR to run against another build of the program.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, sleep, startDriven, waitFor, waitForPage } from './harness.mjs';
import { startCups } from './printing-peers.mjs';
import { id, item, readDocument } from './documents.mjs';

const DOCUMENT = [
  item('home', 'root', 'a0', 'Home'),
  item('other', 'root', 'a1', 'Other'),
  item('milk', 'home', 'a0', 'Buy milk'),
  item('eggs', 'milk', 'a0', 'Eggs'),
];

// ESC/POS for "epson-tm-t20iii" with the default sizes (1, 3, 2): breadcrumb
// "Home >", title "Buy milk" at 3 × 3, checklist "[ ] Eggs" at 2 × 2, the
// feed of four lines and a full cut; every line ends with LF CR.
const hex = (text) => text.split(/\s+/).filter(Boolean).map((h) => parseInt(h, 16));
const ascii = (text) => [...Buffer.from(text, 'latin1')];
const LINE = hex('0A 0D');
const GOLDEN = [
  ...hex('1B 40 1C 2E 1B 4D 00 1B 74 00'), ...ascii('Home >'), ...LINE,
  ...hex('1D 21 22 1B 74 00'), ...ascii('Buy milk'), ...hex('1D 21 00'), ...LINE,
  ...hex('1D 21 00'), ...LINE,
  ...hex('1D 21 11 1B 74 00'), ...ascii('[ ] Eggs'), ...hex('1D 21 00'), ...LINE,
  ...hex('1D 21 00'), ...LINE,
  ...LINE,
  ...LINE, ...LINE, ...LINE, ...LINE,
  ...hex('1D 56 00'), ...LINE,
];

const KEYS = { Enter: '\uE007', Control: '\uE009', ArrowDown: '\uE015' };

/** Real key presses through WebDriver: each chord's modifiers held around its key. */
async function keys(session, ...chords) {
  const actions = chords.flatMap(({ down = [], key }) => [
    ...down.map((k) => ({ type: 'keyDown', value: KEYS[k] })),
    { type: 'keyDown', value: KEYS[key] ?? key },
    { type: 'keyUp', value: KEYS[key] ?? key },
    ...[...down].reverse().map((k) => ({ type: 'keyUp', value: KEYS[k] })),
  ]);
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
}

const record = (path, name) => readDocument(path).find((entry) => entry.id === id(name));
const rowState = (session, name) =>
  session.execute(`return document.querySelector('.item-container[data-id="${id(name)}"]')?.getAttribute('data-state') ?? null;`);

let cups;
before(async () => {
  cups = await startCups(['Capture']);
});
after(async () => {
  await cups?.stop();
});

/** The program on a fresh home with the document and receipt settings; "Buy milk" selected. */
async function openOnMilk(name, { markAsFinished }) {
  const home = makeHome(name);
  const file = join(home.base, 'errands.vel');
  writeFileSync(file, JSON.stringify(DOCUMENT));
  mkdirSync(home.dataDir, { recursive: true });
  writeFileSync(
    join(home.dataDir, 'configuration.json'),
    JSON.stringify({
      printing: {
        value: { mode: 'receipt_printer', receipt: { printerId: 'Capture', model: 'epson-tm-t20iii', printType: 'direct' } },
      },
      printOption: { value: 'folder_or_task' },
      printBreadcrumb: { value: true },
      printMarkAsFinished: { value: markAsFinished },
    }),
  );
  const driven = await startDriven(home, { args: [file], extraEnv: cups.env });
  const { session } = driven;
  await waitForPage(session, '.column');
  // Opening selects "Home" and shows its children.
  await waitFor(() => session.execute(`return !!document.querySelector('.item-container[data-id="${id('milk')}"]');`), {
    what: 'the children of Home',
  });
  await session.click(await session.find(`.item-container[data-id="${id('milk')}"] .item`));
  await waitFor(async () => (await rowState(session, 'milk')) === 'selected', { what: '"Buy milk" selected' });
  return { home, file, ...driven };
}

/** Ctrl+P, then the print button's label once printing is possible. */
async function openPrintDialog(session) {
  await keys(session, { down: ['Control'], key: 'p' });
  await waitFor(() => session.execute(`return !!document.querySelector('.print-dialog');`), { what: 'the print dialog' });
  return waitFor(
    () => session.execute(`const b = document.querySelector('.print-button'); return b && !b.disabled && b.textContent;`),
    { what: 'the print button to be ready' },
  );
}

test('the golden ticket from Ctrl+P and Enter reaches the capture queue byte for byte; the folder is then finished in the file', { timeout: 120000 }, async () => {
  const { home, file, session, stop } = await openOnMilk('print-golden', { markAsFinished: true });
  try {
    const before = cups.lastJobId();
    // One folder ticket; the switch shows the stored "Mark as Finished After Print".
    const label = await openPrintDialog(session);
    assert.equal(label, 'Print (1 item)');
    const marking = await session.execute(`
      const row = [...document.querySelectorAll('.print-dialog label')].find((l) => l.textContent === 'Mark as Finished After Print');
      const control = row?.closest('.settings-row')?.querySelector('[role="switch"]');
      return control ? control.getAttribute('aria-checked') ?? String(control.hasAttribute('data-checked')) : null;`);
    assert.equal(marking, 'true');

    await keys(session, { key: 'Enter' });
    const [job, ...more] = await cups.waitForJobs(1, before);
    assert.equal(more.length, 0, 'one job');
    assert.deepEqual([...job.data], GOLDEN);
    await waitFor(() => session.execute(`return !document.querySelector('.print-dialog');`), { what: 'the dialog to close' });

    // The folder of the ticket, not the task of its checklist, is marked; the autosave writes it.
    const saved = await waitFor(() => (record(file, 'milk')?.finished === true ? record(file, 'milk') : null), {
      what: '"Buy milk" finished in the file',
      timeout: 15000,
    });
    assert.match(saved.finishedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.equal(record(file, 'eggs').finished, false);
    assert.equal(record(file, 'home').finished, false);
    assert.equal(cups.jobs().filter((j) => j.id > before).length, 1, 'still one job');
  } finally {
    await stop();
    rmSync(home.base, { recursive: true, force: true });
  }
});

test('real Enter in an open select or on its trigger prints nothing; off the select it prints', { timeout: 120000 }, async () => {
  const { home, session, stop } = await openOnMilk('print-golden-select', { markAsFinished: false });
  try {
    const before = cups.lastJobId();
    assert.equal(await openPrintDialog(session), 'Print (1 item)');
    // The select of "Print Options", the second of the form.
    const trigger = async () =>
      Object.values(await session.execute(`return document.querySelectorAll('.print-dialog [role="combobox"]')[1];`))[0];
    const shown = () =>
      session.execute(`const t = document.querySelectorAll('.print-dialog [role="combobox"]')[1]; return [t.textContent, t.getAttribute('aria-expanded')];`);
    assert.deepEqual(await shown(), ['Folder or individual task (non-recursive)', 'false']);

    await session.click(await trigger());
    await waitFor(async () => (await shown())[1] === 'true', { what: 'the list open' });
    await keys(session, { key: 'ArrowDown' }, { key: 'Enter' });
    await waitFor(async () => (await shown()).join() === 'Folder or individual task (recursive),false', { what: 'the choice' });
    // Enter on the focused trigger is the select's, whatever it does with it.
    await keys(session, { key: 'Enter' });
    await sleep(1000);
    assert.equal(cups.jobs().filter((j) => j.id > before).length, 0, 'nothing printed');
    assert.equal(await session.execute(`return !!document.querySelector('.print-dialog');`), true);

    // Focus off the select (on the dialog's description): Enter prints the same ticket.
    await session.click(await session.find('.print-dialog .w-header__description'));
    await keys(session, { key: 'Enter' });
    const [job] = await cups.waitForJobs(1, before);
    assert.deepEqual([...job.data], GOLDEN);
    await waitFor(() => session.execute(`return !document.querySelector('.print-dialog');`), { what: 'the dialog to close' });
  } finally {
    await stop();
    rmSync(home.base, { recursive: true, force: true });
  }
});
