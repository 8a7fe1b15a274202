// Opens one generated document of about 200 MB in each program given (build
// folders), RUNS times each, handing it over the way a second start does.
// Prints, per program, the median time from the hand-over to both columns
// shown (the 150 folders and the first folder's 1,000 tasks) and the peak
// memory of all the program's processes, sampled every 100 ms while it opens.
import { rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, sleep, startApp, startDriven, waitFor, waitForPage } from '../../tests/e2e/harness.mjs';
import { descendants, memory } from '../processes.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const LOCAL_ONLY = { VELLANES_TEST_UPDATE_HOST: 'https://127.0.0.1:9' };
const FOLDERS = 150;
const TASKS = 1000;
const stamp = '2024-05-01T10:00:00.000Z';

function generate(path) {
  const text = 'y'.repeat(1200);
  const records = [];
  const key = (n, width) => 'a' + String(n).padStart(width, '0') + 'V';
  for (let f = 0; f < FOLDERS; f++) {
    const folder = 'f' + String(f).padStart(23, '0');
    records.push({ id: folder, parent_id: 'root', position: key(f, 3), text: 'Folder ' + f, finished: false, finishedAt: null, createdAt: stamp, updatedAt: stamp });
    for (let i = 0; i < TASKS; i++) {
      records.push({
        id: 't' + String(f * TASKS + i).padStart(23, '0'),
        parent_id: folder,
        position: key(i, 4),
        text: `Task ${f}.${i} ${text}`,
        finished: i % 3 === 0,
        finishedAt: null,
        createdAt: stamp,
        updatedAt: stamp,
      });
    }
  }
  writeFileSync(path, JSON.stringify(records));
  return records.length;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function openOnce(build, path) {
  const binary = join(build, 'Vellanes');
  const home = makeHome('bench-open');
  const { session, stop, driver } = await startDriven(home, { binary, extraEnv: LOCAL_ONLY });
  try {
    await waitForPage(session, 'main.app');
    await sleep(1000);
    const pids = () => descendants(driver.pid).filter((pid) => pid !== driver.pid);
    let peak = 0;
    const sampler = setInterval(() => {
      const total = pids().reduce((sum, pid) => sum + (memory(pid)?.rss ?? 0), 0);
      peak = Math.max(peak, total);
    }, 100);
    const started = performance.now();
    const second = startApp(home, [path], { binary, extraEnv: LOCAL_ONLY });
    await second.exited;
    await waitFor(
      () =>
        session.execute(`const root = document.querySelectorAll('.column-content[data-id="root"] .item-container').length;
          const first = document.querySelectorAll('.column-content[data-id="${'f' + '0'.repeat(23)}"] .item-container').length;
          return root === ${FOLDERS} && first === ${TASKS};`),
      { what: 'the columns', timeout: 600000, interval: 200 },
    );
    const seconds = (performance.now() - started) / 1000;
    clearInterval(sampler);
    return { seconds, peak };
  } finally {
    await stop();
    rmSync(home.base, { recursive: true, force: true });
  }
}

const builds = process.argv.slice(2);
const home = makeHome('bench-document');
const path = join(home.base, 'large.vel');
const items = generate(path);
const megabytes = statSync(path).size / 2 ** 20;
console.log(`document: ${items.toLocaleString('en-US')} items, ${megabytes.toFixed(0)} MiB (${FOLDERS} folders of ${TASKS} tasks)`);
const results = [];
for (const build of builds) {
  const runs = [];
  for (let r = 0; r < RUNS; r++) runs.push(await openOnce(build, path));
  const seconds = median(runs.map((run) => run.seconds));
  const peak = median(runs.map((run) => run.peak));
  results.push({ build, seconds, peak });
  console.log(
    `${build}: open ${seconds.toFixed(1)} s (runs ${runs.map((run) => run.seconds.toFixed(1)).join(', ')}), ` +
      `peak memory ${peak.toFixed(0)} MiB = ${(peak / megabytes).toFixed(1)}x the file`,
  );
}
if (results.length === 2) {
  const [now, base] = results;
  console.log(`against ${base.build}: time ${(now.seconds / base.seconds).toFixed(2)}x, peak memory ${(now.peak / base.peak).toFixed(2)}x`);
}
rmSync(home.base, { recursive: true, force: true });
