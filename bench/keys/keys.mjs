// Key to frame in the real program, at 100 to 100,000 items, as a deep tree
// and with one column of a tenth of the items; run by run.sh, which provides
// the display and window manager.
//
// Each document is opened by a fresh start of the program (WebKitWebDriver
// starts it for automation; WebDriver only reads the figures and the state
// back). The keys are typed on the display with xdotool into the focused
// window, as a person's keys arrive. The clock of a press runs from the
// keydown's time stamp to the end of the first frame that shows its effect
// (frame-probe.mjs). The floor is a key that only sets one attribute in the
// same page: what reaching the next frame costs at all.
//
// Before the documents, a bare WebKitGTK window on the same display, with
// the drawing policy the program sets, takes the same floor key and a key
// that repaints its whole page: what a frame costs in the engine with nothing
// of ours. The paint floor repeats that second key in the program (the
// columns' background shifts by one shade): what a key whose effect repaints
// the columns costs however little script it runs. The column floor lays a
// copy of the last column (the folder's children, rows and all) over it and
// takes it away in turn: what a key that shows a column of rows costs the
// engine alone, with no script of ours.
//
// The presses happen in the longest column (for the deep tree: the second
// column, ten rows); what a key changes is put back between presses, untimed
// (Escape after Enter, Ctrl+Z after Tab, Delete and the others).
import { execFile, execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { makeHome, sleep, waitFor } from '../../tests/e2e/harness.mjs';
import { documentOfShape } from '../documents.mjs';
import { median, p95, printTable, ratio, verdict } from '../figures.mjs';
import { PROBE, focusWindow, openDriven, programWindow, waitForFirstColumn, xkey } from '../frame-probe.mjs';

const PRESSES = Number(process.env.PRESSES ?? 50);
const SIZES = (process.env.SIZES ?? '100,1000,10000,100000').split(',').filter(Boolean).map(Number);
const SHAPES = (process.env.SHAPES ?? 'deep,column').split(',').filter(Boolean);
const SETTLE_MS = 30;
// DAMAGE=1 also reports what each press repainted, from the display server's
// damage reports on the window (bench/damage_watch.c), and waits DAMAGE_MS
// after each press so that what it animates is counted with it.
// DAMAGE=rects also prints each press's rectangles.
// PAGE_SETUP is a script run in the page before the presses (to try a change).
const DAMAGE = process.env.DAMAGE === '1' || process.env.DAMAGE === 'rects';
const DAMAGE_MS = 400;
// PAINT_FLOOR is what the paint floor repaints (CSS selector; default the columns).
const PAINT_FLOOR = process.env.PAINT_FLOOR ?? '.columns-container';
const BUILD = process.env.VELLANES_BUILD_DIR;
// DAMAGE_WATCHER names a watcher built elsewhere (to measure a build that is not to be written to).
const WATCHER = process.env.DAMAGE_WATCHER ?? join(BUILD, 'bench', 'bench_damage_watch');
if (DAMAGE && !existsSync(WATCHER)) execFileSync('cmake', ['--build', BUILD, '--target', 'bench_damage_watch'], { stdio: 'ignore' });

/** Follows the damage of one window; `between(t0, t1)` gives the rectangles reported in that time. */
function watchDamage(window) {
  const rects = [];
  const child = spawn(WATCHER, [window], { stdio: ['ignore', 'pipe', 'inherit'] });
  let rest = '';
  child.stdout.on('data', (chunk) => {
    const lines = (rest + chunk).split('\n');
    rest = lines.pop();
    for (const line of lines) {
      const [t, x, y, w, h] = line.split(' ').map(Number);
      if (Number.isFinite(h)) rects.push({ t, x, y, w, h });
    }
  });
  return {
    between: (t0, t1) => rects.filter((r) => r.t >= t0 && r.t <= t1),
    stop: () => child.kill(),
  };
}

/**
 * What one press repainted: the frames (rectangles reported less than 4 ms
 * apart count as one), the bounding box of the first, and the pixels of all.
 */
function damageOf(rects) {
  const frames = [];
  for (const r of rects) {
    const last = frames[frames.length - 1];
    if (last && r.t - last.t < 4) last.rects.push(r), (last.t = r.t);
    else frames.push({ t: r.t, rects: [r] });
  }
  const box = (list) => {
    const x0 = Math.min(...list.map((r) => r.x)), y0 = Math.min(...list.map((r) => r.y));
    const x1 = Math.max(...list.map((r) => r.x + r.w)), y1 = Math.max(...list.map((r) => r.y + r.h));
    return { w: x1 - x0, h: y1 - y0 };
  };
  const first = frames.length ? box(frames[0].rects) : { w: 0, h: 0 };
  return { frames: frames.length, first, pixels: rects.reduce((sum, r) => sum + r.w * r.h, 0) };
}

// The keys, each with the effect its frame must show and what puts it back.
// `before` runs untimed before each press, `after` after it. The floors are
// the references every run measures.
const ALL_KEYS = [
  { name: 'floor (one attribute)', key: 'F9', effect: 'floor', reference: true },
  { name: 'paint floor (the columns repainted)', key: 'F10', effect: 'paintFloor', reference: true },
  { name: 'column floor (a column of rows shown, no script)', key: 'F11', effect: 'columnFloor', reference: true, teardown: (s) => s.hideColumnCopy() },
  { name: 'ArrowDown', key: 'Down', effect: 'selectedOther', before: (s) => (s.atLast() ? s.untimed('Home', 'selectedOther') : null) },
  { name: 'ArrowUp', key: 'Up', effect: 'selectedOther', before: (s) => (s.atFirst() ? s.untimed('End', 'selectedOther') : null) },
  { name: 'ArrowRight', key: 'Right', effect: 'selectedOther', after: (s) => s.untimed('Left', 'selectedOther') },
  { name: 'ArrowLeft', key: 'Left', effect: 'selectedOther', before: (s) => s.untimed('Right', 'selectedOther') },
  { name: 'Enter (to edit)', key: 'Return', effect: 'editing', after: (s) => s.escape() },
  // Its effect is the new item in edit: the frame that shows the row before its edit shows only part of it.
  { name: 'Shift+Enter (new item in edit)', key: 'shift+Return', effect: 'editing', after: async (s) => { await s.escape(); await s.undoUntilRows(); } },
  { name: 'Tab (indent)', key: 'Tab', effect: 'rowMoved', before: (s) => (s.atFirst() ? s.untimed('Down', 'selectedOther') : null), after: (s) => s.undo('rowMoved') },
  { name: 'Shift+Tab (unindent)', key: 'shift+Tab', effect: 'rowMoved', after: (s) => s.undo('rowMoved') },
  { name: 'Space (finished)', on: 'task', key: 'space', effect: 'rowChanged' },
  { name: 'Delete (to the trash)', key: 'Delete', effect: 'rowRemoved', after: (s) => s.undo('rowMoved') },
  { name: 'Ctrl+Z (undo)', on: 'task', key: 'ctrl+z', effect: 'rowChanged', before: (s) => s.untimed('space', 'rowChanged') },
  { name: 'Ctrl+Y (redo)', on: 'task', key: 'ctrl+y', effect: 'rowChanged', before: async (s) => { await s.untimed('space', 'rowChanged'); await s.untimed('ctrl+z', 'rowChanged'); } },
  { name: 'Ctrl+Shift+Z (redo)', on: 'task', key: 'ctrl+shift+z', effect: 'rowChanged', timeout: 1000, before: async (s) => { await s.untimed('space', 'rowChanged'); await s.untimed('ctrl+z', 'rowChanged'); }, after: (s) => s.untimed('ctrl+y', 'rowChanged', true) },
  { name: 'typing (in the editor)', key: 'x', effect: 'rowChanged', setup: (s) => s.untimed('Return', 'editing'), teardown: async (s) => { await s.escape(); } },
];
// KEYS (names as in the table's first column, without the part in brackets:
// "ArrowDown,Tab,Ctrl+Z") measures only those, beside the three floors.
const chosen = (process.env.KEYS ?? '').split(',').filter(Boolean);
const KEYS = chosen.length ? ALL_KEYS.filter((k) => k.reference || chosen.includes(k.name.replace(/ \(.*\)$/, ''))) : ALL_KEYS;

/** The floor and the whole-page repaint in a bare window: { floor: [ms], paint: [ms] }. */
async function measureBare() {
  const binary = join(BUILD, 'bench', 'bench_bare_webview');
  if (!existsSync(binary)) execFileSync('cmake', ['--build', BUILD, '--target', 'bench_bare_webview'], { stdio: 'ignore' });
  const child = spawn(binary, ['keys'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (chunk) => (out += chunk));
  try {
    await waitFor(() => out.includes('ready\n'), { what: 'the bare window', timeout: 30000, interval: 50 });
    const { stdout } = await promisify(execFile)('xdotool', ['search', '--onlyvisible', '--name', '^Bare$']);
    await focusWindow(stdout.split('\n').filter(Boolean)[0]);
    await sleep(300);
    for (let i = 0; i < PRESSES; i++) {
      for (const key of ['F9', 'F10']) {
        await xkey(key);
        await sleep(SETTLE_MS + 70);
      }
    }
    await xkey('q');
    const line = await waitFor(() => out.split('\n').find((l) => l.startsWith('{')), { what: 'the bare window\'s times', timeout: 30000, interval: 50 });
    return JSON.parse(line);
  } finally {
    child.kill();
  }
}

async function measureDocument(shape, size) {
  const doc = documentOfShape(shape, size);
  const home = makeHome('bench-keys');
  const app = await openDriven(home, join(home.base, `${shape}-${size}.vel`), doc.items);
  const { session } = app;
  try {
    await waitForFirstColumn(session, doc.items);
    await session.evaluate(PROBE, PAINT_FLOOR);
    if (process.env.PAGE_SETUP) await session.execute(process.env.PAGE_SETUP);
    const window = await programWindow();
    await focusWindow(window);
    const damage = DAMAGE ? watchDamage(window) : null;
    await sleep(300);

    const state = () =>
      session.execute(`const s = document.querySelector('.item-container[data-state="selected"], .item-container[data-state="editing"]');
        const column = s?.closest('.column');
        const rows = column ? column.querySelectorAll('.item-container') : [];
        return { id: s?.getAttribute('data-id') ?? null, column: column?.getAttribute('data-id') ?? null,
          first: rows[0] === s, last: rows[rows.length - 1] === s, rows: rows.length,
          editing: !!document.querySelector('.item-container[data-state="editing"]') };`);
    let current = await state();
    let rowsInColumn = 0;

    // One press of a combination, waiting for the frame that shows its effect; gives its record.
    const press = async (name, key, effect, timeout = 60000, id = current.id) => {
      await session.execute('window.__keys.records = []; window.__keys.armed = arguments[0];', [{ name, effect, id, timeout }]);
      await xkey(key);
      const [record] = await waitFor(async () => {
        const records = await session.execute('return window.__keys.records;');
        return records.length ? records : null;
      }, { what: `the frame of ${name}`, timeout: timeout + 120000, interval: 5 });
      current = await state();
      return record;
    };
    const helpers = {
      atFirst: () => current.first,
      atLast: () => current.last,
      /** The item of the last timed press. */
      pressed: null,
      untimed: async (key, effect, optional = false, id = current.id) => {
        const record = await press('untimed ' + key, key, effect, optional ? 1000 : 60000, id);
        if (record.missed && !optional) throw new Error(`${key} showed no effect (keydown ${record.key}, ${JSON.stringify(record.sample)} ${JSON.stringify(record.armed)}, selection ${JSON.stringify(current)})`);
      },
      escape: async () => {
        await xkey('Escape');
        await waitFor(async () => !(await state()).editing, { what: 'the end of the edit', timeout: 120000, interval: 20 });
        current = await state();
      },
      hideColumnCopy: () => session.execute('window.__keys.hideColumnCopy();'),
      undo: (effect) => helpers.untimed('ctrl+z', effect, false, helpers.pressed),
      undoUntilRows: async () => {
        for (let i = 0; i < 3 && (await state()).rows > rowsInColumn; i++) await helpers.untimed('ctrl+z', 'rowRemoved', true);
        current = await state();
      },
    };

    // The rows of the presses: the second row of the longest column (a
    // folder) and a task of the same column, selected through the store.
    const folder = doc.items.find((item) => item.parent_id === 'root');
    const column = doc.items.filter((item) => item.parent_id === folder.id);
    const parents = new Set(doc.items.map((item) => item.parent_id));
    const rowFor = { folder: column.find((item, i) => i > 0 && parents.has(item.id)), task: column.find((item, i) => i > 0 && !parents.has(item.id)) };
    await waitFor(() => session.execute('return !!window.__VELLANES_PRINTING__?.store;'), { what: 'the store' });
    const select = async (on) => {
      const target = rowFor[on];
      await session.execute('window.__VELLANES_PRINTING__.store.ui.selectedItem(arguments[0]);', [target.id]);
      await waitFor(async () => (current = await state()).id === target.id, { what: `the ${on} row selected`, timeout: 300000, interval: 100 });
      await sleep(300);
    };
    await select('folder');
    rowsInColumn = current.rows;
    const elements = await session.execute(`return document.getElementsByTagName('*').length;`);

    const results = new Map();
    for (const keyCase of KEYS) {
      const totals = [];
      const damages = [];
      let missed = 0;
      let fromStamp = 0;
      let failed = null;
      try {
        await select(keyCase.on ?? 'folder');
        if (keyCase.setup) await keyCase.setup(helpers);
        for (let i = 0; i < PRESSES; i++) {
          if (keyCase.before) await keyCase.before(helpers);
          await sleep(SETTLE_MS);
          helpers.pressed = current.id;
          const pressedAt = Date.now();
          const record = await press(keyCase.name, keyCase.key, keyCase.effect, keyCase.timeout ?? 10000);
          if (damage) {
            await sleep(DAMAGE_MS);
            const rects = damage.between(pressedAt, Date.now());
            damages.push(damageOf(rects));
            if (process.env.DAMAGE === 'rects') console.log(`   ${keyCase.name}: ${rects.map((r) => `+${(r.t - pressedAt).toFixed(0)} ${r.x},${r.y} ${r.w}×${r.h}`).join('; ')}`);
          }
          if (record.missed) missed++;
          else {
            // The keydown's time stamp counts only when it is on the page's clock
            // (under X it may not be); otherwise the first listener's time.
            const stamped = record.stamp > 0 && record.stamp <= record.start && record.start - record.stamp < 1000;
            if (stamped) fromStamp++;
            totals.push(record.painted - (stamped ? record.stamp : record.start));
          }
          if (keyCase.after && !record.missed) await keyCase.after(helpers);
          if (missed >= 3 && totals.length === 0) break;
        }
        if (keyCase.teardown) await keyCase.teardown(helpers);
      } catch (error) {
        // A step that puts the press back failed: the key's figures so far
        // stand, the page is brought back to selecting and the next key goes on.
        failed = error.message.split(' (')[0];
        await helpers.escape().catch(() => undefined);
      }
      results.set(keyCase.name, { totals, missed, fromStamp, failed, damages });
      await sleep(200);
    }
    damage?.stop();
    return { doc, elements, rows: rowsInColumn, results };
  } finally {
    await app.stop();
    rmSync(home.base, { recursive: true, force: true });
  }
}

// ------------------------------------------------------------ the run

console.log(`keys typed with xdotool into the focused window; ${PRESSES} presses of each key; from the keydown's time stamp to the end of the first frame that shows the effect`);
console.log(
  process.env.VELLANES_COMPOSITING === 'on'
    ? 'the program chooses how the engine draws, as for users: it composites with a GPU, and draws without compositing on a machine with none'
    : 'the engine draws without compositing (WEBKIT_DISABLE_COMPOSITING_MODE=1), as the tests run: each frame repaints the bounding box of what changed',
);
// Without compositing each frame is painted into a newly mapped shared-memory
// buffer the size of what it repaints, so its page faults follow its area:
// with huge pages for shared memory there are far fewer.
const SHMEM_HUGE_PAGES = '/sys/kernel/mm/transparent_hugepage/shmem_enabled';
if (existsSync(SHMEM_HUGE_PAGES)) {
  const setting = readFileSync(SHMEM_HUGE_PAGES, 'utf8').match(/\[(\w+)\]/)?.[1] ?? 'unknown';
  console.log(`huge pages for shared memory (${SHMEM_HUGE_PAGES}): ${setting}`);
}
const bare = await measureBare();
console.log('\na bare WebKitGTK window on the same display, with the drawing policy the program sets (the same keys, timed from its keydown listener):');
printTable([
  ['key', 'presses', 'median ms', 'p95 ms', 'p95 / floor p95', 'goal p95 <= floor p95 + 8 ms'],
  ['floor (one attribute)', String(bare.floor.length), median(bare.floor).toFixed(1), p95(bare.floor).toFixed(1), '1.00', ''],
  ['paint floor (the whole page repainted)', String(bare.paint.length), median(bare.paint).toFixed(1), p95(bare.paint).toFixed(1),
    ratio(p95(bare.paint), p95(bare.floor)).toFixed(2), verdict(p95(bare.paint) <= p95(bare.floor) + 8)],
]);
const all = [];
for (const size of SIZES) {
  for (const shape of SHAPES) {
    const started = Date.now();
    const measured = await measureDocument(shape, size);
    all.push({ size, shape, ...measured });
    const { doc, elements, results } = measured;
    const floor = results.get(KEYS[0].name);
    const floor95 = p95(floor.totals);
    console.log(`\n${size.toLocaleString('en')} items, ${doc.shape} (${measured.rows.toLocaleString('en')} rows in the column of the presses): ${elements.toLocaleString('en')} DOM elements; ${((Date.now() - started) / 1000).toFixed(0)} s`);
    const stamped = [...results.values()].reduce((sum, r) => sum + r.fromStamp, 0);
    const pressed = [...results.values()].reduce((sum, r) => sum + r.totals.length, 0);
    console.log(`   clock from the keydown's time stamp for ${stamped} of ${pressed} presses, from the page's first keydown listener for the others (the stamp was not on the page's clock)`);
    const rows = [['key', 'presses', 'median ms', 'p95 ms', 'p95 / floor p95', 'goal p95 <= floor p95 + 8 ms']];
    for (const keyCase of KEYS) {
      const { totals, missed } = results.get(keyCase.name);
      const { failed } = results.get(keyCase.name);
      const note = (missed ? ` (${missed} without effect)` : '') + (failed ? ` (stopped: ${failed})` : '');
      if (totals.length === 0) {
        rows.push([keyCase.name, `0${note}`, '—', '—', '—', 'no effect']);
        continue;
      }
      const isFloor = keyCase === KEYS[0];
      rows.push([
        keyCase.name,
        `${totals.length}${note}`,
        median(totals).toFixed(1),
        p95(totals).toFixed(1),
        isFloor ? '1.00' : ratio(p95(totals), floor95).toFixed(2),
        isFloor ? '' : verdict(p95(totals) <= floor95 + 8),
      ]);
    }
    printTable(rows);
    if (DAMAGE) {
      console.log(`   repainted per press (damage on the window within ${DAMAGE_MS} ms after the frame; medians):`);
      const table = [['key', 'frames', 'first frame w×h', 'first frame px', 'all frames px']];
      for (const keyCase of KEYS) {
        const list = results.get(keyCase.name).damages;
        if (!list.length) continue;
        const byFirst = [...list].sort((a, b) => a.first.w * a.first.h - b.first.w * b.first.h)[Math.floor(list.length / 2)].first;
        table.push([
          keyCase.name,
          String(median(list.map((d) => d.frames))),
          `${byFirst.w}×${byFirst.h}`,
          String(byFirst.w * byFirst.h),
          String(median(list.map((d) => d.pixels))),
        ]);
      }
      printTable(table);
    }
  }
}

// The summary: median / p95 of each key, one row per document.
console.log('\nsummary, median / p95 in ms (floor first):');
const heading = ['document', ...KEYS.map((keyCase) => keyCase.name.replace(/ \(.*\)$/, ''))];
const table = [heading];
for (const { size, doc, results } of all) {
  table.push([
    `${size.toLocaleString('en')}, ${doc.shape}`,
    ...KEYS.map((keyCase) => {
      const { totals } = results.get(keyCase.name);
      return totals.length ? `${median(totals).toFixed(0)}/${p95(totals).toFixed(0)}` : '—';
    }),
  ]);
}
printTable(table);
