// The print dialog in the real program: a small document opened at start,
// Ctrl+P on the selected task, the dialog's preview and button, and a print
// to a PDF file in a temporary folder; a preview of many pages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { appBinary, makeHome, startDriven, waitFor, waitForPage } from './harness.mjs';
import { centreOf, Desktop, xdotool } from './desktop.mjs';

const binary = process.env.VELLANES_PRINTUI_BINARY ?? appBinary;

const stamp = '2024-05-01T10:00:00.000Z';
const item = (id, parent_id, position, text) => ({
  id, parent_id, position, text, finished: false, finishedAt: null, createdAt: stamp, updatedAt: stamp,
});
const ID = (name) => (name + '0'.repeat(24)).slice(0, 24);

test('Ctrl+P on a task opens the print dialog, which prints its column to a PDF file', async () => {
  const home = makeHome('print-dialog');
  const out = mkdtempSync(join(tmpdir(), 'vellanes-print-out-'));
  const doc = join(home.base, 'errands.vel');
  writeFileSync(doc, JSON.stringify([
    item(ID('milk'), 'root', 'a0', 'Buy milk'),
    item(ID('stamps'), 'root', 'a1', 'Buy stamps'),
  ]));
  mkdirSync(home.dataDir, { recursive: true });
  writeFileSync(join(home.dataDir, 'configuration.json'), JSON.stringify({
    printing: { value: { mode: 'files', files: { outputDirectory: out, openAfterExport: false, pageFormat: 'A4', tasksPerPage: '2x4' } } },
  }));

  const { session, stop } = await startDriven(home, { binary, args: [doc] });
  try {
    await waitForPage(session);
    // The document opens with its first top-level task selected; until it
    // has, Ctrl+P finds no selection and does nothing.
    await waitFor(
      () => session.execute(`
        if (!document.querySelector('.print-dialog')) {
          document.dispatchEvent(new KeyboardEvent('keydown', { key: 'p', code: 'KeyP', ctrlKey: true, bubbles: true, cancelable: true }));
          document.dispatchEvent(new KeyboardEvent('keyup', { key: 'p', code: 'KeyP', ctrlKey: true, bubbles: true }));
        }
        return !!document.querySelector('.print-dialog');`),
      { what: 'the print dialog', interval: 500 },
    );
    // The selected task's column: both tasks.
    const label = await waitFor(
      () => session.execute(`const b = document.querySelector('.print-button'); return b && !b.disabled && b.textContent;`),
      { what: 'the print button' },
    );
    assert.equal(label, 'Print (2 items)');
    assert.equal(await session.execute(`return document.body.textContent.includes('The printed result may differ from what you see on screen.');`), true);
    const canvases = await session.execute(`return document.querySelectorAll('.print-dialog canvas').length;`);
    assert.ok(canvases >= 1, 'the preview shows a page');

    await session.click(await session.find('.print-button'));
    await waitFor(() => readdirSync(out).some((name) => name.endsWith('.pdf')), { what: 'the PDF file', timeout: 30000 });
    await waitFor(() => session.execute(`return !document.querySelector('.print-dialog');`), { what: 'the dialog to close' });
    const files = readdirSync(out);
    assert.equal(files.length, 1, `only the PDF file is left: ${files}`);
    assert.match(files[0], /^vellanes-\d{4}(-\d\d){5}\.pdf$/);
    assert.equal(readFileSync(join(out, files[0])).subarray(0, 5).toString('latin1'), '%PDF-');
  } finally {
    await stop();
  }
});

// Each shown page against the same page composed alone in the same page, as
// a digest of its pixels.
const PAGE_MATCHES = `async (index, ids) => {
  const P = window.__VELLANES_PRINTING__;
  const store = P.store;
  const canvas = document.querySelector('.print-dialog canvas[data-preview-id="page-' + index + '"]');
  if (!canvas || canvas.width === 0) return 'no canvas';
  const items = new P.PrintDataService(store).generatePrintItems({
    printOption: store.configuration.get('printOption'),
    includeBreadcrumb: store.configuration.get('printBreadcrumb') === true,
    includeFinishedTasks: store.configuration.get('printFinishedTasks') === true,
    itemIds: ids,
  });
  const image = { ...store.configuration.getCurrentImageConfig(), forceBinaryColors: false };
  const pages = new P.PagesService(new P.SingleImageService(image), { tasksPerPage: '2x4', pageFormat: 'A4', dpi: image.dpi, marginMm: 10, columnGapMm: 8 });
  await P.ensureTicketFonts();
  const own = items.slice(index * 8, index * 8 + 8);
  const alone = pages.composePage(own.map((item) => pages.singleImageService.convertOne(item)));
  const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  if (shown.length !== alone.data.length) return 'size ' + canvas.width + 'x' + canvas.height;
  let differ = 0;
  for (let i = 0; i < shown.length; i++) if (shown[i] !== alone.data[i]) differ++;
  return differ === 0 ? 'same' : differ + ' bytes differ';
}`;

test('a long "2x4" preview: each page drawn as it is printed, the end reached with the wheel, and only the pages near the view held', async () => {
  const home = makeHome('print-dialog-pages');
  const out = mkdtempSync(join(tmpdir(), 'vellanes-print-out-'));
  const doc = join(home.base, 'errands.vel');
  const ids = Array.from({ length: 60 }, (_, i) => ID('task' + String(i).padStart(2, '0')));
  writeFileSync(doc, JSON.stringify(ids.map((id, i) => item(id, 'root', 'a' + String(i).padStart(2, '0'), `Task number ${i} with a title long enough to wrap onto a second line of the ticket`))));
  mkdirSync(home.dataDir, { recursive: true });
  writeFileSync(join(home.dataDir, 'configuration.json'), JSON.stringify({
    printing: { value: { mode: 'files', files: { outputDirectory: out, openAfterExport: false, pageFormat: 'A4', tasksPerPage: '2x4' } } },
  }));

  const { session, stop } = await startDriven(home, { binary, args: [doc] });
  try {
    await waitForPage(session, '.item-container[data-state="selected"]');
    const desktop = await Desktop.of(session);
    await desktop.key('ctrl+p');
    const label = await waitFor(
      () => session.execute(`const b = document.querySelector('.print-button'); return b && !b.disabled && b.textContent;`),
      { what: 'the print button' },
    );
    assert.equal(label, 'Print (60 items)');
    const held = () => session.execute(`return [...document.querySelectorAll('.print-dialog canvas')].filter((c) => c.width > 0).map((c) => c.dataset.previewId);`);
    assert.equal(await session.execute(`return document.querySelectorAll('.print-dialog .print-preview__frame').length;`), 8);
    assert.equal(await session.evaluate(PAGE_MATCHES, 0, ids), 'same');

    // Down to the last page with the wheel over the preview.
    await desktop.moveTo(await centreOf(session, '.print-dialog .scroll-container__viewport'));
    await waitFor(
      async () => {
        await xdotool('click', '--repeat', '5', '--delay', '20', '5');
        return (await held()).includes('page-7');
      },
      { what: 'the last page drawn', timeout: 30000, interval: 50 },
    );
    await waitFor(async () => !(await held()).includes('page-0'), { what: 'the first page let go' });
    assert.equal(await session.evaluate(PAGE_MATCHES, 7, ids), 'same');
    assert.ok((await held()).length < 8, `pages held at the end: ${await held()}`);
    // And back up: the first page is drawn again, the same.
    await waitFor(
      async () => {
        await xdotool('click', '--repeat', '5', '--delay', '20', '4');
        return (await held()).includes('page-0');
      },
      { what: 'the first page drawn again', timeout: 30000, interval: 50 },
    );
    assert.equal(await session.evaluate(PAGE_MATCHES, 0, ids), 'same');
  } finally {
    await stop();
  }
});
