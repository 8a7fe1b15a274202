// Where the frames go once they leave the page: for each drawing mode of the
// engine (compositing, as users run it, and without, as the tests run), the
// processor time of the display server, of the program's window process and
// of its web processes, and the page's stalls (gaps of more than 60 ms
// between animation frames), while
//   - nothing changes (a frame callback runs each frame, nothing is drawn),
//   - one 4×4 px element fades endlessly (one small change in every frame),
//   - Space is pressed 30 times on a task, 150 ms apart (its marks, the
//     parent's ring and the progress bars animate after each press).
// Run by stalls.sh under its own display; drives the built test program.
// MODES (default on,off) chooses the modes; PRESSES (default 30) the presses.
import { readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, sleep, waitForPage } from '../../tests/e2e/harness.mjs';
import { oneColumn } from '../documents.mjs';
import { printTable } from '../figures.mjs';
import { focusWindow, openDriven, programWindow, xkey } from '../frame-probe.mjs';
import { cpuTime, descendants } from '../processes.mjs';

const MODES = (process.env.MODES ?? 'on,off').split(',').filter(Boolean);
const PRESSES = Number(process.env.PRESSES ?? 30);
const WATCH_MS = 4000;

/** The display server of this run's display (its command line names the display). */
function displayServer() {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const args = readFileSync(`/proc/${entry}/cmdline`, 'latin1').split('\0');
      if (/Xvfb$/.test(args[0]) && args[1] === process.env.DISPLAY) return Number(entry);
    } catch {}
  }
  throw new Error(`no Xvfb for ${process.env.DISPLAY}`);
}

// Counts the gaps between frame callbacks from the moment it is armed.
const GAP_PROBE = `() => {
  const state = (window.__gaps = { gaps: [], last: performance.now() });
  const loop = () => {
    const now = performance.now();
    if (now - state.last > 60) state.gaps.push(Math.round(now - state.last));
    state.last = now;
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
}`;

const FADING = `const style = document.createElement('style');
style.id = 'stalls-fading';
style.textContent = '@keyframes stalls-fade { from { opacity: 1 } to { opacity: 0.2 } } body::after { content: ""; position: fixed; left: 600px; top: 400px; width: 4px; height: 4px; background: #f00; animation: stalls-fade 0.5s infinite alternate; }';
document.head.appendChild(style);`;

async function measureMode(mode) {
  process.env.VELLANES_COMPOSITING = mode;
  const doc = oneColumn(100);
  const home = makeHome('bench-stalls');
  const path = join(home.base, 'stalls.vel');
  const app = await openDriven(home, path, doc.items);
  const { session } = app;
  try {
    await waitForPage(session, '.column .item-container');
    await focusWindow(await programWindow());
    await sleep(1000);
    const server = displayServer();
    const program = descendants(app.driver.pid).filter((pid) => pid !== app.driver.pid);
    const names = new Map(program.map((pid) => [pid, readFileSync(`/proc/${pid}/comm`, 'utf8').trim()]));
    const window = program.filter((pid) => names.get(pid) === 'Vellanes');
    const web = program.filter((pid) => names.get(pid).startsWith('WebKitWebProc'));
    const sum = (pids) => pids.reduce((total, pid) => total + (cpuTime(pid) ?? 0), 0);
    const folder = doc.items.find((item) => item.parent_id === 'root');
    const parents = new Set(doc.items.map((item) => item.parent_id));
    const task = doc.items.find((item, i) => item.parent_id === folder.id && i > 0 && !parents.has(item.id));

    const watch = async (what, run) => {
      await session.evaluate(GAP_PROBE);
      const before = [sum([server]), sum(window), sum(web)];
      const started = Date.now();
      await run();
      const elapsed = Date.now() - started;
      const after = [sum([server]), sum(window), sum(web)];
      const gaps = await session.execute('return window.__gaps.gaps;');
      const share = (i) => `${(((after[i] - before[i]) / elapsed) * 100).toFixed(0)} %`;
      return [mode, what, `${(elapsed / 1000).toFixed(1)} s`, share(0), share(1), share(2), gaps.length, gaps.length ? `${Math.max(...gaps)} ms` : '—'];
    };
    const rows = [];
    rows.push(await watch('nothing changes', () => sleep(WATCH_MS)));
    await session.execute(FADING);
    rows.push(await watch('a 4×4 px element fades', () => sleep(WATCH_MS)));
    await session.execute("document.getElementById('stalls-fading').remove();");
    await session.execute('window.__VELLANES_PRINTING__.store.ui.selectedItem(arguments[0]);', [task.id]);
    await sleep(1000);
    rows.push(
      await watch(`${PRESSES} × Space, 150 ms apart`, async () => {
        for (let i = 0; i < PRESSES; i++) {
          await xkey('space');
          await sleep(150);
        }
        await sleep(600);
      }),
    );
    return rows;
  } finally {
    await app.stop();
    rmSync(home.base, { recursive: true, force: true });
  }
}

console.log('processor time as a share of one core over each phase; stalls: gaps of more than 60 ms between the page\'s frame callbacks');
const table = [['compositing', 'phase', 'length', 'display server', 'window process', 'web processes', 'stalls', 'longest']];
for (const mode of MODES) table.push(...(await measureMode(mode)));
printTable(table);
