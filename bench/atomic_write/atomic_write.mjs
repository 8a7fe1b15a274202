// Saving a document from the page through atomic_write, its text sent as
// the interface sends it (as it is, the body of a request to the program's
// own scheme), against a bare write + fsync + rename of the same bytes in C++
// (bench_atomic_write):
// a 10 MB document (median of RUNS saves each, taken in turns, and their
// ratio; goal <= 2x), then 1,000 small saves in a row (saves per second).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { buildDir, fixtureBinary, makeHome, startDriven, waitForPage } from '../../tests/e2e/harness.mjs';

const runs = Number(process.env.RUNS ?? 5);
const smallSaves = Number(process.env.SMALL_SAVES ?? 1000);
const documentBytes = Number(process.env.DOC_BYTES ?? 10 * 1024 * 1024);
const bare = process.env.BENCH_ATOMIC_WRITE ?? join(buildDir, 'bench', 'atomic_write', 'bench_atomic_write');

// fsync must reach a disk: the documents go beside the build, not into a tmpfs.
const dir = mkdtempSync(join(resolve(process.env.BENCH_DIR ?? buildDir), 'bench-atomic-write-'));
const home = makeHome('bench-atomic-write');
const { session, stop } = await startDriven(home, { binary: fixtureBinary });
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const bareRun = (...args) => execFileSync(bare, args, { encoding: 'utf8' }).trim();
const figure = (text, key) => Number(new RegExp(`${key}=([0-9.]+)`).exec(text)[1]);

try {
  await waitForPage(session);
  await session.setTimeouts(600000);

  // A document of tasks as the interface saves it, with text outside ASCII.
  const built = await session.evaluate(`async (bytes) => {
    const encoder = new TextEncoder();
    const items = [];
    let size = 2;
    for (let i = 0; size < bytes; i++) {
      const item = JSON.stringify({
        id: 'c' + i.toString(36).padStart(9, '0'), parent_id: i % 10 ? 'c' + (i - (i % 10)).toString(36).padStart(9, '0') : 'root',
        position: 'a' + i.toString(36), text: 'Tâche ' + i + ' — préparer les tickets du marché', finished: i % 3 === 0,
        finishedAt: null, createdAt: '2024-05-01T10:00:00.000Z', updatedAt: '2024-05-01T10:00:00.000Z',
      });
      items.push(item);
      size += encoder.encode(item).length + 1;
    }
    window.__benchDocument = '[' + items.join(',') + ']';
    window.__benchSmall = JSON.stringify(items.slice(0, 10));
    return { big: encoder.encode(window.__benchDocument).length, small: encoder.encode(window.__benchSmall).length };
  }`, documentBytes);

  const save = (path, which) => session.evaluate(`async (path, which) => {
    const content = which === 'big' ? window.__benchDocument : window.__benchSmall;
    const start = performance.now();
    await window.__VELLANES__.invoke('atomic_write', { filePath: path, content }, { rawText: 'content' });
    return performance.now() - start;
  }`, path, which);

  const pageBig = join(dir, 'big-page.vel');
  const bareBig = join(dir, 'big-bare.vel');
  await save(pageBig, 'big'); // warm-up; also the source of the bare program's bytes
  if (statSync(pageBig).size !== built.big) throw new Error(`saved ${statSync(pageBig).size} bytes, expected ${built.big}`);
  bareRun('once', pageBig, bareBig);
  const page = [];
  const floor = [];
  for (let i = 0; i < runs; i++) {
    page.push(await save(pageBig, 'big'));
    floor.push(figure(bareRun('once', pageBig, bareBig), 'ms'));
  }
  const pageMs = median(page);
  const bareMs = median(floor);
  console.log(`${(built.big / 1048576).toFixed(1)} MB document (${built.big} bytes), median of ${runs} saves:`);
  console.log(`  atomic_write from the page: ${pageMs.toFixed(1)} ms (runs: ${page.map((v) => v.toFixed(0)).join(', ')})`);
  console.log(`  bare write+fsync+rename in C++: ${bareMs.toFixed(1)} ms (runs: ${floor.map((v) => v.toFixed(0)).join(', ')})`);
  console.log(`  ratio: ${(pageMs / bareMs).toFixed(2)}x (goal <= 2x)`);

  const pageSmall = join(dir, 'small-page.vel');
  const bareSmall = join(dir, 'small-bare.vel');
  await save(pageSmall, 'small');
  const loop = await session.evaluate(`async (path, count) => {
    const content = window.__benchSmall;
    const start = performance.now();
    for (let i = 0; i < count; i++) await window.__VELLANES__.invoke('atomic_write', { filePath: path, content }, { rawText: 'content' });
    return performance.now() - start;
  }`, pageSmall, smallSaves);
  const bareLoop = bareRun('many', pageSmall, bareSmall, String(smallSaves));
  console.log(`${smallSaves} small saves in a row (${built.small} bytes each):`);
  console.log(`  atomic_write from the page: ${(smallSaves / (loop / 1000)).toFixed(0)} saves/s (${loop.toFixed(0)} ms)`);
  console.log(`  bare write+fsync+rename in C++: ${figure(bareLoop, 'saves_per_s').toFixed(0)} saves/s (${figure(bareLoop, 'total_ms').toFixed(0)} ms)`);
} finally {
  await stop();
  rmSync(dir, { recursive: true, force: true });
  rmSync(home.base, { recursive: true, force: true });
}
