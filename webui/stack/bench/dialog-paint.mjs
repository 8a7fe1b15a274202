// The stack dialog in the real program: from Ctrl+L to the first frame
// painted with a preview of 1,000 tasks (median of 10 openings).
//   cd tests/e2e && xvfb-run -a node ../../webui/stack/bench/dialog-paint.mjs
//   (VELLANES_BUILD_DIR picks another build of the program)
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { appBinary, makeHome, startDriven, waitFor, waitForPage } from '../../../tests/e2e/harness.mjs';

const id = (name) => (name + '0'.repeat(24)).slice(0, 24);
const key = (i) => 'a' + String(i).padStart(5, '0');
const records = [{ id: id('big'), parent_id: 'root', position: 'a0', text: 'Big', finished: false, finishedAt: null, createdAt: null, updatedAt: null }];
for (let i = 0; i < 1000; i += 1) {
  records.push({ id: id(`t${String(i).padStart(5, '0')}`), parent_id: id('big'), position: key(i), text: `Task number ${i} with some words`, finished: false, finishedAt: null, createdAt: null, updatedAt: null });
}

const home = makeHome('stack-bench');
const file = join(home.base, 'big.vel');
writeFileSync(file, JSON.stringify(records));
const { session, stop } = await startDriven(home, { binary: appBinary, args: [file] });
try {
  await waitForPage(session, '.column');
  await waitFor(() => session.execute(`return !!document.querySelector('.item-container[data-id="${id('t00000')}"]');`), { what: 'the tasks' });
  await session.click(await session.find(`.item-container[data-id="${id('t00000')}"] .item`));
  const times = [];
  for (let run = 0; run < 10; run += 1) {
    const ms = await session.evaluate(`() => new Promise((resolve) => {
      const start = performance.now();
      const check = () => {
        if (document.querySelectorAll('.stack-preview .stack-task').length === 1000) {
          requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - start)));
        } else requestAnimationFrame(check);
      };
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'l', code: 'KeyL', ctrlKey: true, bubbles: true }));
      check();
    })`);
    times.push(ms);
    await session.evaluate(`() => { window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return new Promise((r) => setTimeout(r, 300)); }`);
  }
  times.sort((a, b) => a - b);
  console.log(`stack dialog, Ctrl+L to a painted preview of 1,000 tasks: median ${times[5].toFixed(1)} ms, max ${times[9].toFixed(1)} ms`);
} finally {
  await stop();
}
