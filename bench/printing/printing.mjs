// Ticket printing in the program's web view: render time per ticket (median,
// p95) and for 1,000 tickets, against a bare canvas draw of the same texts at
// the same sizes with one pixel read out (goal: at most 2×); then the peak
// memory of a 1,000-ticket PDF export at 203 and 600 dpi.
//
//   cd tests/e2e && xvfb-run -a node ../../bench/printing/printing.mjs
//   (drives the test build, build-test or $VELLANES_BUILD_DIR: only it can be driven)
//   (TICKETS=200 DPIS=203 for a shorter run)
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { appBinary, makeHome, startDriven, waitForPage } from '../../tests/e2e/harness.mjs';
import { descendants, memory } from '../processes.mjs';
import { loadPrinting } from '../../tests/e2e/printing-page.mjs';

const tickets = Number(process.env.TICKETS ?? 1000);
const dpis = (process.env.DPIS ?? '203,600').split(',').filter(Boolean).map(Number);

const home = makeHome('bench-printing');
const app = await startDriven(home, { binary: appBinary });
const { session } = app;
try {
  await waitForPage(session);
  await loadPrinting(session);
  await session.setTimeouts(3600000);

  const timing = await session.evaluate(
    `async (count) => {
      const P = window.__VELLANES_PRINTING__;
      const config = { dpi: 203, widthMm: 58, paddingLeftMm: 4, paddingRightMm: 4, paddingTopMm: 2, paddingBottomMm: 2,
        fonts: { breadcrumbSize: 12, titleSize: 18, checklistSize: 14 }, enforceMultipleOf8: true, forceBinaryColors: true };
      const items = Array.from({ length: count }, (_, i) => ({
        id: 't' + i,
        title: 'Ticket number ' + i + ' with a title that wraps onto a second line',
        checklist: i % 3 === 0 ? ['Eggs', 'Milk', 'Bread and butter'] : [],
        breadcrumb: ['Home', 'Project ' + (i % 7)],
      }));
      const quantile = (list, q) => { const s = [...list].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(q * s.length))]; };
      const sizes = [];
      for (const item of items) {
        const image = await P.renderTicketImage(item, config);
        sizes.push([image.width, image.height]);
      }
      // The bare draw: the same texts at the same sizes and places on a canvas
      // of the ticket's size, then one pixel read out (or all of them).
      const family = 'Geist Mono, monospace';
      const bareDraw = (item, k, full) => {
        const canvas = document.createElement('canvas');
        canvas.width = sizes[k][0];
        canvas.height = sizes[k][1];
        const c = canvas.getContext('2d');
        c.fillStyle = '#ffffff';
        c.fillRect(0, 0, canvas.width, canvas.height);
        c.fillStyle = '#000000';
        c.textBaseline = 'top';
        let y = 16;
        c.globalAlpha = 0.9;
        c.font = '12px ' + family;
        c.fillText(item.breadcrumb.join(' > '), 32, y);
        c.globalAlpha = 1;
        y += 24.8;
        c.font = '700 18px ' + family;
        c.fillText(item.title, 32, y);
        y += 46.8 + 12;
        c.font = '14px ' + family;
        for (const entry of item.checklist) {
          c.strokeRect(32, y + 1.68, 14, 14);
          c.fillText(entry, 56, y);
          y += 23.6;
        }
        return full ? c.getImageData(0, 0, canvas.width, canvas.height) : c.getImageData(0, 0, 1, 1);
      };
      // Whole passes over the tickets, taking turns, three rounds each.
      const rounds = { ours: [], bare: [], bareFull: [] };
      for (let round = 0; round < 3; round++) {
        let t = performance.now();
        for (const item of items) await P.renderTicketImage(item, config);
        rounds.ours.push(performance.now() - t);
        t = performance.now();
        items.forEach((item, k) => bareDraw(item, k, false));
        rounds.bare.push(performance.now() - t);
        t = performance.now();
        items.forEach((item, k) => bareDraw(item, k, true));
        rounds.bareFull.push(performance.now() - t);
      }
      // Per ticket: the page's clock ticks in whole milliseconds, so each
      // ticket is timed over REPEAT draws, ours and the bare one in turn.
      const REPEAT = 50;
      const per = { ours: [], bare: [], bareFull: [] };
      for (let k = 0; k < items.length; k++) {
        let t = performance.now();
        for (let r = 0; r < REPEAT; r++) await P.renderTicketImage(items[k], config);
        per.ours.push((performance.now() - t) / REPEAT);
        t = performance.now();
        for (let r = 0; r < REPEAT; r++) bareDraw(items[k], k, false);
        per.bare.push((performance.now() - t) / REPEAT);
        t = performance.now();
        for (let r = 0; r < REPEAT; r++) bareDraw(items[k], k, true);
        per.bareFull.push((performance.now() - t) / REPEAT);
      }
      const sum = (name) => ({ median: quantile(per[name], 0.5), p95: quantile(per[name], 0.95), total: quantile(rounds[name], 0.5) });
      return { ours: sum('ours'), bare: sum('bare'), bareFull: sum('bareFull') };
    }`,
    tickets,
  );
  const ms = (v) => `${v.toFixed(2)} ms`;
  const line = (name, t) => `${name}: per ticket median ${ms(t.median)}, p95 ${ms(t.p95)}; ${tickets} tickets ${ms(t.total)}`;
  console.log(line(`render (58 mm, 203 dpi, black and white)`, timing.ours));
  console.log(line('bare canvas draw, same texts, one pixel read out', timing.bare));
  console.log(line('bare canvas draw, same texts, every pixel read out', timing.bareFull));
  console.log(
    `ratio to the bare draw: medians ${(timing.ours.median / timing.bare.median).toFixed(2)}, ` +
      `${tickets} tickets ${(timing.ours.total / timing.bare.total).toFixed(2)} (goal <= 2); ` +
      `to the bare draw with the full read-out: ${(timing.ours.median / timing.bareFull.median).toFixed(2)}, ${(timing.ours.total / timing.bareFull.total).toFixed(2)}`,
  );

  for (const dpi of dpis) {
    const folder = mkdtempSync(join(tmpdir(), 'vellanes-bench-pdf-'));
    const pids = descendants(app.driver.pid).filter((pid) => pid !== app.driver.pid);
    let peakRss = new Map();
    const sample = () => {
      for (const pid of pids) {
        const m = memory(pid);
        if (m) peakRss.set(pid, { name: m.name, rss: Math.max(peakRss.get(pid)?.rss ?? 0, m.rss) });
      }
    };
    sample();
    const before = new Map([...peakRss].map(([pid, m]) => [pid, m.rss]));
    const timer = setInterval(sample, 20);
    const started = Date.now();
    // Started in the page and polled, since an export at 600 dpi outlasts one WebDriver call.
    await session.evaluate(
      `async (count, dpi, folder) => {
        const P = window.__VELLANES_PRINTING__;
        const items = Array.from({ length: count }, (_, i) => ({ id: 't' + i, title: 'Ticket ' + i, checklist: ['Eggs', 'Milk'], breadcrumb: ['Home'] }));
        const files = { outputDirectory: folder, openAfterExport: false, pageFormat: 'A4', tasksPerPage: '2x4',
          image: { dpi, widthMm: 58, paddingLeftMm: 1.5, paddingRightMm: 1.5, paddingTopMm: 2, paddingBottomMm: 2, fonts: { breadcrumbSize: 12, titleSize: 18, checklistSize: 14 } } };
        window.__benchExport = { done: false, error: null };
        new P.PrintService().printWithConfig(items, { mode: 'files', files }).then(
          () => { window.__benchExport.done = true; },
          (e) => { window.__benchExport = { done: true, error: e.message }; },
        );
      }`,
      tickets,
      dpi,
      folder,
    );
    let state;
    do {
      await new Promise((r) => setTimeout(r, 500));
      state = await session.execute('return window.__benchExport;');
    } while (!state.done);
    const result = state.error;
    clearInterval(timer);
    sample();
    const highWater = new Map(pids.map((pid) => [pid, memory(pid)?.peak ?? 0]));
    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    const written = readdirSync(folder).map((f) => `${f} ${(statSync(join(folder, f)).size / 1048576).toFixed(1)} MiB`);
    console.log(`PDF of ${tickets} tickets at ${dpi} dpi (A4, 2x4): ${result ?? 'written'} in ${seconds} s: ${written.join(', ')}`);
    for (const [pid, m] of peakRss) {
      console.log(
        `  ${m.name} (${pid}): peak RSS ${m.rss.toFixed(0)} MiB sampled (${(m.rss - before.get(pid)).toFixed(0)} MiB above its level before), ` +
          `high-water mark ${highWater.get(pid).toFixed(0)} MiB`,
      );
    }
    rmSync(folder, { recursive: true, force: true });
  }
} finally {
  await app.stop();
  rmSync(home.base, { recursive: true, force: true });
}
