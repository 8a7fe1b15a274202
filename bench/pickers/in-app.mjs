// The pickers in the real program's web view, driven with real keys: per
// keystroke of the search dialog and of the move picker over the benchmark's
// 100,000-item document, and the trash dialog's open time with its 5,000-item
// trashed subtree. Run by bench/pickers/run.sh, which writes the documents:
//
//   node bench/pickers/in-app.mjs <dir with active.vel and trash.vel>
//   (TYPINGS=n, TRASH_RUNS=n; VELLANES_BUILD_DIR picks the program)
//
// A keystroke's "work" runs from its keydown (seen first, in the capture
// phase) to a task queued behind it that also forces style and layout: the
// filter, React's render and commit, and the layout of the new rows, without
// the wait for the display's next frame. "Painted" runs on to the task after
// the next animation frame, so it includes that wait (up to one frame).
// An opening is timed to the DOM commit that puts its rows in, to the painted
// frame that shows them, and to the frame after that (work left after the
// first paint, such as the dialog's derivation of the active items).
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { appBinary, makeHome, startDriven, waitFor, waitForPage } from '../../tests/e2e/harness.mjs';

const dir = process.argv[2];
const typings = Number(process.env.TYPINGS ?? 5);
const trashRuns = Number(process.env.TRASH_RUNS ?? 5);
const FRAME_MS = 16;

const KEY = { Control: '\uE009', Escape: '\uE00C', ArrowLeft: '\uE012' };
const CASES = [
  { name: 'matching nothing', query: 'zebra crossing' },
  { name: 'matching everything', query: 'task ' },
  { name: 'in between (1 in 2,000)', query: 'urgent' },
];
const DIALOGS = [
  { name: 'move picker', css: '.move-menu', open: ['Control', 'ArrowLeft'] },
  { name: 'search dialog', css: '.search-dialog', open: ['Control', 'f'] },
];

async function keys(session, sequence) {
  const actions = [];
  for (const key of sequence) actions.push({ type: 'keyDown', value: KEY[key] ?? key });
  for (const key of [...sequence].reverse()) actions.push({ type: 'keyUp', value: KEY[key] ?? key });
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
}

function figures(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
  return { median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1], count: sorted.length };
}
const ms = (value) => value.toFixed(1).padStart(7) + ' ms';

/** Median and max of an opening's stages: rows committed, painted, next frame. */
function openings(samples) {
  const stage = (field) => {
    const f = figures(samples.map((sample) => sample[field]));
    return `median ${ms(f.median)} max ${ms(f.max)}`;
  };
  return `rows committed ${stage('committed')}; painted ${stage('painted')}; next frame ${stage('settled')}`;
}

// In the page: times each keydown while armed, and an opening from its keydown
// (or from `startOpen`) to the painted frame that shows rows in the dialog.
const PROBE = `() => {
  const bench = (window.__pickersBench = { armed: false, keys: [], opening: null, opens: [] });
  const afterFrame = (then) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = then;
    channel.port2.postMessage(0);
  });
  bench.watchOpen = (css, start) => {
    // The commit that puts the rows in (React's render and commit done), then
    // the painted frame that shows them (style, layout and paint done).
    let committed = null;
    const watcher = new MutationObserver(() => {
      if (committed === null && document.querySelector(css + ' [data-index]')) committed = performance.now() - start;
    });
    watcher.observe(document.body, { childList: true, subtree: true });
    const step = () => {
      if (!document.querySelector(css + ' [data-index]')) return afterFrame(step);
      watcher.disconnect();
      const painted = performance.now() - start;
      // A second frame: how long until the page can draw again (work left after the first paint).
      afterFrame(() => bench.opens.push({ committed: committed ?? painted, painted, settled: performance.now() - start,
        rows: document.querySelectorAll(css + ' [data-index]').length }));
    };
    afterFrame(step);
  };
  document.addEventListener('keydown', (event) => {
    if (bench.opening && !['Control', 'Meta', 'Shift', 'Alt'].includes(event.key)) {
      const css = bench.opening;
      bench.opening = null;
      bench.watchOpen(css, performance.now());
      return;
    }
    if (!bench.armed) return;
    const start = performance.now();
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      void document.body.offsetHeight;
      const work = performance.now() - start;
      afterFrame(() => bench.keys.push({ key: event.key, work, painted: performance.now() - start,
        rows: document.querySelectorAll('.list-dialog [data-index]').length }));
    };
    channel.port2.postMessage(0);
  }, true);
  return true;
}`;

async function start(file, what) {
  const home = makeHome('bench-pickers');
  const app = await startDriven(home, { binary: appBinary, args: [file] });
  const { session } = app;
  await session.setTimeouts(600000);
  const stop = async () => {
    await app.stop();
    rmSync(home.base, { recursive: true, force: true });
  };
  const begin = Date.now();
  try {
    await waitFor(() => session.execute(`return !!document.querySelector('.column')`).catch(() => false), {
      timeout: 300000,
      interval: 250,
      what,
    });
    await waitForPage(session, '.column');
    await session.evaluate(PROBE);
  } catch (error) {
    await stop();
    throw error;
  }
  return { ...app, stop, loaded: (Date.now() - begin) / 1000 };
}

const count = (session, field) => session.execute(`return window.__pickersBench.${field}.length`);
const until = (check, what, timeout = 120000) => waitFor(check, { timeout, interval: 20, what });

async function pickers(file) {
  const { session, stop, loaded } = await start(file, 'the 100,000-item document');
  const verdicts = [];
  try {
    console.log(`  (document shown ${loaded.toFixed(1)} s after the start)`);
    // The move picker needs a selection; the program selects the first item of a document it opens.
    await until(() => session.execute(`return window.__VELLANES_PRINTING__?.store?.ui.selection.length > 0`), 'a selection');
    for (const dialog of DIALOGS) {
      const opens = [];
      const byCase = CASES.map(() => ({ work: [], painted: [], rows: 0, byLength: [] }));
      for (let run = 0; run <= typings; run++) {
        for (let c = 0; c < CASES.length; c++) {
          const before = await count(session, 'opens');
          await session.execute(`window.__pickersBench.opening = arguments[0]`, [dialog.css]);
          await keys(session, dialog.open);
          await until(async () => (await count(session, 'opens')) > before, `${dialog.name} open`);
          if (run > 0) opens.push((await session.execute(`return window.__pickersBench.opens.at(-1)`)));
          await until(
            () => session.execute(`return !!document.activeElement?.closest(arguments[0])`, [dialog.css]),
            'the query field focused',
          );
          await session.execute(`window.__pickersBench.armed = true`);
          for (const character of CASES[c].query) {
            const typed = await count(session, 'keys');
            await keys(session, [character]);
            await until(async () => (await count(session, 'keys')) > typed, 'the keystroke');
          }
          await session.execute(`window.__pickersBench.armed = false`);
          const typedKeys = await session.execute(
            `return window.__pickersBench.keys.splice(0)`,
          );
          if (run > 0) {
            typedKeys.forEach((key, i) => (byCase[c].byLength[i] ??= []).push(key.work));
            for (const key of typedKeys) {
              byCase[c].work.push(key.work);
              byCase[c].painted.push(key.painted);
            }
            byCase[c].rows = typedKeys.at(-1)?.rows ?? 0;
          }
          await keys(session, ['Escape']);
          await until(() => session.execute(`return !document.querySelector(arguments[0])`, [dialog.css]), 'closed');
        }
      }
      console.log(`  ${dialog.name}`);
      CASES.forEach(({ name, query }, c) => {
        const w = figures(byCase[c].work);
        const p = figures(byCase[c].painted);
        const met = w.max <= FRAME_MS;
        verdicts.push({ label: `in the program: ${dialog.name}, ${name}`, met });
        console.log(
          `    ${(name + ` "${query}"`).padEnd(40)} work median ${ms(w.median)}  p95 ${ms(w.p95)}  max ${ms(w.max)}` +
            `   painted median ${ms(p.median)}  max ${ms(p.max)}  (${w.count} keystrokes, ${byCase[c].rows} rows)  ${met ? 'goal met' : 'GOAL MISSED'}`,
        );
        const byLength = byCase[c].byLength.map((times) => figures(times).median.toFixed(0));
        console.log(`      work median by characters typed (1, 2, ...): ${byLength.join(' ')} ms`);
      });
      console.log(`    opening (${opens.length}x, from the key): ${openings(opens)}`);
    }
  } finally {
    await stop();
  }
  return verdicts;
}

async function trash(file) {
  const { session, stop, loaded } = await start(file, 'the trash document');
  try {
    const samples = [];
    let rows = 0;
    for (let run = 0; run <= trashRuns; run++) {
      const before = await count(session, 'opens');
      await session.execute(`const bench = window.__pickersBench;
        const start = performance.now();
        window.__VELLANES_PRINTING__.store.trashMenu.set({ isOpen: true });
        bench.watchOpen('.trash-dialog', start);`);
      await until(async () => (await count(session, 'opens')) > before, 'the trash dialog');
      const open = await session.execute(`return window.__pickersBench.opens.at(-1)`);
      rows = open.rows;
      if (run > 0) samples.push(open);
      await session.execute(`window.__VELLANES_PRINTING__.store.trashMenu.set({ isOpen: false })`);
      await until(() => session.execute(`return !document.querySelector('.trash-dialog')`), 'the trash dialog closed');
    }
    console.log(
      `  trash dialog, ${rows} rows (document shown ${loaded.toFixed(1)} s after the start), ` +
        `opened ${samples.length}x from setting its flag: ${openings(samples)}`,
    );
  } finally {
    await stop();
  }
}

console.log(
  `\nIn the program (${appBinary}), real keys through WebDriver, each query typed ${typings} times after one untimed typing; ` +
    `goal: work max <= ${FRAME_MS} ms per keystroke`,
);
const verdicts = await pickers(join(dir, 'active.vel'));
if (trashRuns > 0) await trash(join(dir, 'trash.vel'));
process.exit(verdicts.some((v) => !v.met) ? 1 : 0);
