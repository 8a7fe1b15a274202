// Memory of the real program (the user build: no automation is needed),
// against a bare WebKitGTK window; run by run.sh, which provides the display
// and window manager.
//
// 1. Proportional memory (PSS: shared pages counted in part) and resident
//    memory of all the program's processes with a 100-item document, and of
//    the bare window's processes showing its one page.
// 2. The growth from 100 to 100,000 items against the growth of the file,
//    in each of OPENINGS (3) openings of the large document.
// 3. At 100,000 items (one column of 10,000 rows): the web process sampled
//    while 1,000 keys (ArrowDown and ArrowUp in turns) and then 100 edit
//    cycles (Enter, Escape) are typed with xdotool, each batch after the
//    page has gone idle.
// 4. The same processes once an edit has been saved twice: the page and the
//    host then keep what a later save needs to send only the changes.
// "Settled" means the processes used no processor time for a second; the
// program's figures are taken after a full collection of the page's heap
// as well (waited for up to a minute; the table says when none came). Each
// process is shown apart: the host, the web process and the others (the
// network process).
//
// The page's script heap is read from the engine's own collection log
// (JSC_logGC, which the engine reads in any build): its size after each
// collection is what the page's objects hold, and what the web process holds
// above it between collections is garbage not yet collected, or memory the
// allocator has not yet given back.
import { execFile } from 'node:child_process';
import { rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { appBinary, buildDir, makeHome, sleep, startApp } from '../../tests/e2e/harness.mjs';
import { deepTree, oneColumn } from '../documents.mjs';
import { printTable, verdict } from '../figures.mjs';
import { focusWindow, programWindow, xkey } from '../frame-probe.mjs';
import { cpuTime, descendants, memory } from '../processes.mjs';

const run = promisify(execFile);
const PRESSES = Number(process.env.PRESSES ?? 1000);
const CYCLES = Number(process.env.CYCLES ?? 100);
const LARGE = Number(process.env.LARGE ?? 100000);
const OPENINGS = Math.max(1, Number(process.env.OPENINGS ?? 3));
const LOCAL_ONLY = { VELLANES_TEST_UPDATE_HOST: 'https://127.0.0.1:9', JSC_logGC: '1' };

const tree = (pid) => descendants(pid).map((p) => ({ pid: p, ...memory(p) })).filter((m) => m.name);
const total = (list, key) => list.reduce((sum, m) => sum + m[key], 0);
const webProcess = (list) => list.find((m) => m.name.startsWith('WebKitWebProces'));

/**
 * The collections of the page's script heap logged so far, in order: each
 * with its kind ("Full" or "Eden": the young objects only) and the heap's
 * size after it (MiB). Only after a full collection is that size what the
 * page's objects hold: an eden collection leaves the older garbage. Other
 * heaps of the web process (a worker's) log too; the page's is the one that
 * collected the most.
 */
function collections(stderr) {
  const byHeap = new Map();
  const kinds = new Map();
  for (const line of stderr.split('\n')) {
    const heap = /^\[GC<(0x[0-9a-f]+)>/.exec(line)?.[1];
    if (!heap) continue;
    const kind = /=> (Full|Eden)Collection/.exec(line)?.[1];
    if (kind) kinds.set(heap, kind);
    const after = /=> (\d+)kb, p=/.exec(line)?.[1];
    if (after === undefined) continue;
    if (!byHeap.has(heap)) byHeap.set(heap, []);
    byHeap.get(heap).push({ kind: kinds.get(heap) ?? '?', size: Number(after) / 1024 });
  }
  return [...byHeap.values()].reduce((most, list) => (list.length > most.length ? list : most), []);
}
const lastOf = (list) => (list.length > 0 ? list[list.length - 1].size : NaN);

/** Waits until the processes have used no processor time for a second (at most `limit` ms). */
async function settle(pid, limit = 300000) {
  const end = Date.now() + limit;
  let last = null;
  let quietSince = Date.now();
  while (Date.now() < end) {
    const used = descendants(pid).reduce((sum, p) => sum + (cpuTime(p) ?? 0), 0);
    if (last === null || used - last > 20) quietSince = Date.now();
    last = used;
    if (Date.now() - quietSince >= 1000) return;
    await sleep(200);
  }
}

async function started(binary, args, home) {
  const app = startApp(home, args, { binary, extraEnv: LOCAL_ONLY });
  await sleep(2000);
  await settle(app.child.pid);
  return app;
}

const fullCount = (app) => collections(app.out.stderr).filter((c) => c.kind === 'Full').length;

/**
 * Waits, up to `limit` ms, for a full collection of the page's heap after
 * `since` of them, then for the processes to settle: until then what the
 * web process holds includes the garbage of the work before (the text of an
 * opened document, the rows of an earlier screen), however quiet it is.
 * Gives whether one came.
 */
async function collected(app, since, limit = 60000) {
  const end = Date.now() + limit;
  while (fullCount(app) <= since && Date.now() < end) await sleep(250);
  await settle(app.child.pid);
  return fullCount(app) > since;
}

const home = makeHome('bench-memory');
const rows = [['what', 'processes', 'PSS MiB', 'RSS MiB', 'host PSS', 'web PSS', 'others PSS']];
// The first process is the one started: the program's host (or the bare window's).
const line = (what, list) => {
  const web = webProcess(list)?.pss ?? NaN;
  const host = list[0]?.pss ?? NaN;
  const cells = [total(list, 'pss'), total(list, 'rss'), host, web, total(list, 'pss') - host - web];
  rows.push([what, list.length, ...cells.map((v) => v.toFixed(0))]);
};
try {
  // 1. The bare window.
  const bare = await started(join(buildDir, 'bench', 'bench_bare_webview'), ['show'], home);
  const bareList = tree(bare.child.pid);
  line('bare WebKitGTK window, one page', bareList);
  await bare.stop();

  // 1 and 2. The program at 100 and at LARGE items, the large document opened
  // OPENINGS times: the engine makes its first full collection either while
  // the document is still being read (what was referenced then is kept to
  // the next one) or after, and each opening shows which.
  const sizes = {};
  const openings = [];
  const runs = [[100, deepTree(100)], ...Array.from({ length: OPENINGS }, () => [LARGE, oneColumn(LARGE)])];
  for (const [size, doc] of runs) {
    const path = join(home.base, `memory-${size}.vel`);
    writeFileSync(path, JSON.stringify(doc.items));
    const app = await started(appBinary, [path], home);
    const swept = await collected(app, 0);
    const list = tree(app.child.pid);
    const heap = lastOf(collections(app.out.stderr));
    const opening = size === LARGE ? `, opening ${openings.length + 1}` : '';
    line(`Vellanes, ${size.toLocaleString('en')} items (${doc.shape})${opening}, heap ${heap.toFixed(0)} MiB${swept ? '' : ', no full collection yet'}`, list);
    const figures = { pss: total(list, 'pss'), file: statSync(path).size / 1048576 };
    if (size !== LARGE) sizes[size] = figures;
    else openings.push(figures);
    if (size !== LARGE || openings.length < OPENINGS) {
      await app.stop();
      continue;
    }

    // 3. Keys and edit cycles at the large size, the web process sampled.
    const window = await programWindow();
    await focusWindow(window);
    await xkey('Down');
    await xkey('Right');
    await settle(app.child.pid);
    const samples = [];
    const sample = (what) => {
      const web = webProcess(tree(app.child.pid));
      const heap = collections(app.out.stderr);
      samples.push([what, web.pss.toFixed(0), web.rss.toFixed(0), web.peak.toFixed(0), heap.length, lastOf(heap).toFixed(0)]);
      return { ...web, collections: heap.length };
    };
    const start = sample('before the keys');
    const BATCH = 20;
    for (let done = 0; done < PRESSES; done += BATCH) {
      const key = (done / BATCH) % 2 === 0 ? 'Down' : 'Up';
      await run('xdotool', ['key', '--delay', '20', ...Array(Math.min(BATCH, PRESSES - done)).fill(key)]);
      await settle(app.child.pid);
      if ((done + BATCH) % 100 === 0 && done + BATCH < PRESSES) sample(`after ${done + BATCH} keys`);
    }
    const afterKeys = sample(`after ${PRESSES} keys`);
    for (let cycle = 1; cycle <= CYCLES; cycle++) {
      await xkey('Return');
      await sleep(50);
      await xkey('Escape');
      if (cycle % 10 === 0) await settle(app.child.pid);
      if (cycle % 25 === 0) sample(`after ${cycle} edit cycles`);
    }
    await settle(app.child.pid);
    const afterEdits = sample(`after ${CYCLES} edit cycles`);

    // 4. Two edits, each saved (the first save sends the whole text, the second its change).
    for (const word of ['x', 'y']) {
      const written = statSync(path).mtimeMs;
      await xkey('Return');
      await sleep(300);
      await run('xdotool', ['type', '--delay', '30', word]);
      await xkey('Escape');
      await sleep(1500);
      await settle(app.child.pid);
      if (statSync(path).mtimeMs === written) throw new Error(`the edit "${word}" was not saved`);
    }
    const savedSwept = await collected(app, fullCount(app));
    const saved = tree(app.child.pid);
    line(`Vellanes, ${size.toLocaleString('en')} items, two edits saved${savedSwept ? '' : ', no full collection yet'}`, saved);
    sizes.saved = { pss: total(saved, 'pss'), file: statSync(path).size / 1048576 };
    await app.stop();

    console.log(`\nthe web process at ${LARGE.toLocaleString('en')} items while keys are typed (MiB):`);
    printTable([['when', 'PSS', 'RSS', 'peak RSS', 'collections', 'script heap after the last'], ...samples]);
    console.log(`   growth over ${PRESSES} keys: ${(afterKeys.pss - start.pss).toFixed(0)} MiB PSS; over ${CYCLES} edit cycles: ${(afterEdits.pss - afterKeys.pss).toFixed(0)} MiB (goal: no growth)`);
    // What the page's objects hold: the script heap after each collection made while the keys and edits were typed.
    const during = collections(app.out.stderr).slice(start.collections, afterEdits.collections);
    const full = during.filter((c) => c.kind === 'Full');
    console.log(`   the script heap after each of the ${during.length} collections during the keys and edits (F: full): ${during.map((c) => `${c.size.toFixed(0)}${c.kind === 'Full' ? 'F' : ''}`).join(', ')} MiB`);
    if (full.length >= 2) {
      const kept = full[full.length - 1].size - full[0].size;
      console.log(`   held by the page's objects from the first full collection to the last: ${kept >= 0 ? '+' : ''}${kept.toFixed(1)} MiB (goal: no growth; 2 MiB allowed for noise): ${verdict(kept <= 2)}`);
    } else console.log(`   ${full.length} full collection${full.length === 1 ? '' : 's'} during them: what the page's objects hold is not measured`);
  }

  console.log('\nmemory of all processes, settled:');
  printTable(rows);
  const bareTotal = total(bareList, 'pss');
  const small = sizes[100];
  const r = small.pss / bareTotal;
  console.log(`   100 items against the bare window: ${r.toFixed(2)}× PSS (goal <= 1.5): ${verdict(r <= 1.5)}`);
  // The goal holds for every opening.
  const growths = openings.map((large) => (large.pss - small.pss) / (large.file - small.file));
  const more = openings[0].file - small.file;
  console.log(
    `   growth from 100 to ${LARGE.toLocaleString('en')} items, ${openings.length} opening${openings.length === 1 ? '' : 's'}: ` +
      `${openings.map((large) => (large.pss - small.pss).toFixed(0)).join(', ')} MiB for ${more.toFixed(1)} MiB more file, ` +
      `${growths.map((g) => g.toFixed(1) + '×').join(', ')} (goal <= 3): ${verdict(Math.max(...growths) <= 3)}`,
  );
  if (sizes.saved) {
    const afterSaves = (sizes.saved.pss - small.pss) / (sizes.saved.file - small.file);
    console.log(`   the same, two edits saved: ${(sizes.saved.pss - small.pss).toFixed(0)} MiB, ${afterSaves.toFixed(1)}× (goal <= 3): ${verdict(afterSaves <= 3)}`);
  }
} finally {
  rmSync(home.base, { recursive: true, force: true });
}
