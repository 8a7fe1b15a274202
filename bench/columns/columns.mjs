// The column view in the real program, driven through WebKitWebDriver; run
// by run.sh, which provides the display and window manager.
//
// 1. Document text to painted columns. A generated document of 100,000 items
//    (its first top-level folder holds COLUMN items, the column that opening
//    shows) is handed to the running program the way a second start does;
//    between timed opens a small document is opened, so that every timed open
//    builds its rows afresh. In the page the clock starts when the answer of
//    the file read (the document text) reaches the page, or when its last
//    bytes do if the page reads it as it arrives (from its first bytes too),
//    and stops after the
//    first frame whose rendering shows both columns, their views filled with
//    their first rows (the rows are windowed; checked in
//    requestAnimationFrame, stopped by a task posted from there, which runs
//    once that frame is rendered). Against: JSON.parse of the same text in
//    the same page.
// 2. Key press to next frame: ArrowDown (in the long column), Enter
//    (selection to edit; Escape between, not timed) and typing a character,
//    each pressed through WebDriver key actions. From the keydown (first
//    listener of the page) to the end of the next rendered frame.
// 3. Scrolling the long column, a row of it selected: its scroll area is
//    moved 40 px each frame for 5 seconds; frames per second and frame
//    intervals, against the same scroll with no scroll listener of the page
//    running, and with the connectors not painted.
// Then the peak memory (VmHWM) of the program's processes.
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { appBinary, makeHome, root, sleep, startApp, startDriven, waitFor, waitForPage } from '../../tests/e2e/harness.mjs';
import { cpuTime, descendants, memory } from '../processes.mjs';

const RUNS = Number(process.env.RUNS ?? 5);
const PRESSES = Number(process.env.PRESSES ?? 200);
// Presses of one key stop early once they have taken this long; the count measured is printed.
const KEY_BUDGET_MS = Number(process.env.KEY_BUDGET_S ?? 120) * 1000;
const ITEMS = 100_000;
const COLUMN = Number(process.env.COLUMN ?? 10_000);
// The parts to run, of "open,keys,scroll" (the opens always run once: they show the document).
const PARTS = new Set((process.env.PARTS ?? 'open,keys,scroll').split(','));
const TOP = 250;
const LOCAL_ONLY = { VELLANES_TEST_UPDATE_HOST: 'https://127.0.0.1:9' };

const { generateNKeysBetween } = await import(pathToFileURL(join(root, 'webui/node_modules/fractional-indexing/src/index.js')).href);

// ------------------------------------------------------------ the document

function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 0x100000000;
  };
}

const WORDS =
  'buy call check draft email fix plan review send write milk report invoice garden meeting slides budget ticket printer label paint order book trip dentist taxes kitchen shelf notes client release test deploy'.split(' ');

function generate() {
  const rand = random(7);
  const base = Date.UTC(2024, 0, 1);
  const items = [];
  let n = 0;
  const time = () => new Date(base + Math.floor(rand() * 3.15e10)).toISOString();
  const sentence = () => Array.from({ length: 2 + Math.floor(rand() * 10) }, () => WORDS[Math.floor(rand() * WORDS.length)]).join(' ');
  const children = (parent, count, text = sentence) => {
    const keys = generateNKeysBetween(null, null, count);
    return keys.map((position) => {
      const finished = rand() < 0.3;
      const record = {
        id: 'i' + (n++).toString(36).padStart(23, '0'),
        parent_id: parent,
        position,
        text: text(),
        finished,
        finishedAt: finished ? time() : null,
        createdAt: time(),
        updatedAt: time(),
      };
      items.push(record);
      return record;
    });
  };
  const top = children('root', TOP);
  top[0].text = 'Inbox';
  const column = children(top[0].id, COLUMN);
  for (let i = 0; i < column.length; i += 50) children(column[i].id, 3);
  // The rest breadth first under the other top-level folders, four levels deep.
  const queue = top.slice(1).map((record) => ({ id: record.id, depth: 1 }));
  while (items.length < ITEMS && queue.length) {
    const parent = queue.shift();
    const count = Math.min(2 + Math.floor(rand() * 9), ITEMS - items.length);
    for (const record of children(parent.id, count)) if (parent.depth < 5) queue.push({ id: record.id, depth: parent.depth + 1 });
  }
  return { items, first: top[0].id, firstChild: column[0].id };
}

// ------------------------------------------------------------ figures

function quantile(list, q) {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}
const ms = (v) => `${v.toFixed(1)} ms`;
const summary = (list) =>
  `median ${ms(quantile(list, 0.5))}, p95 ${ms(quantile(list, 0.95))}, min ${ms(Math.min(...list))}, max ${ms(Math.max(...list))}`;

// ------------------------------------------------------------ page side

/** Marks when the answer of the file read for `window.__bench.target` reaches the page. */
const INSTALL = `() => {
  const handler = window.webkit.messageHandlers.vellanes;
  const post = handler.postMessage;
  const bench = (window.__bench = { target: null, requested: null, text: null, last: null, done: null });
  handler.postMessage = function (message) {
    const answer = post.call(this, message);
    if (bench.target !== null && message.includes('"read_document"') && message.includes(JSON.stringify(bench.target))) {
      bench.requested = performance.now();
      return answer.then((reply) => {
        bench.text = performance.now();
        return reply;
      });
    }
    return answer;
  };
  if (handler.postMessage === post) throw new Error('the message handler cannot be observed');
  // A call with a long answer (the file read) goes as a request to the program's own address.
  const send = window.fetch;
  window.fetch = function (address, init) {
    const answer = send.call(this, address, init);
    const body = init && typeof init.body === 'string' ? init.body : '';
    if (bench.target === null || !body.includes('"read_document"') || !body.includes(JSON.stringify(bench.target))) return answer;
    bench.requested = performance.now();
    return answer.then((response) => {
      const read = response.text.bind(response);
      response.text = () =>
        read().then((text) => {
          bench.text = performance.now();
          return text;
        });
      // Read as it arrives, the text is parsed while it comes: the clock
      // starts at its first bytes, which counts its passage as well.
      const body = response.body;
      const reader = body.getReader.bind(body);
      body.getReader = () => {
        const got = reader();
        const next = got.read.bind(got);
        got.read = () =>
          next().then((chunk) => {
            if (bench.text === null) bench.text = performance.now();
            if (chunk.done) bench.last = performance.now();
            return chunk;
          });
        return got;
      };
      return response;
    });
  };
  // Key presses: from the keydown to the end of the next rendered frame.
  const keys = (window.__keys = { key: null, records: [] });
  window.addEventListener('keydown', (event) => {
    if (event.key !== keys.key) return;
    const start = performance.now();
    const stamp = event.timeStamp;
    requestAnimationFrame(() => {
      const frame = performance.now();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => keys.records.push({ stamp, start, frame, painted: performance.now() });
      channel.port2.postMessage(0);
    });
  }, true);
}`;

/**
 * Waits for the first frame that shows the document's two columns: each with
 * its first row drawn and its view filled with rows (the rows are windowed:
 * the rows out of view are not drawn), or with all its rows when they fit.
 */
const ARM = `(target, name, first, firstChild, rows, topRows) => {
  const bench = window.__bench;
  bench.target = target;
  bench.requested = bench.text = bench.last = bench.done = null;
  const shown = (column, firstRow, total) => {
    if (!column || !column.querySelector('.item-container[data-id="' + firstRow + '"]')) return false;
    const drawn = column.querySelectorAll('.item-container');
    if (drawn.length === total) return true;
    const view = column.querySelector('.scroll-container__viewport');
    if (!view || view.clientHeight === 0) return false;
    return drawn[drawn.length - 1].getBoundingClientRect().bottom >= view.getBoundingClientRect().bottom;
  };
  const complete = () => {
    const title = document.querySelector('.column[data-id="root"] .column-header__title')?.textContent;
    if (title !== name) return false;
    return shown(document.querySelector('.column[data-id="root"]'), first, topRows) &&
      shown(document.querySelector('.column[data-id="' + first + '"]'), firstChild, rows);
  };
  const check = () => {
    if (bench.text !== null && complete()) {
      const frame = performance.now();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        bench.done = { requested: bench.requested, text: bench.text, last: bench.last, frame, painted: performance.now() };
        bench.target = null;
      };
      channel.port2.postMessage(0);
      return;
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
}`;

const KEYS = { Enter: '\uE007', Escape: '\uE00C', ArrowDown: '\uE015', ArrowRight: '\uE014' };

async function press(session, key) {
  const value = KEYS[key] ?? key;
  await session.cmd('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }],
  });
}

/** Presses `key` `count` times, each after the frame of the one before; `between` runs after each press. */
async function timePresses(session, key, count, between) {
  await session.execute('window.__keys.key = arguments[0]; window.__keys.records = [];', [key]);
  const end = Date.now() + KEY_BUDGET_MS;
  for (let i = 0; i < count && Date.now() < end; i++) {
    await press(session, key);
    await session.evaluate(
      `(n) => new Promise((done) => { const wait = () => (window.__keys.records.length >= n ? done() : setTimeout(wait, 2)); wait(); })`,
      i + 1,
    );
    if (between) await between();
    await sleep(25);
  }
  const records = await session.execute('window.__keys.key = null; return window.__keys.records;');
  // The event's time stamp is on the page's clock in this engine; checked, in case it is not.
  const fromStamp = records.every((r) => r.stamp > 0 && r.stamp <= r.start && r.start - r.stamp < 600000);
  return {
    total: records.map((r) => r.painted - (fromStamp ? r.stamp : r.start)),
    dispatch: records.map((r) => r.start - r.stamp),
    toFrame: records.map((r) => r.frame - r.start),
    render: records.map((r) => r.painted - r.frame),
    fromStamp,
  };
}

// ------------------------------------------------------------ the run

const home = makeHome('bench-columns');
const { items, first, firstChild } = generate();
const big = join(home.base, 'hundred-thousand.vel');
const small = join(home.base, 'small.vel');
const text = JSON.stringify(items);
writeFileSync(big, text);
writeFileSync(small, JSON.stringify(items.slice(0, 3).map((item) => ({ ...item, parent_id: 'root' }))));
console.log(`document: ${items.length} items, ${(text.length / 1048576).toFixed(1)} MiB; the column shown on opening: ${COLUMN} items; top level: ${TOP}`);

const app = await startDriven(home, { binary: appBinary, args: [small], extraEnv: LOCAL_ONLY });
const { session } = app;
const handOver = async (path) => {
  const second = startApp(home, [path], { binary: appBinary, extraEnv: LOCAL_ONLY });
  const { code } = await second.exited;
  if (code !== 0) throw new Error(`the second start ended with ${code}: ${second.out.stderr}`);
};
const title = () => session.execute(`return document.querySelector('.column[data-id="root"] .column-header__title')?.textContent ?? null;`);
try {
  await waitForPage(session, '.column');
  await waitFor(async () => (await title()) === 'small', { what: 'the small document' });
  await session.setTimeouts(600000);
  await session.evaluate(INSTALL);
  const size = await session.execute('return [window.innerWidth, window.innerHeight];');
  console.log(`window: ${size[0]}x${size[1]} CSS px`);

  // 1. Opens.
  const opens = [];
  const timedOpens = PARTS.has('open') ? RUNS : 0;
  for (let run = 0; run <= timedOpens; run++) {
    if (run > 0) {
      await handOver(small);
      await waitFor(async () => (await title()) === 'small', { what: 'the small document', timeout: 60000 });
      await sleep(500);
    }
    await session.evaluate(ARM, big, 'hundred-thousand', first, firstChild, COLUMN, TOP);
    await handOver(big);
    const done = await waitFor(() => session.execute('return window.__bench.done;'), { what: 'the painted columns', timeout: 120000, interval: 200 });
    opens.push(done);
    await sleep(1000);
  }
  if (PARTS.has('open')) {
    const parse = await session.evaluate(
      `async (path, runs) => {
        const text = await window.__VELLANES__.invoke('plugin:fs|read_text_file', { path });
        const times = [];
        for (let i = 0; i < runs; i++) {
          const t = performance.now();
          JSON.parse(text);
          times.push(performance.now() - t);
        }
        return times;
      }`,
      big,
      RUNS + 2,
    );
    const warm = opens.slice(1);
    const paint = warm.map((o) => o.painted - o.text);
    const parseMedian = quantile(parse, 0.5);
    console.log(`\n1. document text to painted columns (${warm.length} opens after a first one; ${ms(opens[0].painted - opens[0].text)} for the first)`);
    console.log(`   text to painted columns: ${summary(paint)}`);
    console.log(`   of which to the frame that shows them: ${summary(warm.map((o) => o.frame - o.text))}; rendering that frame: ${summary(warm.map((o) => o.painted - o.frame))}`);
    console.log(`   (before the text: reading the file through the bridge ${summary(warm.map((o) => o.text - o.requested))})`);
    if (warm.every((o) => o.last !== null)) {
      console.log(`   read as it arrives: from its last bytes to painted columns ${summary(warm.map((o) => o.painted - o.last))}; from the request ${summary(warm.map((o) => o.painted - o.requested))}`);
    } else console.log(`   from the request to painted columns: ${summary(warm.map((o) => o.painted - o.requested))}`);
    console.log(`   JSON.parse of the same text in the same page: ${summary(parse)}`);
    // Read as it arrives, the text is all in the page at its last bytes; most
    // of it was parsed by then, so the ratio from its first bytes is given too.
    const streamed = warm.every((o) => o.last !== null);
    const inPage = streamed ? warm.map((o) => o.painted - o.last) : paint;
    const ratio = quantile(inPage, 0.5) / parseMedian;
    console.log(`   ratio of the medians${streamed ? ', from the last bytes' : ''}: ${ratio.toFixed(2)} (goal <= 5): ${ratio <= 5 ? "met" : "NOT met"}`);
    if (streamed) console.log(`   from the first bytes: ${(quantile(paint, 0.5) / parseMedian).toFixed(2)}`);
  }

  // 2. Key presses, in the long column.
  if (PARTS.has('keys')) {
    await press(session, 'ArrowRight');
    await waitFor(
      () => session.execute(`return document.querySelector('.item-container[data-id="${firstChild}"]')?.getAttribute('data-state') === 'selected';`),
      { what: 'the first item of the column selected' },
    );
    await sleep(500);
    const editing = (wanted) => () => session.execute(`return !!document.querySelector('.item-container[data-state="editing"]') === arguments[0];`, [wanted]);
    const state = (wanted) => () => waitFor(editing(wanted), { what: wanted ? 'the editor' : 'the end of the edit', timeout: 180000 });
    const results = [];
    results.push(['ArrowDown (select the next item)', await timePresses(session, 'ArrowDown', PRESSES)]);
    await sleep(500);
    results.push([
      'Enter (selection to edit)',
      await timePresses(session, 'Enter', PRESSES, async () => {
        await state(true)();
        await press(session, 'Escape');
        await state(false)();
      }),
    ]);
    await sleep(500);
    await press(session, 'Enter');
    await state(true)();
    await sleep(300);
    results.push(['typing a character (in the editor)', await timePresses(session, 'x', PRESSES)]);
    await press(session, 'Escape');
    console.log(`\n2. key press to the end of the next frame, ${PRESSES} presses each or as many as fit in ${KEY_BUDGET_MS / 1000} s (WebDriver key actions)`);
    for (const [name, r] of results) {
      const p95 = quantile(r.total, 0.95);
      console.log(`   ${name}, ${r.total.length} presses: ${summary(r.total)}: ${p95 <= 16 ? 'met' : 'NOT met'} (goal p95 <= 16 ms)`);
      console.log(
        `      from ${r.fromStamp ? "the event's time stamp" : 'the first keydown listener'}; parts (medians): ` +
          (r.fromStamp ? `event to listener ${ms(quantile(r.dispatch, 0.5))} (p95 ${ms(quantile(r.dispatch, 0.95))}), ` : '') +
          `listener to frame start ${ms(quantile(r.toFrame, 0.5))} (p95 ${ms(quantile(r.toFrame, 0.95))}), ` +
          `rendering the frame ${ms(quantile(r.render, 0.5))} (p95 ${ms(quantile(r.render, 0.95))})`,
      );
    }
    await state(false)();
    await sleep(1500);
  }

  if (PARTS.has('scroll')) {
    // 3. Scrolling with a row of the column selected, as after the keys (a
    // curve joins it to its folder in the first column and follows it out of
    // view), as the program does it, then with no scroll listener of the page
    // running (stopped at the document, ahead of every other): the engine's
    // own cost of the same scroll of the same page, the reference that shows
    // what the page's work on a scroll adds (there the column draws no rows
    // anew, so the view passes over its spacer). Then, to show where the
    // program's frame goes, the program with the connectors not painted
    // (their drawing hidden by a style; their script runs). Alternated, twice.
    // The program's runs also give the time its scroll listeners take per
    // frame (from a listener of the document's capture phase to one added
    // after the program's on the view).
    if (!PARTS.has('keys')) {
      await press(session, 'ArrowRight');
      await waitFor(
        () => session.execute(`return document.querySelector('.item-container[data-id="${firstChild}"]')?.getAttribute('data-state') === 'selected';`),
        { what: 'the first item of the column selected' },
      );
      await sleep(500);
    }
    const scrollFor = (seconds, mode) =>
      session.evaluate(
        `(first, seconds, mode) => new Promise((done) => {
          const viewport = document.querySelector('.column[data-id="' + first + '"] .scroll-container__viewport');
          viewport.scrollTop = 0;
          const stop = (event) => event.stopImmediatePropagation();
          if (mode === 'quiet') document.addEventListener('scroll', stop, true);
          const hide = document.createElement('style');
          hide.textContent = 'svg.hierarchy-connectors { display: none !important; }';
          if (mode === 'unpainted') document.head.appendChild(hide);
          let started = 0;
          let script = 0;
          const begin = () => (started = performance.now());
          const finish = () => (script += performance.now() - started);
          document.addEventListener('scroll', begin, true);
          viewport.addEventListener('scroll', finish, { passive: true });
          const range = viewport.scrollHeight - viewport.clientHeight;
          const stamps = [];
          let step = 40;
          const end = performance.now() + seconds * 1000;
          const frame = (time) => {
            stamps.push(time);
            if (time >= end) {
              document.removeEventListener('scroll', stop, true);
              document.removeEventListener('scroll', begin, true);
              viewport.removeEventListener('scroll', finish);
              hide.remove();
              return done({ stamps, range, script, rows: viewport.querySelectorAll('.item-container').length });
            }
            if (viewport.scrollTop + step > range || viewport.scrollTop + step < 0) step = -step;
            viewport.scrollTop += step;
            requestAnimationFrame(frame);
          };
          requestAnimationFrame(frame);
        })`,
        first,
        seconds,
        mode,
      );
    const rate = (scroll) => {
      const intervals = scroll.stamps.slice(1).map((t, i) => t - scroll.stamps[i]);
      const seconds = (scroll.stamps.at(-1) - scroll.stamps[0]) / 1000;
      return { intervals, seconds, fps: intervals.length / seconds, script: scroll.script / intervals.length, cpu: scroll.cpu / intervals.length };
    };
    const modes = [
      ['program', 'the program'],
      ['quiet', 'the same page, no scroll listener running (reference)'],
      ['unpainted', 'the program with the connectors not painted'],
    ];
    // The processor time the program's processes (the window's, the web
    // page's) use per frame: a figure the other sessions' load on the
    // machine moves less than the frame rate.
    const programPids = descendants(app.driver.pid).filter((pid) => pid !== app.driver.pid);
    const programCpu = () => programPids.reduce((sum, pid) => sum + (cpuTime(pid) ?? 0), 0);
    const runs = [];
    for (let round = 0; round < 2; round++) {
      for (const [mode] of modes) {
        const before = programCpu();
        const scrolled = await scrollFor(5, mode);
        runs.push({ mode, cpu: programCpu() - before, ...scrolled });
        await sleep(500);
      }
    }
    const scroll = runs[0];
    console.log(`\n3. scrolling the column (${scroll.rows} rows drawn, ${scroll.range} px of scroll range), 40 px a frame for 5 s, twice, alternated with the reference`);
    const fpsOf = {};
    for (const [mode, name] of modes) {
      const mine = runs.filter((r) => r.mode === mode).map(rate);
      const intervals = mine.flatMap((r) => r.intervals);
      const fps = intervals.length / mine.reduce((sum, r) => sum + r.seconds, 0);
      fpsOf[mode] = fps;
      const against = mode === 'quiet' ? '' : `, ${(fps / fpsOf.quiet || 0).toFixed(2)} of the reference`;
      console.log(`   ${name}: ${fps.toFixed(1)} frames per second, ${(fps / 60).toFixed(2)} of 60${mode === 'program' ? '' : against} (${mine.map((r) => r.fps.toFixed(1)).join(', ')})`);
      console.log(`      frame interval ${summary(intervals)}; ${intervals.filter((t) => t > 25).length} of ${intervals.length} frames over 25 ms`);
      console.log(`      processor time of the program's processes: ${(mine.reduce((sum, r) => sum + r.cpu, 0) / mine.length).toFixed(1)} ms a frame`);
      if (mode !== 'quiet') console.log(`      the page's scroll listeners: ${(mine.reduce((sum, r) => sum + r.script, 0) / mine.length).toFixed(2)} ms a frame`);
    }
    console.log(`   the program against the reference: ${(fpsOf.program / fpsOf.quiet).toFixed(2)}; goal 60: ${fpsOf.program >= 59 ? 'met' : 'NOT met'}`);
  }

  // Peak memory.
  console.log('\npeak memory (VmHWM, whole run) of the program\'s processes:');
  for (const pid of descendants(app.driver.pid).filter((pid) => pid !== app.driver.pid)) {
    const m = memory(pid);
    if (m) console.log(`   ${m.name} (${pid}): ${m.peak.toFixed(0)} MiB, now ${m.rss.toFixed(0)} MiB`);
  }
} finally {
  await app.stop();
  rmSync(home.base, { recursive: true, force: true });
}
