// The print dialog in the real program, driven through WebKitWebDriver; run
// by run.sh, which provides the display and window manager.
//
// A document whose first folder holds 200 tasks; the 200 are selected with
// Ctrl+A and the dialog is opened with Ctrl+P (WebDriver key actions). In the
// page the clock starts at the keydown of Ctrl+P (first listener of the page)
// and stops after the first frame that shows the preview's first canvas with
// its pixels drawn (checked in requestAnimationFrame, stopped by a task posted
// from there, which runs once that frame is rendered). In the "2x4" mode the
// preview is then scrolled to its end at once, timed to the frame that shows
// the last page drawn. Escape closes the dialog between runs. Against:
// `convertToImages` of the same 200 print items with the same image settings,
// alone, in the same page, between the opens.
// Two printing modes, each with the program's default image settings at 203
// dpi: one that previews single images ("mqtt") and the PDF files mode with
// "2x4" pages on A4. Peak memory (VmHWM, reset before each mode) of the
// program's processes while the mode's opens run.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { appBinary, makeHome, sleep, startDriven, waitFor, waitForPage } from '../../tests/e2e/harness.mjs';
import { descendants, memory } from '../processes.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const TICKETS = Number(process.env.TICKETS ?? 200);
const MODES = (process.env.MODES ?? 'mqtt,files').split(',');
const LOCAL_ONLY = { VELLANES_TEST_UPDATE_HOST: 'https://127.0.0.1:9' };

// ------------------------------------------------------------ the document

const WORDS =
  'buy call check draft email fix plan review send write milk report invoice garden meeting slides budget ticket printer label paint order book trip dentist taxes kitchen shelf notes client release test deploy'.split(' ');
const stamp = '2024-05-01T10:00:00.000Z';
const id = (n) => 'p' + n.toString(36).padStart(23, '0');
const key = (n) => 'a' + n.toString(36).padStart(3, '0');

function documentItems() {
  let state = 11;
  const rand = () => ((state = (state * 1664525 + 1013904223) >>> 0) / 0x100000000);
  const item = (n, parent, position, text) => ({ id: id(n), parent_id: parent, position, text, finished: false, finishedAt: null, createdAt: stamp, updatedAt: stamp });
  const items = [item(0, 'root', 'a0', 'Errands'), item(1, 'root', 'a1', 'Home'), item(2, 'root', 'a2', 'Work')];
  for (let i = 0; i < TICKETS; i++) {
    // Titles from two words to about three lines on a 58 mm ticket.
    const words = 2 + Math.floor(rand() * (i % 5 === 0 ? 24 : 8));
    items.push(item(10 + i, id(0), key(i), Array.from({ length: words }, () => WORDS[Math.floor(rand() * WORDS.length)]).join(' ')));
  }
  return items;
}

// ------------------------------------------------------------ figures

function quantile(list, q) {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}
const ms = (v) => `${v.toFixed(0)} ms`;
const summary = (list) => `median ${ms(quantile(list, 0.5))}, min ${ms(Math.min(...list))}, max ${ms(Math.max(...list))}`;

/** Sets the high-water mark of resident memory back to the current level; false where the kernel refuses. */
function resetPeak(pid) {
  try {
    writeFileSync(`/proc/${pid}/clear_refs`, '5');
    return true;
  } catch {
    return false;
  }
}

// ------------------------------------------------------------ page side

const INSTALL = `() => {
  const open = (window.__open = { armed: false, done: null, complete: null });
  window.addEventListener('keydown', (event) => {
    if (!open.armed || event.key !== 'p' || !event.ctrlKey) return;
    open.armed = false;
    const start = performance.now();
    const stamp = event.timeStamp;
    const check = () => {
      const canvas = document.querySelector('.print-dialog canvas');
      if (canvas && canvas.width > 0 && canvas.getContext('2d').getImageData(0, 0, 1, 1).data[3] > 0) {
        const frame = performance.now();
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          open.done = {
            stamp, start, frame, painted: performance.now(),
            entries: document.querySelectorAll('.print-dialog .print-preview__entry').length,
            canvases: document.querySelectorAll('.print-dialog canvas').length,
            size: [canvas.width, canvas.height],
            button: document.querySelector('.print-button')?.textContent ?? null,
          };
          // Then the first frame that shows the whole preview: no spinner left.
          const whole = () => {
            if (document.querySelector('.print-dialog [role="progressbar"]')) return requestAnimationFrame(whole);
            const end = new MessageChannel();
            end.port1.onmessage = () => (open.complete = performance.now());
            end.port2.postMessage(0);
          };
          requestAnimationFrame(whole);
        };
        channel.port2.postMessage(0);
        return;
      }
      requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  }, true);
}`;

/** convertToImages of the dialog's print items with the dialog's image settings, alone. */
const BARE = `async () => {
  const P = window.__VELLANES_PRINTING__;
  const store = P.store;
  const items = new P.PrintDataService(store).generatePrintItems({
    printOption: store.configuration.get('printOption'),
    includeBreadcrumb: store.configuration.get('printBreadcrumb') === true,
    includeFinishedTasks: store.configuration.get('printFinishedTasks') === true,
    itemIds: store.ui.selection.slice(),
  });
  const imageConfig = { ...store.configuration.getCurrentImageConfig(), forceBinaryColors: false };
  const service = new P.SingleImageService(imageConfig);
  const t = performance.now();
  const images = await service.convertToImages(items);
  const time = performance.now() - t;
  return { time, tickets: images.length, imageConfig, first: [images[0].width, images[0].height], settings: store.configuration.validatePrintSettings() };
}`;

/** For the pages: composing them alone, and drawing each straight onto one canvas as the preview does. */
const PAGES = `async () => {
  const P = window.__VELLANES_PRINTING__;
  const store = P.store;
  const items = new P.PrintDataService(store).generatePrintItems({
    printOption: store.configuration.get('printOption'),
    includeBreadcrumb: store.configuration.get('printBreadcrumb') === true,
    includeFinishedTasks: store.configuration.get('printFinishedTasks') === true,
    itemIds: store.ui.selection.slice(),
  });
  const image = { ...store.configuration.getCurrentImageConfig(), forceBinaryColors: false };
  const files = store.configuration.get('printing').files;
  const pages = () => new P.PagesService(new P.SingleImageService(image), { tasksPerPage: files.tasksPerPage, pageFormat: files.pageFormat, dpi: image.dpi, marginMm: 10, columnGapMm: 8 });
  let t = performance.now();
  let count = 0;
  for await (const surface of pages().walkPages(items)) count++;
  const compose = performance.now() - t;
  const service = pages();
  if (typeof service.drawPage !== 'function') return { count, compose, drawn: null };
  const { width, height } = service.pagePixels();
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  // Kept in memory, as the preview's canvases are.
  const context = canvas.getContext('2d', { willReadFrequently: true });
  const per = service.getTasksPerPageCount();
  t = performance.now();
  for (let at = 0; at < items.length; at += per) service.drawPage(context, items.slice(at, at + per).map((item) => service.singleImageService.convertOne(item)));
  const drawn = performance.now() - t;
  canvas.width = 0;
  return { count, compose, drawn };
}`;

/** With the preview open: from a jump to its end to the frame that shows the last page drawn. */
const TO_END = `async () => {
  const viewport = document.querySelector('.print-dialog .scroll-container__viewport');
  const entries = document.querySelectorAll('.print-dialog .print-preview__frame');
  const last = entries[entries.length - 1];
  const start = performance.now();
  viewport.scrollTop = viewport.scrollHeight;
  await new Promise((resolve) => {
    const check = () => {
      const canvas = last.querySelector('canvas');
      if (canvas && canvas.width > 0 && canvas.getContext('2d').getImageData(0, 0, 1, 1).data[3] > 0) {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(0);
        return;
      }
      requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
  const time = performance.now() - start;
  return { time, canvases: document.querySelectorAll('.print-dialog canvas').length, entries: entries.length };
}`;

const CONTROL = '\uE009';
async function keys(session, ...sequence) {
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: sequence }] });
}
const tap = (value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }];

// ------------------------------------------------------------ the run

const home = makeHome('bench-print-dialog');
const out = mkdtempSync(join(tmpdir(), 'vellanes-bench-print-out-'));
const doc = join(home.base, 'errands.vel');
writeFileSync(doc, JSON.stringify(documentItems()));
mkdirSync(home.dataDir, { recursive: true });
writeFileSync(
  join(home.dataDir, 'configuration.json'),
  JSON.stringify({ printing: { value: { mode: 'mqtt', files: { outputDirectory: out, openAfterExport: false, pageFormat: 'A4', tasksPerPage: '2x4' } } } }),
);

const app = await startDriven(home, { binary: appBinary, args: [doc], extraEnv: LOCAL_ONLY });
const { session } = app;
const selected = () => session.execute(`return document.querySelectorAll('.item-container[data-state="selected"]').length;`);
const selection = () => session.execute('return window.__VELLANES_PRINTING__.store.ui.selection.length;');
try {
  await waitForPage(session, '.column');
  // The column draws only the rows near its view: its first row shows it is there.
  await waitFor(() => session.execute(`return !!document.querySelector('.column[data-id="${id(0)}"] .item-container');`), {
    what: `the column of ${TICKETS} tasks`,
  });
  await session.setTimeouts(600000);
  await session.evaluate(INSTALL);
  await waitFor(() => session.execute('return !!window.__VELLANES_PRINTING__?.store;'), { what: 'the printing services' });
  await session.evaluate(`async () => { await window.__VELLANES_PRINTING__.ensureTicketFonts(); await document.fonts.ready; }`);
  // Into the column, then all of it.
  await keys(session, ...tap('\uE014'));
  await waitFor(async () => (await selected()) === 1, { what: 'the first task selected' });
  await keys(session, { type: 'keyDown', value: CONTROL }, ...tap('a'), { type: 'keyUp', value: CONTROL });
  await waitFor(async () => (await selection()) === TICKETS, { what: `the ${TICKETS} tasks selected` });
  const size = await session.execute('return [window.innerWidth, window.innerHeight];');
  console.log(`window: ${size[0]}x${size[1]} CSS px; selection: ${TICKETS} tasks of one folder ("Errands"), printed one ticket each with the breadcrumb`);

  const modes = [
    ['single images (printing mode "mqtt")', 'mqtt'],
    ['"2x4" pages on A4 (printing mode "files")', 'files'],
  ].filter(([, mode]) => MODES.includes(mode));
  for (const [title, mode] of modes) {
    await session.execute(`window.__VELLANES_PRINTING__.store.configuration.setPrintingMode(arguments[0]);`, [mode]);
    await sleep(500);
    const pids = descendants(app.driver.pid).filter((pid) => pid !== app.driver.pid);
    const reset = pids.map(resetPeak).every(Boolean);
    const before = new Map(pids.map((pid) => [pid, memory(pid)]));
    const opens = [];
    const bare = [];
    let bareInfo;
    // The peak of each open alone: the reference's tickets between the opens are not the preview's.
    const openPeak = new Map();
    let firstPeak = new Map();
    for (let run = 0; run <= RUNS; run++) {
      const resetEach = pids.map(resetPeak).every(Boolean);
      await session.execute('window.__open.armed = true; window.__open.done = null; window.__open.complete = null;');
      await keys(session, { type: 'keyDown', value: CONTROL }, ...tap('p'), { type: 'keyUp', value: CONTROL });
      const shown = await waitFor(() => session.execute('return window.__open.done;'), { what: 'the painted preview', timeout: 300000, interval: 100 });
      shown.complete = await waitFor(() => session.execute('return window.__open.complete;'), { what: 'the whole preview', timeout: 600000, interval: 100 });
      if (mode === 'files') shown.toEnd = await session.evaluate(TO_END);
      if (resetEach) {
        for (const pid of pids) openPeak.set(pid, Math.max(openPeak.get(pid) ?? 0, memory(pid)?.peak ?? 0));
        // The first open comes before any reference run: nothing of theirs is left to collect.
        if (run === 0) firstPeak = new Map(pids.map((pid) => [pid, memory(pid)?.peak ?? 0]));
      }
      opens.push(shown);
      await sleep(300);
      await keys(session, ...tap('\uE00C'));
      await waitFor(() => session.execute(`return !document.querySelector('.print-dialog');`), { what: 'the dialog to close', timeout: 60000 });
      await sleep(500);
      bareInfo = await session.evaluate(BARE);
      bare.push(bareInfo.time);
      await sleep(500);
    }
    const after = new Map(pids.map((pid) => [pid, memory(pid)]));
    const warm = opens.slice(1);
    const total = warm.map((o) => o.painted - o.start);
    const fromStamp = warm.every((o) => o.stamp > 0 && o.stamp <= o.start && o.start - o.stamp < 600000);
    const ratio = quantile(total, 0.5) / quantile(bare.slice(1), 0.5);
    const c = bareInfo.imageConfig;
    console.log(`\n${title}: ${c.dpi} dpi, ${c.widthMm} mm wide, first ticket ${bareInfo.first[0]}x${bareInfo.first[1]} px; ${bareInfo.tickets} tickets`);
    console.log(`   the dialog's settings check: ${bareInfo.settings === null ? 'valid' : JSON.stringify(bareInfo.settings)} (the preview does not depend on it)`);
    console.log(`   shown: ${warm[0].entries} preview entries (${warm[0].canvases} canvases drawn so far, the first ${warm[0].size[0]}x${warm[0].size[1]} px); ${warm[0].button === null ? 'no print button' : `button "${warm[0].button}"`}`);
    console.log(`   Ctrl+P to painted preview, ${warm.length} opens after a first one (${ms(opens[0].painted - opens[0].start)}): ${summary(total)}`);
    console.log(`      of which the last frame's rendering: median ${ms(quantile(warm.map((o) => o.painted - o.frame), 0.5))}; the pages show at once, below the spinner, which stays 300 ms after the preview is produced (by design)` +
      (fromStamp ? `; from the event's time stamp to the first listener: median ${ms(quantile(warm.map((o) => o.start - o.stamp), 0.5))}` : ''));
    const whole = warm.map((o) => o.complete - o.start);
    console.log(`   Ctrl+P to the whole preview shown (no spinner left; the spinner stays 300 ms after the last entry, by design): ${summary(whole)}; ratio to convertToImages alone: ${(quantile(whole, 0.5) / quantile(bare.slice(1), 0.5)).toFixed(2)}`);
    console.log(`   convertToImages of the same ${bareInfo.tickets} tickets alone (after each open): ${summary(bare.slice(1))} (first ${ms(bare[0])})`);
    const goal = mode === 'files' ? 3 : 1.5;
    console.log(`   ratio of the medians, Ctrl+P to painted preview against convertToImages alone: ${ratio.toFixed(2)} (goal <= ${goal}): ${ratio <= goal ? 'met' : 'NOT met'}`);
    if (mode === 'files') {
      const ends = warm.map((o) => o.toEnd);
      console.log(`   then a jump to the end of the preview, to the frame that shows the last page drawn: ${summary(ends.map((e) => e.time))} (${ends[0].canvases} canvases held after it, of ${ends[0].entries} pages)`);
      const split = await session.evaluate(PAGES);
      console.log(`   for comparison, in the same page: composing the ${split.count} pages alone, each on a canvas of its own, ${ms(split.compose)}; ` +
        (split.drawn === null ? 'this build cannot draw a page straight onto a canvas' : `drawing them one after the other straight onto one canvas, as the preview draws a page near the visible part, ${ms(split.drawn)} (${ms(split.drawn / split.count)} a page)`));
    }
    console.log(`   peak memory (VmHWM${reset ? ', reset before this mode' : ', since start: the reset was refused'}):`);
    for (const pid of pids) {
      const a = after.get(pid);
      const b = before.get(pid);
      if (a && b) {
        const own = openPeak.has(pid)
          ? `; the highest of one open${mode === 'files' ? ' and its jump to the end' : ''}, reset before each: ${openPeak.get(pid).toFixed(0)} MiB, of the first open ${firstPeak.get(pid).toFixed(0)} MiB`
          : '';
        console.log(`      ${a.name} (${pid}): ${a.peak.toFixed(0)} MiB (resident before the opens ${b.rss.toFixed(0)} MiB, after ${a.rss.toFixed(0)} MiB${own})`);
      }
    }
  }
} finally {
  await app.stop();
  rmSync(home.base, { recursive: true, force: true });
  rmSync(out, { recursive: true, force: true });
}
