import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import type { PrintItem } from '../items/print-item';
import { PrintService } from '../service/print-service';
import type { FilesSettings } from '../service/printing-settings';
import { installFakeSurfaces, restoreSurfaces, type FakeSurfaces } from '../testing/fake-surface';
import { installPrintingHost, removePrintingHost, type PrintingHost } from '../testing/host';
import { buildPdfFileName, joinOutputPath, writeFileInParts } from './files-printer';

let fake: PrintingHost;
let surfaces: FakeSurfaces;
// The driver loads the PDF library with its first page; loaded here, its
// first load is not counted in the time of one test.
beforeAll(async () => {
  await import('jspdf');
}, 60_000);
beforeEach(() => {
  fake = installPrintingHost();
  surfaces = installFakeSurfaces();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  removePrintingHost();
  restoreSurfaces();
  vi.restoreAllMocks();
});

const frozen = () => new Date(2025, 11, 1, 17, 3, 9);
const NAME = '/out/vellanes-2025-12-01-17-03-09.pdf';
const tickets = (n: number): PrintItem[] =>
  Array.from({ length: n }, (_, i) => ({ id: `t${i}`, title: `Ticket ${i}`, checklist: ['a', 'b'], breadcrumb: ['Home'] }));

const settings = (over: FilesSettings = {}) => ({
  mode: 'files',
  files: { outputDirectory: '/out', openAfterExport: false, pageFormat: 'A4', tasksPerPage: '2x4', ...over },
});
const print = (items: PrintItem[], over: FilesSettings = {}) =>
  new PrintService(undefined, { now: frozen }).printWithConfig(items, settings(over));

/** The pages, their sizes and their images, read from the PDF's objects. */
function pdfSummary(bytes: Uint8Array) {
  const text = Array.from(bytes, (b) => String.fromCharCode(b)).join('');
  return {
    header: text.slice(0, 5),
    pages: (text.match(/\/Type \/Page\b(?!s)/g) ?? []).length,
    mediaBoxes: [
      ...new Set(
        [...text.matchAll(/\/MediaBox \[0 0 ([\d.]+) ([\d.]+)\]/g)].map((m) => `${(+m[1]).toFixed(2)} x ${(+m[2]).toFixed(2)} pt`),
      ),
    ],
    jpegs: (text.match(/\/Filter \/DCTDecode/g) ?? []).length,
    imageSizes: [...text.matchAll(/\/Width (\d+)\s*\/Height (\d+)/g)].map((m) => `${m[1]}x${m[2]}`),
  };
}

describe('PDF files', () => {
  test('9 tickets in 2x4: one file named after the export time, 2 A4 pages of one JPEG each, no temporary file', async () => {
    await print(tickets(9));
    expect([...fake.files.keys()]).toEqual([NAME]);
    expect(pdfSummary(fake.files.get(NAME)!)).toEqual({
      header: '%PDF-',
      pages: 2,
      mediaBoxes: ['595.28 x 841.89 pt'],
      jpegs: 2,
      imageSizes: ['1678x2374', '1678x2374'],
    });
    // Written beside the final name, then renamed.
    const steps = fake.host.calls.filter((c) => c.command.startsWith('plugin:fs|')).map((c) => [c.command, c.args.path ?? c.args.newPath]);
    expect(steps).toEqual([
      ['plugin:fs|exists', NAME],
      ['plugin:fs|exists', NAME + '.tmp'],
      ['plugin:fs|write_file', NAME + '.tmp'],
      ['plugin:fs|rename', NAME],
    ]);
  });

  test('a leftover temporary file of the same name is removed first', async () => {
    fake.files.set(NAME + '.tmp', Uint8Array.of(1, 2, 3));
    await print(tickets(1));
    expect([...fake.files.keys()]).toEqual([NAME]);
    expect(fake.host.callsOf('plugin:fs|remove')[0].args.path).toBe(NAME + '.tmp');
  });

  test('two exports in the same second: the second gets "-2", then "-3"; the first is never replaced', async () => {
    await print(tickets(1));
    const first = fake.files.get(NAME)!;
    await print(tickets(3));
    await print(tickets(9));
    expect([...fake.files.keys()].sort()).toEqual([
      '/out/vellanes-2025-12-01-17-03-09-2.pdf',
      '/out/vellanes-2025-12-01-17-03-09-3.pdf',
      NAME,
    ]);
    expect(fake.files.get(NAME)).toBe(first);
    expect(pdfSummary(fake.files.get('/out/vellanes-2025-12-01-17-03-09-3.pdf')!).pages).toBe(2);
  });

  test('a refused rename leaves no temporary file and nothing under the final name', async () => {
    const reason = `failed to rename old path: ${NAME}.tmp to new path: ${NAME} with error: Permission denied`;
    fake.host.failCommand('plugin:fs|rename', reason);
    await expect(print(tickets(2))).rejects.toThrow(new Error('File saving failed: ' + reason));
    expect(fake.files.size).toBe(0);
    expect(console.error).toHaveBeenCalledWith('Failed to save files:', reason);
  });

  test('a refused write: the first failure is reported, whatever the clean-up meets', async () => {
    fake.host.failCommand('plugin:fs|write_file', 'failed to open file: No space left on device');
    fake.host.handle('plugin:fs|exists', (args) => {
      if (String(args.path).endsWith('.tmp') && fake.host.callsOf('plugin:fs|write_file').length > 0) throw 'exists failed';
      return false;
    });
    await expect(print(tickets(2))).rejects.toThrow(new Error('File saving failed: failed to open file: No space left on device'));
  });

  test.each([
    [true, 1],
    [false, 0],
    [undefined, 0],
  ])('openAfterExport %s opens the file %d times', async (openAfterExport, opened) => {
    await print(tickets(1), { openAfterExport });
    const calls = fake.host.callsOf('plugin:opener|open_path');
    expect(calls).toHaveLength(opened);
    if (opened) expect(calls[0].args.path).toBe(NAME);
  });

  test('an opener failure is only logged', async () => {
    fake.host.failCommand('plugin:opener|open_path', 'no application for PDF files');
    await print(tickets(1), { openAfterExport: true });
    expect(fake.files.has(NAME)).toBe(true);
    expect(console.error).toHaveBeenCalledWith('Failed to open exported PDF:', 'no application for PDF files');
  });

  test('no tickets write nothing', async () => {
    await print([]);
    expect(fake.host.calls).toHaveLength(0);
  });

  test('pages are composed, encoded and added one at a time', async () => {
    await print(tickets(20), { tasksPerPage: '2x2' });
    expect(pdfSummary(fake.files.get(NAME)!).pages).toBe(5);
    // Each page's four tickets are drawn only after the page before was
    // encoded, and a page goes to JPEG from its surface, never read out.
    const events = surfaces.events.filter((e) => !e.endsWith(' 1x1'));
    const page = 'make 1678x2374';
    const encodes = events.flatMap((e, i) => (e.startsWith('encode') ? [i] : []));
    const ticketsBefore = encodes.map((at) => events.slice(0, at).filter((e) => e === 'make 463x136').length);
    expect(ticketsBefore).toEqual([4, 8, 12, 16, 20]);
    expect(events.filter((e) => e === page)).toHaveLength(5);
    expect(events).not.toContain('read 1678x2374');
    expect(surfaces.peakLivePixels).toBeLessThanOrEqual(1678 * 2374 + 463 * 136 + 1);
    expect(surfaces.made.filter((s) => s.width > 1).every((s) => s.released)).toBe(true);
  });

  test('a failure writes nothing: no JPEG encoder, an unknown page format', async () => {
    surfaces.encodeFails = true;
    await expect(print(tickets(2))).rejects.toThrow(new Error('File saving failed: Failed to create JPEG blob'));
    surfaces.encodeFails = false;
    await expect(print(tickets(2), { pageFormat: 'B5' })).rejects.toThrow(new Error('File saving failed: Unknown page format: B5'));
    expect(fake.host.callsOf('plugin:fs|write_file')).toHaveLength(0);
  });

  test('Letter and Legal pages; a resolution of 0 composes at 203 dpi', async () => {
    await print(tickets(1), { pageFormat: 'Letter', image: { dpi: 0 } });
    expect(pdfSummary(fake.files.get(NAME)!).imageSizes).toEqual(['1726x2230']);
    await print(tickets(1), { pageFormat: 'Legal' });
    expect(pdfSummary(fake.files.get('/out/vellanes-2025-12-01-17-03-09-2.pdf')!).mediaBoxes).toEqual(['612.28 x 1009.13 pt']);
  });
});

test('a file goes to the host in parts: the first replaces, the others append', async () => {
  fake.files.set('/out/x.tmp', Uint8Array.of(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9));
  const bytes = Uint8Array.from({ length: 10 }, (_, i) => i);
  await writeFileInParts('/out/x.tmp', bytes, 4);
  const calls = fake.host.callsOf('plugin:fs|write_file').map((c) => [(c.args.data as number[]).length, c.args.append ?? false]);
  expect(calls).toEqual([
    [4, false],
    [4, true],
    [2, true],
  ]);
  expect(Array.from(fake.files.get('/out/x.tmp')!)).toEqual(Array.from(bytes));
  fake.host.failCommand('plugin:fs|write_file', 'disk full', 1);
  await expect(writeFileInParts('/out/y.tmp', bytes, 4)).rejects.toBe('disk full');
});

describe('names and paths', () => {
  test.each([
    [new Date(2025, 2, 7, 9, 5, 0), 'vellanes-2025-03-07-09-05-00.pdf'],
    [new Date(2025, 11, 1, 17, 3, 9), 'vellanes-2025-12-01-17-03-09.pdf'],
    [new Date(999, 0, 31, 23, 59, 59), 'vellanes-999-01-31-23-59-59.pdf'],
  ])('%s gives %s', (date, name) => {
    expect(buildPdfFileName(date)).toBe(name);
  });

  test.each([
    ['C:\\Users\\Me\\Tickets', 'C:\\Users\\Me\\Tickets/x.pdf'],
    ['C:\\Users\\Me\\Tickets\\', 'C:\\Users\\Me\\Tickets\\x.pdf'],
    ['/home/me/', '/home/me/x.pdf'],
    ['/home/me', '/home/me/x.pdf'],
    ['', 'x.pdf'],
    [undefined, 'x.pdf'],
  ])('%j joins to %j', (directory, path) => {
    expect(joinOutputPath(directory, 'x.pdf')).toBe(path);
  });
});
