// Tickets from the interface's printing code in the program's own web view to
// real peers: a private CUPS with a capture queue, mosquitto, the simulated
// Bluetooth printers, a Secret Service, PDF files in a temporary folder.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { makeHome, readLog, startDriven, waitForPage } from './harness.mjs';
import { loadPrinting, PAGE_HELPERS, receiptBlockInNode } from './printing-page.mjs';
import { launcherWith, readPng, startCups, startMosquitto, startSecretService, subscribe } from './printing-peers.mjs';

const config = {
  dpi: 203,
  widthMm: 58,
  paddingLeftMm: 4,
  paddingRightMm: 4,
  paddingTopMm: 2,
  paddingBottomMm: 2,
  fonts: { breadcrumbSize: 12, titleSize: 18, checklistSize: 14 },
};
const image = config;
const milk = { id: 'm', title: 'Buy milk', checklist: ['Eggs'], breadcrumb: ['Home'] };
/** A ticket with a breadcrumb and n one-line entries (two entries: 136 px at 203 dpi). */
const ticket = (n, i = 0) => ({
  id: `t${i}`,
  title: `Ticket ${i}`,
  checklist: Array.from({ length: n }, (_, k) => `entry ${k}`),
  breadcrumb: ['Home'],
});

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

describe('printing in the program', { timeout: 600000 }, () => {
  let cups;
  let broker;
  let secured;
  let secrets;
  let app;
  let session;
  let home;
  let bleOutput;
  let launcher;
  const user = { username: 'printer', password: 'correct horse battery staple' };

  before(async () => {
    cups = await startCups(['Capture']);
    broker = await startMosquitto();
    secured = await startMosquitto({ user });
    secrets = await startSecretService();
    home = makeHome('printing');
    bleOutput = join(home.base, 'ble-writes.bin');
    launcher = launcherWith({ DBUS_SESSION_BUS_ADDRESS: secrets.address });
    app = await startDriven(home, {
      binary: launcher,
      extraEnv: { ...cups.env, VELLANES_BLE_SIMULATOR: '1', VELLANES_BLE_SIMULATOR_OUTPUT: bleOutput },
    });
    session = app.session;
    await waitForPage(session);
    await loadPrinting(session);
  });

  after(async () => {
    await app?.stop();
    await Promise.all([cups?.stop(), broker?.stop(), secured?.stop(), secrets?.stop()]);
    if (home) rmSync(home.base, { recursive: true, force: true });
    if (launcher) rmSync(dirname(launcher), { recursive: true, force: true });
  });

  /** Runs a print in the page; gives null on success, else the error's message. */
  const print = (settings, items, clock) =>
    session.evaluate(
      `async (settings, items, clock) => {
        const P = window.__VELLANES_PRINTING__;
        const service = new P.PrintService(undefined, clock ? { now: () => new Date(...clock) } : {});
        try { await service.printWithConfig(items, settings); return null; } catch (e) { return e.message; }
      }`,
      settings,
      items,
      clock ?? null,
    );

  test('ticket bitmaps in the engine: sizes, the bottom row, black and white, the breadcrumb\'s grey', async () => {
    const result = await session.evaluate(
      `async (config, items) => {
        ${PAGE_HELPERS}
        const render = (over) => P.renderTicketImage(items[0], { ...config, ...over });
        const binary = await render({ enforceMultipleOf8: true, forceBinaryColors: true, preventTrim: true });
        const grey = await render({ enforceMultipleOf8: true });
        const whole = await render({});
        const wide = await render({ widthMm: 80, enforceMultipleOf8: true });
        const zero = await render({ dpi: 0, enforceMultipleOf8: true });
        const values = new Set();
        for (let i = 0; i < binary.data.length; i += 4) values.add(binary.data[i] + ',' + binary.data[i + 1] + ',' + binary.data[i + 2] + ',' + binary.data[i + 3]);
        const bottom = [];
        for (let x = 0; x < binary.width; x++) bottom.push(at(binary, x, binary.height - 1).join(','));
        const darkest = (img, y0, y1) => { let m = 255; for (let y = y0; y < y1; y++) for (let x = 0; x < img.width; x++) m = Math.min(m, at(img, x, y)[0]); return m; };
        const greys = (img, y0, y1) => { let n = 0; for (let y = y0; y < y1; y++) for (let x = 0; x < img.width; x++) { const v = at(img, x, y)[0]; if (v > 0 && v < 255) n++; } return n; };
        let rightMarginInk = 0;
        for (let y = 0; y < binary.height - 1; y++) for (let x = 440; x < binary.width; x++) if (at(binary, x, y)[0] === 0) rightMarginInk++;
        return {
          binary: [binary.width, binary.height, binary.heightMm],
          values: [...values].sort(),
          bottom: [...new Set(bottom)],
          rightMarginInk,
          titleInk: darkest(binary, 41, 64),
          breadcrumbDarkest: darkest(grey, 16, 33),
          breadcrumbGreys: greys(grey, 16, 33),
          titleDarkest: darkest(grey, 41, 64),
          whole: [whole.width, whole.height, whole.heightMm],
          wide: wide.width,
          zero: [zero.width, zero.height, zero.dpi],
        };
      }`,
      { ...config },
      [ticket(2)],
    );
    assert.deepEqual(result.binary.slice(0, 2), [464, 136]);
    assert.ok(Math.abs(result.binary[2] - 17.0167) < 0.001);
    assert.deepEqual(result.values, ['0,0,0,255', '255,255,255,255']);
    assert.deepEqual(result.bottom, ['0,0,0,255']);
    assert.equal(result.rightMarginInk, 0);
    assert.equal(result.titleInk, 0);
    // 90 % black: never darker than a tenth of white; anti-aliased edges.
    assert.ok(result.breadcrumbDarkest >= 25 && result.breadcrumbDarkest < 60, `breadcrumb ${result.breadcrumbDarkest}`);
    assert.ok(result.breadcrumbGreys > 0);
    assert.ok(result.titleDarkest < 10);
    assert.deepEqual(result.whole, [463, 136, 17]);
    assert.equal(result.wide, 632);
    assert.deepEqual(result.zero, [464, 136, 203]);
  });

  test('pages by sampled pixels: the A4 grid, the 2x8 shrink, nine tickets on two pages', async () => {
    const result = await session.evaluate(
      `async (config) => {
        ${PAGE_HELPERS}
        const solid = (width, height) => {
          const data = new Uint8ClampedArray(width * height * 4);
          for (let i = 3; i < data.length; i += 4) data[i] = 255;
          return { data, width, height };
        };
        const service = (tasksPerPage) => new P.PagesService(new P.SingleImageService(config), { tasksPerPage, pageFormat: 'A4', dpi: 203 });
        const grid = service('2x4').composePage([solid(463, 136), solid(463, 136)]);
        const shrunk = service('2x8').composePage([solid(464, 440)]);
        const items = Array.from({ length: 9 }, (_, i) => ({ id: 't' + i, title: 'Ticket ' + i, checklist: ['a'], breadcrumb: [] }));
        const pages = await service('2x4').convertToPages(items);
        const box = (page) => {
          let x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1;
          for (let y = 0; y < page.height; y++) for (let x = 0; x < page.width; x++) {
            if (page.data[(y * page.width + x) * 4] > 200) continue;
            x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
          }
          return [x0, y0, x1 - x0 + 1, y1 - y0 + 1];
        };
        const v = (page, x, y) => at(page, x, y)[0];
        return {
          size: [grid.width, grid.height],
          grid: [v(grid, 212, 264), v(grid, 211, 264), v(grid, 212, 263), v(grid, 674, 399), v(grid, 675, 399), v(grid, 674, 400), v(grid, 1003, 264), v(grid, 1002, 264)],
          shrunk: box(shrunk),
          pages: pages.length,
          second: box(pages[1]),
        };
      }`,
      { ...config },
    );
    assert.deepEqual(result.size, [1678, 2374]);
    assert.deepEqual(result.grid, [0, 255, 255, 0, 255, 255, 0, 255]);
    assert.deepEqual(result.shrunk, [327, 80, 232, 220]);
    assert.equal(result.pages, 2);
    const [x, y, w, h] = result.second;
    assert.ok(x >= 80 && y >= 80 && x + w <= 80 + 727 && y + h <= 80 + 505, `second page ink ${result.second}`);
  });

  test('the golden ticket through the CUPS capture queue, byte for byte', async () => {
    const after = cups.lastJobId();
    const settings = { mode: 'receipt_printer', receipt: { printerId: 'Capture', model: 'epson-tm-t20iii', printType: 'direct' } };
    assert.equal(await print(settings, [milk]), null);
    const [job] = await cups.waitForJobs(1, after);
    assert.deepEqual([...job.data], GOLDEN);
  });

  test('bad input through CUPS: control characters, emoji, right-to-left text, a 10,000-character word', async () => {
    const after = cups.lastJobId();
    const settings = { mode: 'receipt_printer', receipt: { printerId: 'Capture', model: 'epson-tm-t20iii', printType: 'direct' } };
    const items = [
      { id: 'a', title: 'A\u001bB\u0000C😀D', checklist: ['שלום'], breadcrumb: [''] },
      { id: 'b', title: 'x'.repeat(10000), checklist: [], breadcrumb: [] },
    ];
    assert.equal(await print(settings, items), null);
    const [job] = await cups.waitForJobs(1, after);
    const text = job.data.toString('latin1');
    assert.ok(text.includes('A?B?C?D'));
    assert.equal((text.match(/x/g) ?? []).length, 10000);
    assert.equal((text.match(/\x1dV\x00/g) ?? []).length, 2);
    assert.equal(await print({ ...settings, receipt: { ...settings.receipt, printerId: 'Nowhere' } }, items),
      "Direct printing failed: Printer 'Nowhere' not found. Available printers: [\"Capture\"]");
  });

  test('the system printer: one job per ticket in order, PNGs with a black bottom row, media in whole millimetres', async () => {
    const after = cups.lastJobId();
    const settings = { mode: 'lp_printer', lp: { printerId: 'Capture', preventTrim: true, image } };
    assert.equal(await print(settings, [ticket(2, 0), ticket(3, 1), ticket(2, 2)]), null);
    const jobs = await cups.waitForJobs(3, after);
    assert.deepEqual(jobs.map((j) => j.title), ['Vellanes Print', 'Vellanes Print', 'Vellanes Print']);
    assert.deepEqual(jobs.map((j) => /media=(\S+)/.exec(j.options)?.[1]), ['Custom.58x18mm', 'Custom.58x21mm', 'Custom.58x18mm']);
    const png = readPng(jobs[0].data);
    assert.deepEqual([png.width, png.height], [464, 136]);
    for (let x = 0; x < png.width; x++) assert.equal(png.data[(135 * 464 + x) * 4], 0);
    assert.ok(png.data.every((v, i) => (i % 4 === 3 ? v === 255 : v === 0 || v === 255)));

    // A text resolution prints at 203 dpi.
    const next = cups.lastJobId();
    assert.equal(await print({ mode: 'lp_printer', lp: { printerId: 'Capture', image: { ...image, dpi: '300' } } }, [ticket(2)]), null);
    const [again] = await cups.waitForJobs(1, next);
    assert.match(again.options, /media=Custom\.58x18mm/);
  });

  test('MQTT through mosquitto: one message per ticket in order, the default template, a 463-px PNG', async () => {
    const subscriber = await subscribe(broker, 'tickets');
    try {
      const settings = { mode: 'mqtt', mqtt: { brokerUrl: broker.url, topic: 'tickets', qos: 1, retain: false, image } };
      assert.equal(await print(settings, [ticket(1, 0), ticket(2, 1), ticket(3, 2)]), null);
      const messages = await subscriber.waitFor(3);
      const parsed = messages.map((m) => JSON.parse(m));
      assert.deepEqual(Object.keys(parsed[0]), ['data_type', 'data_base64', 'paper_type', 'paper_width_mm', 'paper_height_mm', 'cut_paper']);
      assert.deepEqual(parsed.map((p) => p.paper_width_mm), [58, 58, 58]);
      assert.ok(parsed.every((p) => Number.isInteger(p.paper_height_mm)));
      assert.ok(parsed[0].paper_height_mm < parsed[1].paper_height_mm && parsed[1].paper_height_mm < parsed[2].paper_height_mm);
      const png = readPng(Buffer.from(parsed[0].data_base64, 'base64'));
      assert.equal(png.width, 463);
      assert.equal(png.height, Math.floor((parsed[0].paper_height_mm * 203) / 25.4 + 0.5));

      // A message beyond the broker connection's packet limit fails the print.
      const huge = { ...settings.mqtt, qos: 0, jsonTemplate: 'x'.repeat(300000) + '${timestamp}' };
      const message = await print({ mode: 'mqtt', mqtt: huge }, [ticket(1)]);
      assert.match(message, /^MQTT printing failed: ./);
      assert.equal(subscriber.messages().length, 3);
    } finally {
      subscriber.stop();
    }
  });

  test('MQTT with the password from the Secret Service', async () => {
    await session.evaluate(`async (password) => { await window.__VELLANES__.invoke('set_mqtt_password', { password }); }`, user.password);
    const subscriber = await subscribe(secured, 'secure', user);
    try {
      const mqtt = { brokerUrl: secured.url, topic: 'secure', qos: 1, retain: false, auth: { username: user.username, password: '' }, image };
      assert.equal(await print({ mode: 'mqtt', mqtt }, [ticket(1)]), null);
      assert.equal((await subscriber.waitFor(1)).length, 1);
      const refused = await print({ mode: 'mqtt', mqtt: { ...mqtt, auth: { username: user.username, password: 'wrong' } } }, [ticket(1)]);
      assert.match(refused, /^MQTT printing failed: ./);
    } finally {
      subscriber.stop();
    }
  });

  test('PDF files with a frozen clock: the name, two A4 pages of one JPEG each, never a replaced file', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'vellanes-pdf-'));
    const name = join(folder, 'vellanes-2025-12-01-17-03-09.pdf');
    writeFileSync(name + '.tmp', 'left over from a failed export');
    const items = Array.from({ length: 9 }, (_, i) => ticket(2, i));
    const files = { outputDirectory: folder, openAfterExport: false, pageFormat: 'A4', tasksPerPage: '2x4', image: { ...image, paddingLeftMm: 1.5, paddingRightMm: 1.5 } };
    const clock = [2025, 11, 1, 17, 3, 9];
    assert.equal(await print({ mode: 'files', files }, items, clock), null);
    assert.deepEqual(readdirSync(folder), ['vellanes-2025-12-01-17-03-09.pdf']);
    const info = execFileSync('pdfinfo', [name], { encoding: 'utf8' });
    assert.match(info, /^Pages:\s+2$/m);
    assert.match(info, /^Page size:\s+595\.2\d* x 841\.8\d* pts \(A4\)$/m);
    const images = execFileSync('pdfimages', ['-list', name], { encoding: 'utf8' }).trim().split('\n').slice(2);
    // page, num, type, width, height, colour, components, bits, encoding, …
    const listed = images.map((line) => line.trim().split(/\s+/)).map((c) => [c[0], c[2], c[3], c[4], c[8]]);
    assert.deepEqual(listed, [
      ['1', 'image', '1678', '2374', 'jpeg'],
      ['2', 'image', '1678', '2374', 'jpeg'],
    ]);

    const first = readFileSync(name);
    assert.equal(await print({ mode: 'files', files }, items.slice(0, 1), clock), null);
    assert.deepEqual(readdirSync(folder).sort(), ['vellanes-2025-12-01-17-03-09-2.pdf', 'vellanes-2025-12-01-17-03-09.pdf']);
    assert.ok(readFileSync(name).equals(first));
    assert.match(execFileSync('pdfinfo', [join(folder, 'vellanes-2025-12-01-17-03-09-2.pdf')], { encoding: 'utf8' }), /^Pages:\s+1$/m);

    const missing = await print({ mode: 'files', files: { ...files, outputDirectory: join(folder, 'no', 'such') } }, items, clock);
    assert.match(missing, /^File saving failed: ./);
    assert.ok(!existsSync(join(folder, 'no')));
    rmSync(folder, { recursive: true, force: true });
  });

  test('Bluetooth: a direct print reaches the simulated printer whole, in the block the encoder made', async () => {
    const printer = await session.evaluate(`async () => {
      await window.__VELLANES__.invoke('scan_bluetooth_printers', {});
      return window.__VELLANES__.invoke('connect_bluetooth_printer', { deviceId: '0A:1B:2C:3D:4E:04' });
    }`);
    assert.deepEqual([printer.language, printer.codepage_mapping], ['esc-pos', 'zjiang']);
    const settings = {
      mode: 'bluetooth_printer',
      bluetooth: { deviceId: printer.id, model: 'pos-5890', language: printer.language, codepageMapping: printer.codepage_mapping, printType: 'direct' },
    };
    const items = [milk, { ...milk, id: 'g', title: 'λ Greek' }, ticket(5, 2)];
    assert.equal(await print(settings, items), null);
    const sent = await receiptBlockInNode(settings, items);
    assert.ok(sent.length > 200);
    const written = readFileSync(bleOutput);
    assert.deepEqual([...written], sent);
    // The Greek letter comes from the printer's own code-page list (cp737 is 24 there).
    assert.ok(written.includes(Buffer.from([0x1b, 0x74, 24])));
    // Written as 100-byte chunks, the last one holding the rest.
    const chunks = [...readLog(home, 'Vellanes.log').matchAll(/BLUETOOTH - Sending chunk (\d+)\/(\d+) \((\d+) bytes\)/g)].map((m) => m.slice(1).map(Number));
    const total = Math.ceil(sent.length / 100);
    assert.equal(chunks.length, total);
    assert.ok(chunks.every(([n, of, size]) => of === total && size === (n < total ? 100 : sent.length - 100 * (total - 1))));
  });
});
