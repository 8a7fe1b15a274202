// The autosave in the real program, after its 500 ms delay, against a bare
// write + fsync + rename of the same bytes in C++ (bench_atomic_write); run
// by run.sh, which provides the display and window manager.
//
// A document of 1,000 and one of 100,000 items is opened; Space on a task
// (typed with xdotool) changes it, and 500 ms later the autosave runs. In the
// page the clock starts when the save asks for the document text (the
// pool's poolToJSON) and stops when the host's answer to atomic_write
// reaches the page; the text and the bridge are timed apart. After each save
// the bare program writes the saved file's bytes the same way.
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
  const pool = store.pool;
  const text = pool.poolToJSON;
  pool.poolToJSON = function () {
    const start = performance.now();
    const result = text.call(this);
    saves.push({ start, text: performance.now() - start, bytes: result.length });
    return result;
  };
  // The call goes as a request to the program's own scheme; a build that
  // still sends it as a message is timed the same way.
  const finished = (sent) => {
    const save = saves[saves.length - 1];
    return (reply) => {
      if (save) Object.assign(save, { sent, done: performance.now() });
      return reply;
    };
  };
  const request = window.fetch;
  window.fetch = function (address, init) {
    const answer = request.call(this, address, init);
    if (!String(address).endsWith('/.call') || !String(init?.body ?? '').slice(0, 200).includes('"atomic_write"')) return answer;
    const done = finished(performance.now());
    return answer.then((response) => response.text()).then((text) => done(new Response(text)));
  };
  const handler = window.webkit.messageHandlers.vellanes;
  const post = handler.postMessage;
  handler.postMessage = function (message) {
    const answer = post.call(this, message);
    if (!message.slice(0, 200).includes('"atomic_write"')) return answer;
    return answer.then(finished(performance.now()));
  };
}`;

const rows = [['document', 'file', 'autosave ms', 'of which the text', 'of which the bridge and write', 'bare write ms', 'ratio', 'goal <= 2×']];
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
      const page = [];
      const floor = [];
      const text = [];
      const bridge = [];
      for (let run = 0; run < RUNS; run++) {
        await xkey('space');
        const save = await waitFor(() => session.execute('const s = window.__saves; return s.length > arguments[0] && s[s.length - 1].done ? s[s.length - 1] : null;', [run]), {
          what: 'the autosave',
          timeout: 300000,
          interval: 50,
        });
        page.push(save.done - save.start);
        text.push(save.text);
        bridge.push(save.done - save.sent);
        await sleep(300);
        const copy = join(dir, `bare-${size}.vel`);
        floor.push(Number(/ms=([0-9.]+)/.exec(execFileSync(bare, ['once', path, copy], { encoding: 'utf8' }))[1]));
        await sleep(300);
      }
      const bytes = statSync(path).size;
      const r = median(page) / median(floor);
      rows.push([`${size.toLocaleString('en')} items`, `${(bytes / 1048576).toFixed(1)} MiB`, median(page).toFixed(1), median(text).toFixed(1), median(bridge).toFixed(1), median(floor).toFixed(1), r.toFixed(2), verdict(r <= 2)]);
    } finally {
      await app.stop();
      rmSync(home.base, { recursive: true, force: true });
    }
  }
  console.log(`medians of ${RUNS} saves each (Space on a task, then the autosave after its delay):`);
  printTable(rows);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
