// Bulk work in the real program; run by run.sh, which provides the display
// and window manager.
//
// 1. New from Template "Stress Test" (23,430 items): the main menu, the
//    template dialog and GTK's save dialog, answered with xdotool. In the
//    page the clock starts when the save dialog's answer reaches the page and
//    stops at the end of the first frame whose first column shows the 30
//    top-level items of the new document; the longest gap between two frames
//    in that time is how long the page stood still.
// 2. Duplicate (Ctrl+D) of a folder holding 10,000 items, and 3. paste
//    (Ctrl+V) of the same folder copied as checklist text (Ctrl+C), both
//    typed with xdotool: from the keydown's time to the end of the first
//    frame that shows the new row (frame-probe.mjs); Ctrl+Z between runs.
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, sleep, waitFor } from '../../tests/e2e/harness.mjs';
import { chooseInSaveDialog, mainMenu, saveDialog } from '../../tests/e2e/tmpltrash-helpers.mjs';
import { documentMaker } from '../documents.mjs';
import { median, ms, verdict } from '../figures.mjs';
import { PROBE, focusWindow, openDriven, programWindow, xkey } from '../frame-probe.mjs';

const RUNS = Number(process.env.RUNS ?? 3);
const BULK = 10_000;
const GOAL_MS = 500;

// A document whose first folder holds 9 folders of 1,110 tasks (10,000 items with itself: as many as a paste takes), then two small folders.
const { items, children } = documentMaker(17);
const [big, target, other] = children('root', 3);
big.text = 'Big';
target.text = 'Paste here';
other.text = 'Other';
for (const folder of children(big.id, 9)) children(folder.id, (BULK - 10) / 9);
const subtree = items.length - 2;
children(target.id, 3);

const home = makeHome('bench-bulk');
const app = await openDriven(home, join(home.base, 'bulk.vel'), items);
const { session } = app;
const count = () => session.execute('return window.__VELLANES_PRINTING__.store.pool.items.length;');
const select = (id) => session.execute('window.__VELLANES_PRINTING__.store.ui.selectedItem(arguments[0]);', [id]);

/** Arms the probe, types the keys, gives the time from the keydown to the frame of the effect. */
async function timed(name, key, effect, id) {
  await session.execute('window.__keys.records = []; window.__keys.armed = arguments[0];', [{ name, effect, id, timeout: 120000 }]);
  await xkey(key);
  const [record] = await waitFor(async () => {
    const records = await session.execute('return window.__keys.records;');
    return records.length ? records : null;
  }, { what: `the frame of ${name}`, timeout: 240000, interval: 10 });
  if (record.missed) throw new Error(`${name} showed no effect`);
  const stamped = record.stamp > 0 && record.stamp <= record.start && record.start - record.stamp < 1000;
  return { total: record.painted - (stamped ? record.stamp : record.start), stamped };
}

try {
  await waitFor(() => session.execute('return !!window.__VELLANES_PRINTING__?.store;'), { what: 'the store' });
  await session.evaluate(PROBE);
  // The time of each command run through the executor (for a synchronous command: its work and its commit).
  await session.execute(`const commands = window.__VELLANES_PRINTING__.store.commands;
    const run = commands.executeCommand;
    window.__commandMs = [];
    commands.executeCommand = function (...args) { const t = performance.now(); try { return run.apply(this, args); } finally { window.__commandMs.push(performance.now() - t); } };`);
  const window = await programWindow();
  await focusWindow(window);
  const before = await count();
  console.log(`document: ${before.toLocaleString('en')} items; the folder "Big" holds ${(subtree - 1).toLocaleString('en')} items below it (${subtree.toLocaleString('en')} with itself)`);

  // Each run from the selection `from`, timed to the frame of the new row, then undone.
  const bulk = async (name, key, from) => {
    const list = [];
    for (let run = 0; run < RUNS; run++) {
      await select(from);
      await sleep(500);
      await session.execute('window.__commandMs = [];');
      const result = await timed(name, key, 'rowAdded');
      result.command = Math.max(...(await session.execute('return window.__commandMs;')));
      list.push(result);
      const now = await count();
      if (now !== before + subtree) throw new Error(`${name} added ${now - before} items, not ${subtree}`);
      await sleep(300);
      await xkey('ctrl+z');
      await waitFor(async () => (await count()) === before, { what: `the undo of ${name}`, timeout: 120000 });
      await sleep(500);
    }
    return list;
  };
  // 2. Duplicate.
  const duplicates = await bulk('Ctrl+D', 'ctrl+d', big.id);
  // 3. Paste, of the folder copied first.
  let pastes = [];
  if (RUNS > 0) {
    await select(big.id);
    await sleep(300);
    await xkey('ctrl+c');
    await sleep(1500);
    pastes = await bulk('Ctrl+V', 'ctrl+v', target.id);
  }

  // 1. The template, last: it replaces the document.
  await session.evaluate(`() => {
    const handler = window.webkit.messageHandlers.vellanes;
    const post = handler.postMessage;
    const bench = (window.__template = { answered: null, done: null, longest: 0, steps: [] });
    // Where the time goes: each bridge call and each step of the model, from the dialog's answer on.
    const step = (name, start) => bench.answered !== null && bench.steps.push({ name, start: start - bench.answered, ms: performance.now() - start });
    const pool = window.__VELLANES_PRINTING__.store.pool;
    for (const method of ['prepareDocumentInSteps', 'loadDocument']) {
      const original = pool[method];
      pool[method] = function (...args) {
        const start = performance.now();
        const result = original.apply(this, args);
        if (result instanceof Promise) return result.finally(() => step(method, start));
        step(method, start);
        return result;
      };
    }
    const send = window.fetch;
    window.fetch = function (address, init) {
      const start = performance.now();
      const name = typeof init?.body === 'string' ? /"cmd"\s*:\s*"([^"]+)"/.exec(init.body.slice(0, 200))?.[1] : undefined;
      const answer = send.call(this, address, init);
      return name ? answer.finally(() => step('bridge ' + name, start)) : answer;
    };
    handler.postMessage = function (message) {
      const start = performance.now();
      const answer = post.call(this, message);
      if (!message.includes('"plugin:dialog|save"')) {
        const name = /"cmd"\s*:\s*"([^"]+)"/.exec(message.slice(0, 200))?.[1] ?? 'message';
        return answer.finally(() => step('bridge ' + name, start));
      }
      return answer.then((reply) => {
        bench.answered = performance.now();
        let last = bench.answered;
        const check = (time) => {
          bench.longest = Math.max(bench.longest, performance.now() - last);
          last = performance.now();
          const rows = document.querySelectorAll('.column[data-id="root"] .item-container');
          if (rows.length === 30 && rows[0].textContent.includes('Task level 1, item 1')) {
            const frame = performance.now();
            const channel = new MessageChannel();
            channel.port1.onmessage = () => (bench.done = { frame, painted: performance.now(), items: window.__VELLANES_PRINTING__.store.pool.items.length });
            channel.port2.postMessage(0);
            return;
          }
          requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
        return reply;
      });
    };
  }`);
  await mainMenu(session, 'New from Template');
  await waitFor(() => session.execute(`return !!document.querySelector('.template-row[data-template="stress-test"]');`), { what: 'the template dialog' });
  await sleep(300);
  await session.execute(`document.querySelector('.template-row[data-template="stress-test"]').setAttribute('data-e2e', 'stress');`);
  await session.click(await session.find('[data-e2e="stress"]'));
  const dialog = await saveDialog();
  await chooseInSaveDialog(dialog, join(home.base, 'stress.vel'));
  const template = await waitFor(() => session.execute('return window.__template.done && { ...window.__template.done, answered: window.__template.answered, longest: window.__template.longest, steps: window.__template.steps };'), {
    what: 'the new document painted',
    timeout: 300000,
    interval: 200,
  });
  const templateMs = template.painted - template.answered;

  console.log(`\n1. New from Template "Stress Test" (${template.items.toLocaleString('en')} items): the save dialog's answer to the first column painted ${ms(templateMs, 0)}; the page stood still for up to ${ms(template.longest, 0)} between two frames; goal <= ${GOAL_MS} ms: ${verdict(templateMs <= GOAL_MS)}`);
  for (const { name, start, ms: took } of template.steps) console.log(`   ${name}: at ${ms(start, 0)}, ${ms(took, 0)}`);
  const line = (name, list) => {
    const m = median(list.map((r) => r.total));
    const clock = list.every((r) => r.stamped) ? "the keydown's time stamp" : "the page's first keydown listener";
    console.log(`${name}: median ${ms(m, 0)} of ${list.length} (${list.map((r) => r.total.toFixed(0)).join(', ')} ms, from ${clock} to the frame that shows the new row); goal <= ${GOAL_MS} ms: ${verdict(m <= GOAL_MS)}`);
  };
  if (RUNS > 0) {
    line(`2. duplicate (Ctrl+D) of the ${subtree.toLocaleString('en')}-item folder`, duplicates);
    console.log(`   of which the command itself (its work and its commit, in the executor): median ${ms(median(duplicates.map((r) => r.command)), 0)}; the rest is the view's`);
    line(`3. paste (Ctrl+V) of the same ${subtree.toLocaleString('en')} items copied as checklist text`, pastes);
  }
} finally {
  await app.stop();
  rmSync(home.base, { recursive: true, force: true });
}
