// The script part of a key's task in the real program's page, finer than the
// page's 1 ms clock allows for one press: keydown events dispatched in the
// page itself, many times over, each after the frames of the one before, and
// the mean time of each part. For each press: the keydown's listeners (the
// command and the store's reactions), the page update that follows in
// microtasks (render, commit, effects; taken as done after twenty), the
// layout reads made in both (a read after a write forces a layout), and the
// layout left for the frame (forced right after the task, so the frame would
// have done it). Run by task.sh under its own display.
//
// SIZES (default 100,10000), SHAPES (column,deep), PRESSES (default 60) and
// KEYS (names below) choose what is measured. AGAINST (test builds' folders,
// separated by commas) measures those builds too, each document on every
// build one after the other, the order turning from one document to the
// next. PAGE_SETUPS (scripts separated by "|") measures this build once more
// for each, the script run in the page before the presses. VARIANTS (scripts
// separated by "|") runs each script in turn before a press and its way back,
// press after press in the same page, so that the variants meet the same
// moments of the machine (a setting on and off, say). DETAIL=1 times the
// page's DOM calls in the task, by method (mean per press).
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { appBinary, makeHome, waitFor } from '../../tests/e2e/harness.mjs';
import { documentOfShape } from '../documents.mjs';
import { printTable } from '../figures.mjs';
import { openDriven, waitForFirstColumn } from '../frame-probe.mjs';

const VARIANTS = (process.env.VARIANTS ?? '').split('|').filter(Boolean);
const PRESSES = Number(process.env.PRESSES ?? 60);
const SIZES = (process.env.SIZES ?? '100,10000').split(',').filter(Boolean).map(Number);
const SHAPES = (process.env.SHAPES ?? 'column,deep').split(',').filter(Boolean);

// Each key, the key that puts it back (timed too) and the row the presses start on.
const ALL_KEYS = [
  { name: 'ArrowDown', press: { key: 'ArrowDown' }, back: { key: 'ArrowUp' } },
  { name: 'ArrowRight', press: { key: 'ArrowRight' }, back: { key: 'ArrowLeft' } },
  { name: 'Enter', press: { key: 'Enter' }, back: { key: 'Escape' } },
  { name: 'Tab', press: { key: 'Tab' }, back: { key: 'z', ctrlKey: true } },
  { name: 'Shift+Tab', press: { key: 'Tab', shiftKey: true }, back: { key: 'z', ctrlKey: true } },
  { name: 'Space', on: 'task', press: { key: ' ' }, back: { key: ' ' } },
  { name: 'Delete', press: { key: 'Delete' }, back: { key: 'z', ctrlKey: true } },
];
const wanted = (process.env.KEYS ?? '').split(',').filter(Boolean);
const KEYS = wanted.length ? ALL_KEYS.filter((k) => wanted.includes(k.name)) : ALL_KEYS;

// Runs in the page: the presses of one key and its way back, each after two
// frames and a pause; gives the sums of each part over the presses.
const PRESS_LOOP = `async (press, back, presses, detail, variants) => {
  const now = () => performance.now();
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // The page update runs in microtasks queued by the press; a posted task
  // could wait for a frame to be rendered first.
  const settled = async () => { for (let i = 0; i < 20; i++) await Promise.resolve(); return now(); };
  const reads = { count: 0, ms: 0 };
  let counting = false;
  let depth = 0;
  const timed = (fn) => function (...args) {
    if (!counting) return fn.apply(this, args);
    const t = now();
    try { return fn.apply(this, args); } finally { reads.count++; reads.ms += now() - t; }
  };
  // DETAIL: the page's calls of DOM methods, timed by name (outermost calls only).
  const calls = {};
  const called = (label, fn) => function (...args) {
    if (!counting || depth > 0) return fn.apply(this, args);
    depth++;
    const t = now();
    try { return fn.apply(this, args); } finally {
      depth--;
      const c = (calls[label] ??= { n: 0, ms: 0 });
      c.n++; c.ms += now() - t;
    }
  };
  const saved = [];
  const wrapMethod = (proto, name) => { const f = proto[name]; saved.push(() => { proto[name] = f; }); proto[name] = timed(f); };
  const wrapGetter = (proto, name) => {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    saved.push(() => Object.defineProperty(proto, name, d));
    Object.defineProperty(proto, name, { ...d, get: timed(d.get) });
  };
  wrapMethod(Element.prototype, 'getBoundingClientRect');
  wrapMethod(window, 'getComputedStyle');
  for (const name of ['offsetHeight', 'offsetWidth', 'offsetTop']) wrapGetter(HTMLElement.prototype, name);
  for (const name of ['clientHeight', 'clientWidth', 'scrollTop', 'scrollHeight']) wrapGetter(Element.prototype, name);
  if (detail) {
    const methods = [[Node.prototype, 'Node', ['insertBefore', 'appendChild', 'removeChild', 'replaceChild', 'cloneNode']], [Element.prototype, 'Element', ['setAttribute', 'removeAttribute', 'remove', 'querySelector', 'querySelectorAll', 'addEventListener', 'removeEventListener']], [EventTarget.prototype, 'EventTarget', ['addEventListener', 'removeEventListener']], [Document.prototype, 'Document', ['createElement', 'createElementNS', 'createTextNode', 'querySelector']], [HTMLElement.prototype, 'HTMLElement', ['focus', 'blur']], [ResizeObserver.prototype, 'ResizeObserver', ['observe', 'unobserve', 'disconnect']], [MutationObserver.prototype, 'MutationObserver', ['observe', 'disconnect']], [window, 'window', ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout', 'getSelection']]];
    for (const [proto, name, keys] of methods) for (const key of keys) {
      const f = proto[key];
      if (typeof f !== 'function') continue;
      saved.push(() => { proto[key] = f; });
      proto[key] = called(name + '.' + key, f);
    }
    for (const [proto, name, keys] of [[Node.prototype, 'Node', ['textContent', 'nodeValue']], [HTMLElement.prototype, 'HTMLElement', ['contentEditable', 'tabIndex', 'className']], [Element.prototype, 'Element', ['className', 'id']]]) for (const key of keys) {
      const d = Object.getOwnPropertyDescriptor(proto, key);
      if (!d || !d.set) continue;
      saved.push(() => Object.defineProperty(proto, key, d));
      Object.defineProperty(proto, key, { ...d, set: called(name + '.' + key + '=', d.set) });
    }
  }
  const sums = {};
  const one = async (init, name) => {
    await frame(); await frame(); await pause(30);
    const target = document.activeElement && document.activeElement !== document.documentElement ? document.activeElement : document.body;
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
    reads.count = 0; reads.ms = 0;
    counting = true;
    const t0 = now();
    target.dispatchEvent(event);
    const t1 = now();
    const t2 = await settled();
    counting = false;
    const t3 = now();
    void document.documentElement.offsetHeight;
    const t4 = now();
    const s = (sums[name] ??= { n: 0, listeners: 0, update: 0, reads: 0, readMs: 0, layoutAfter: 0, tasks: [] });
    s.n++;
    s.tasks.push(t2 - t0);
    s.listeners += t1 - t0;
    s.update += t2 - t1;
    s.reads += reads.count;
    s.readMs += reads.ms;
    s.layoutAfter += t4 - t3;
    document.dispatchEvent(new KeyboardEvent('keyup', { bubbles: true, ...init }));
  };
  try {
    const ways = variants && variants.length ? variants.map((body) => new Function(body)) : [null];
    for (let i = 0; i < presses; i++) {
      for (const [v, way] of ways.entries()) {
        if (way) { way(); await frame(); await frame(); await pause(50); }
        await one(press, 'press' + (way ? '@' + v : ''));
        await one(back, 'back' + (way ? '@' + v : ''));
      }
    }
  } finally {
    for (const restore of saved) restore();
  }
  return { sums, calls };
}`;

async function measure(shape, size, binary, setup) {
  const doc = documentOfShape(shape, size);
  const home = makeHome('bench-task');
  const path = join(home.base, `${shape}-${size}.vel`);
  const app = await openDriven(home, path, doc.items, binary);
  const { session } = app;
  try {
    await waitForFirstColumn(session, doc.items);
    await waitFor(() => session.execute('return !!window.__VELLANES_PRINTING__?.store;'), { what: 'the store' });
    if (setup) await session.execute(setup);
    const folder = doc.items.find((item) => item.parent_id === 'root');
    const parents = new Set(doc.items.map((item) => item.parent_id));
    const column = doc.items.filter((item) => item.parent_id === folder.id);
    const rowFor = { folder: column.find((item, i) => i > 0 && parents.has(item.id)), task: column.find((item, i) => i > 0 && !parents.has(item.id)) };
    const result = [];
    for (const keyCase of KEYS) {
      await session.execute('document.activeElement?.blur?.(); window.__VELLANES_PRINTING__.store.ui.selectedItem(arguments[0]);', [rowFor[keyCase.on ?? 'folder'].id]);
      await session.evaluate('() => new Promise((r) => setTimeout(r, 300))');
      // A few presses first, untimed: the first ones warm up.
      await session.evaluate(PRESS_LOOP, keyCase.press, keyCase.back, 3, false);
      const { sums, calls } = await session.evaluate(PRESS_LOOP, keyCase.press, keyCase.back, PRESSES, !!process.env.DETAIL, VARIANTS);
      result.push({ keyCase, sums, calls });
    }
    return result;
  } finally {
    await app.stop();
    rmSync(home.base, { recursive: true, force: true });
  }
}

/** The mean of the values without the slowest tenth (a collection or another process's turn). */
function trimmedMean(values) {
  const kept = [...values].sort((a, b) => a - b).slice(0, Math.max(1, Math.ceil(values.length * 0.9)));
  return kept.reduce((sum, v) => sum + v, 0) / kept.length;
}

const BUILDS = [{ name: 'this build', binary: appBinary }];
const against = (process.env.AGAINST ?? '').split(',').filter(Boolean);
BUILDS.unshift(...against.map((folder, i) => ({ name: against.length > 1 ? `against ${i + 1}` : 'against', binary: join(folder, 'Vellanes') })));
console.log(`${PRESSES} presses of each key and of its way back; mean ms per press: the task, the task's mean without its slowest tenth, listeners (command, store) + page update; layout reads in the task (count, ms); layout left for the frame`);
const setups = (process.env.PAGE_SETUPS ?? '').split('|').filter(Boolean);
if (setups.length) BUILDS.push(...setups.map((setup, i) => ({ name: `setup ${i + 1}`, binary: appBinary, setup })));
if (BUILDS.length > 1) console.log(`builds: ${BUILDS.map((b) => `${b.name} = ${b.binary}`).join('; ')}`);
const rows = [['document', 'key', ...BUILDS.map((b) => `task, ${b.name}`), ...BUILDS.map((b) => `trimmed, ${b.name}`), ...BUILDS.map((b) => `listeners+update (reads), ${b.name}`), ...BUILDS.map((b) => `layout after, ${b.name}`)]];
let turn = 0;
const details = [];
for (const size of SIZES) {
  for (const shape of SHAPES) {
    const order = turn++ % 2 === 0 ? BUILDS : [...BUILDS].reverse();
    const byBuild = new Map();
    for (const build of order) byBuild.set(build.name, await measure(shape, size, build.binary, build.setup));
    for (const build of BUILDS) for (const r of byBuild.get(build.name)) details.push({ name: build.name, document: `${size} ${shape}`, ...r });
    for (const [k, keyCase] of KEYS.entries()) {
      for (const part of ['press', 'back']) {
        const cells = BUILDS.map((b) => { const sums = byBuild.get(b.name)[k].sums; return sums[part] ?? sums[part + '@0']; });
        const mean = (s, field) => s[field] / s.n;
        rows.push([
          `${size.toLocaleString('en')} ${shape}`,
          part === 'press' ? keyCase.name : `  back (${keyCase.back.ctrlKey ? 'Ctrl+' : ''}${keyCase.back.key})`,
          ...cells.map((s) => (mean(s, 'listeners') + mean(s, 'update')).toFixed(2)),
          ...cells.map((s) => trimmedMean(s.tasks).toFixed(2)),
          ...cells.map((s) => `${mean(s, 'listeners').toFixed(2)}+${mean(s, 'update').toFixed(2)} (${mean(s, 'reads').toFixed(0)}, ${mean(s, 'readMs').toFixed(2)})`),
          ...cells.map((s) => mean(s, 'layoutAfter').toFixed(2)),
        ]);
      }
    }
  }
}
if (VARIANTS.length) {
  const table = [['document', 'key', 'build', ...VARIANTS.map((_, v) => `variant ${v + 1}: trimmed (mean; reads; layout after)`)]];
  for (const { name, document, keyCase, sums } of details) {
    for (const part of ['press', 'back']) {
      table.push([document, part === 'press' ? keyCase.name : '  back', name, ...VARIANTS.map((_, v) => { const c = sums[part + '@' + v]; return `${trimmedMean(c.tasks).toFixed(2)} (${((c.listeners + c.update) / c.n).toFixed(2)}; reads ${(c.readMs / c.n).toFixed(2)}; layout after ${(c.layoutAfter / c.n).toFixed(2)})`; })]);
    }
  }
  VARIANTS.forEach((body, v) => console.log(`variant ${v + 1}: ${body}`));
  printTable(table);
} else {
  printTable(rows);
}
if (process.env.DETAIL) {
  for (const { name, document, keyCase, calls } of details) {
    const top = Object.entries(calls).sort((a, b) => b[1].ms - a[1].ms).slice(0, 14);
    console.log(`${document}, ${keyCase.name} and back, ${name}: ${top.map(([k, c]) => `${k} ${(c.n / PRESSES / 2).toFixed(1)}× ${(c.ms / PRESSES / 2).toFixed(2)}`).join('; ')}`);
  }
}
