// The print dialog in the real program: a small document opened at start,
// Ctrl+P on the selected task, the dialog's preview and button, and a print
// to a PDF file in a temporary folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { appBinary, makeHome, startDriven, waitFor, waitForPage } from './harness.mjs';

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
