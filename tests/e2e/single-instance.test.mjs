// Two starts at the same moment on one document leave one program: the one
// that takes the identity runs, the other hands its document over and ends
// with status 0, whichever of the two gets there first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, readLog, sleep, startApp, waitFor } from './harness.mjs';
import { item } from './documents.mjs';

const PAIRS = 50;
const AT_ONCE = 5;

/** Starts two programs on one document in the same moment; what came of it, or null when all went right. */
async function startPair(n) {
  const home = makeHome(`pair${n}`);
  const file = join(home.base, 'list.vel');
  writeFileSync(file, JSON.stringify([item('alpha', 'root', 'a0', 'Alpha')]));
  const both = [startApp(home, [file]), startApp(home, [file])];
  try {
    const ended = await Promise.race([
      ...both.map((program, index) => program.exited.then((result) => ({ index, result }))),
      sleep(20000).then(() => null),
    ]);
    if (!ended) return `pair ${n}: both programs still run`;
    const { index, result } = ended;
    if (result.code !== 0) return `pair ${n}: the program that ended gave ${result.code ?? result.signal}`;
    const survivor = both[1 - index];
    try {
      await waitFor(() => readLog(home, 'Vellanes.log').includes('🔄 APP - Single-instance plugin activated'), {
        what: 'the hand-off', timeout: 20000,
      });
    } catch {
      return `pair ${n}: the running program never took the hand-off`;
    }
    if (survivor.child.exitCode !== null || survivor.child.signalCode !== null) return `pair ${n}: the other program ended too`;
    return null;
  } finally {
    await Promise.all(both.map((program) => program.stop()));
  }
}

test(`${PAIRS} pairs of simultaneous starts on one document leave one program each`, async () => {
  const problems = [];
  for (let first = 0; first < PAIRS; first += AT_ONCE) {
    const outcomes = await Promise.all(
      Array.from({ length: Math.min(AT_ONCE, PAIRS - first) }, (_, k) => startPair(first + k)),
    );
    problems.push(...outcomes.filter(Boolean));
  }
  assert.deepEqual(problems, []);
});
