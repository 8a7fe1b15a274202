// Round trip of a trivial command from the page and back (10,000 calls),
// against a bare WebKit message-with-reply handler; then a 1 MB argument
// (a print job's bytes as a JSON array) through the bridge: time and the
// program's peak memory.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { buildDir, fixtureBinary, makeHome, startDriven, waitForPage } from '../tests/e2e/harness.mjs';

const count = Number(process.env.CALLS ?? 10000);
const home = makeHome('bench');
const { session, stop } = await startDriven(home, { binary: fixtureBinary });
try {
  await waitForPage(session);
  // The page's clock ticks in whole milliseconds, so calls are timed in
  // batches of 50: the median and p99 are of the per-call time of a batch.
  const loop = (command) => session.evaluate(`async (command, count) => {
    const batch = 50;
    const t = [];
    for (let done = 0; done < count; done += batch) {
      const s = performance.now();
      for (let i = 0; i < batch; i++) {
        try { await window.__VELLANES__.invoke(command, {}); } catch {}
      }
      t.push((performance.now() - s) / batch);
    }
    t.sort((a, b) => a - b);
    const q = (p) => Math.round(t[Math.min(t.length - 1, Math.floor(p * t.length))] * 1000);
    return { median: q(0.5), p99: q(0.99) };
  }`, command, count);
  const native = await loop('get_startup_file');
  const service = await loop('plugin:app|version');
  const bare = execFileSync(join(buildDir, 'bench', 'bench_bare_webview'), ['roundtrip', String(count)], {
    encoding: 'utf8',
  }).trim();
  const bareMedian = Number(/median_us=(\d+)/.exec(bare)[1]);
  console.log(`round trip over ${count} calls: get_startup_file median ${native.median} us, p99 ${native.p99} us`);
  console.log(`round trip over ${count} calls: plugin:app|version median ${service.median} us, p99 ${service.p99} us`);
  console.log(`bare message-with-reply handler: ${bare.replace('_us', ' us').replace('_us', ' us')}`);
  console.log(`ratio (native command / bare, medians): ${(native.median / bareMedian).toFixed(2)} (goal <= 1.5; the command writes its three log records)`);
  console.log(`ratio (service call / bare, medians): ${(service.median / bareMedian).toFixed(2)} (goal <= 1.5)`);

  const big = await session.evaluate(`async () => {
    const data = new Array(1024 * 1024).fill(0).map((_, i) => i & 255);
    const s = performance.now();
    let answer;
    try { await window.__VELLANES__.invoke('print', { printer: 'no-such-printer', data }); answer = 'ok'; }
    catch (e) { answer = String(e); }
    return { ms: Math.round(performance.now() - s), answer };
  }`);
  const pid = execFileSync('pgrep', ['-n', '-f', fixtureBinary], { encoding: 'utf8' }).trim();
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const peak = /VmHWM:\s+(\d+) kB/.exec(status)?.[1];
  console.log(`1 MB argument through the bridge: ${big.ms} ms (answer: ${big.answer.slice(0, 60)}); host peak memory ${Math.round(peak / 1024)} MB`);
} finally {
  await stop();
}
