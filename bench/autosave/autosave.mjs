// The autosave in the real program, after its 500 ms delay, against a bare
// write + fsync + rename of the same bytes in C++ (bench_atomic_write); run
// by run.sh, which provides the display and window manager.
//
// A document of 1,000 and one of 100,000 items is opened; Space on a task
// (typed with xdotool) changes it, and 500 ms later the autosave runs. In the
// page the clock starts when the autosave asks for the document (its save)
// and stops when the host's answer to atomic_write reaches the page; the text
// (what the save sends) and the bridge are timed apart. The first save after
// opening sends the whole text, the later ones only the changes; each kind
// is a row. After each save the bare program writes the saved file's bytes
// the same way.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { buildDir, makeHome, sleep, waitFor } from '../../tests/e2e/harness.mjs';
import { deepTree } from '../documents.mjs';
import { median, ms, printTable, verdict } from '../figures.mjs';
import { focusWindow, openDriven, programWindow, xkey } from '../frame-probe.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const SIZES = (process.env.SIZES ?? '1000,100000').split(',').map(Number);
// BARE_WRITER: the bare writer of another build (to measure a program built without it).
const bare = process.env.BARE_WRITER ?? join(buildDir, 'bench', 'atomic_write', 'bench_atomic_write');
// fsync must reach a disk: the documents go beside the build, not into a tmpfs.
const dir = mkdtempSync(join(resolve(process.env.BENCH_DIR ?? buildDir), 'bench-autosave-'));

const HOOK = `() => {
  const store = window.__VELLANES_PRINTING__.store;
  const saves = (window.__saves = []);
  // The clock starts when the autosave asks for the document (its records
  // whole, or the changes since the save the host kept) ...
  const autosave = store.autosave;
  const save = autosave.save;
  autosave.save = function () {
    saves.push({ start: performance.now() });
    return save.call(this);
  };
  // ... and stops when the host's answer to its write reaches the page. The
  // call goes as a request to the program's own scheme; a build that still
  // sends it as a message is timed the same way.
  const sending = (body) => {
    const entry = window.__reference ? null : saves[saves.length - 1];
    if (entry && entry.sent === undefined) Object.assign(entry, { sent: performance.now(), text: performance.now() - entry.start, bytes: body.length });
    return (reply) => {
      if (entry) Object.assign(entry, { done: performance.now(), changes: body.includes('"base":"') });
      return reply;
    };
  };
  const request = window.fetch;
  window.fetch = function (address, init) {
    const body = String(init?.body ?? '');
    if (!String(address).endsWith('/.call') || !body.slice(0, 200).includes('"atomic_write"')) return request.call(this, address, init);
    const done = sending(body);
    return request.call(this, address, init).then((response) => response.text()).then((text) => done(new Response(text)));
  };
  const handler = window.webkit.messageHandlers.vellanes;
  const post = handler.postMessage;
  handler.postMessage = function (message) {
    if (!message.slice(0, 200).includes('"atomic_write"')) return post.call(this, message);
    const done = sending(message);
    return post.call(this, message).then(done);
  };
}`;

const REFERENCE_KIND = 'reference: the whole text, as before';
const REFERENCE = `async (file) => {
  window.__reference = true;
  try {
    const start = performance.now();
    const text = window.__VELLANES_PRINTING__.store.pool.poolToJSON();
    const sent = performance.now();
    await window.__VELLANES__.invoke('atomic_write', { filePath: file, content: text }, { rawText: 'content' });
    return { page: performance.now() - start, text: sent - start, bridge: performance.now() - sent, bytes: text.length };
  } finally {
    window.__reference = false;
  }
}`;

const rows = [['document', 'file', 'saves', 'sent KiB', 'autosave ms', 'of which the text', 'of which the bridge and write', 'bare write ms', 'ratio', 'each save (min–max)', 'goal <= 2×']];
try {
  for (const size of SIZES) {
    const doc = deepTree(size);
    const home = makeHome('bench-autosave');
    const path = join(dir, `autosave-${size}.vel`);
    const app = await openDriven(home, path, doc.items);
    const { session } = app;
    try {
      await waitFor(() => session.execute('return !!window.__VELLANES_PRINTING__?.store && document.querySelectorAll(".column .item-container").length > 0;'), { what: 'the document', timeout: 300000 });
      await session.evaluate(HOOK);
      const parents = new Set(doc.items.map((item) => item.parent_id));
      const task = doc.items.find((item) => !parents.has(item.id));
      await session.execute('window.__VELLANES_PRINTING__.store.ui.selectedItem(arguments[0]);', [task.id]);
      await focusWindow(await programWindow());
      await sleep(1000);
      // The first save after opening sends the whole text; the later ones
      // the changes alone. Each kind has its own row.
      const kinds = new Map();
      for (let run = 0; run <= RUNS; run++) {
        await xkey('space');
        const save = await waitFor(() => session.execute('const s = window.__saves; return s.length > arguments[0] && s[s.length - 1].done ? s[s.length - 1] : null;', [run]), {
          what: 'the autosave',
          timeout: 300000,
          interval: 50,
        });
        const kind = run === 0 ? 'first (whole text)' : save.changes ? 'later (changes)' : 'later (whole text)';
        if (!kinds.has(kind)) kinds.set(kind, { page: [], text: [], bridge: [], sent: [], floor: [] });
        const figures = kinds.get(kind);
        figures.page.push(save.done - save.start);
        figures.text.push(save.text);
        figures.bridge.push(save.done - save.sent);
        figures.sent.push(save.bytes);
        await sleep(300);
        const copy = join(dir, `bare-${size}.vel`);
        const floor = Number(/ms=([0-9.]+)/.exec(execFileSync(bare, ['once', path, copy], { encoding: 'utf8' }))[1]);
        figures.floor.push(floor);
        await sleep(300);
        if (run === 0) continue;
        // The reference in the same run: the whole text through the bridge, as
        // every save went before the host kept the records (to another file).
        const whole = await session.evaluate(REFERENCE, join(dir, `whole-${size}.vel`));
        if (!kinds.has(REFERENCE_KIND)) kinds.set(REFERENCE_KIND, { page: [], text: [], bridge: [], sent: [], floor: [] });
        const reference = kinds.get(REFERENCE_KIND);
        reference.page.push(whole.page);
        reference.text.push(whole.text);
        reference.bridge.push(whole.bridge);
        reference.sent.push(whole.bytes);
        reference.floor.push(floor);
        await sleep(300);
      }
      const bytes = statSync(path).size;
      for (const [kind, f] of kinds) {
        const r = median(f.page) / median(f.floor);
        // Each save against the bare write right after it: the spread, as the
        // goal holds for every save and the median hides the slow ones.
        const each = f.page.map((page, i) => page / f.floor[i]);
        rows.push([`${size.toLocaleString('en')} items, ${kind}`, `${(bytes / 1048576).toFixed(1)} MiB`, String(f.page.length), (median(f.sent) / 1024).toFixed(1), median(f.page).toFixed(1), median(f.text).toFixed(1), median(f.bridge).toFixed(1), median(f.floor).toFixed(1), r.toFixed(2), `${Math.min(...each).toFixed(2)}–${Math.max(...each).toFixed(2)}`, verdict(r <= 2)]);
      }
    } finally {
      await app.stop();
      rmSync(home.base, { recursive: true, force: true });
    }
  }
  console.log(`medians of ${RUNS} later saves each, after the first (Space on a task, then the autosave after its delay); "each save": the lowest and highest of each save against the bare write right after it:`);
  printTable(rows);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
