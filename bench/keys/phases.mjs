// Where a key's time goes in the real program's page, per phase: the key's
// own task (the command, the store's reactions and the page update that
// follows it synchronously), the wait for the next frame, the frame's
// callbacks, and the rest of the frame (style, layout, paint) until a task
// posted from the last frame callback runs. Beside the times: the layout
// reads the page made in each phase (boxes, offsets, scroll positions) with
// the time they took (a read after a write forces a layout), and the DOM
// mutations each key made. Run by phases.sh under its own display.
//
// SIZES (default 100,1000), SHAPES (deep,column) and PRESSES (default 20)
// choose the documents and presses; KEYS (names of the list below) the keys;
// PAGE_SETUP a script run in the page before the presses (to try a change);
// AGAINST_PAGE_SETUP the one run in the AGAINST build's page instead (with
// AGAINST naming this same build, measures a page change against none);
// LAYOUT_FIRST=1 times the frame's style and layout apart from the rest;
// SCREEN (WxH, default 1280x800) the size of the display the window fills;
// DETAIL=1 lists the DOM mutations of one press of each key;
// AGAINST (a test build's folder) measures that build too, each document on
// both builds one right after the other, and ends with the key's task (median
// ms) of both side by side and its growth from the smallest size to the
// largest;
// PROFILE=1 times the methods of the page's store (inclusive: a method's time
// holds that of the methods it calls) and lists the heaviest of each key.
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { appBinary, makeHome, sleep, waitFor } from '../../tests/e2e/harness.mjs';
import { documentOfShape } from '../documents.mjs';
import { median, p95, printTable } from '../figures.mjs';
import { focusWindow, openDriven, programWindow, waitForFirstColumn, xkey } from '../frame-probe.mjs';

const PRESSES = Number(process.env.PRESSES ?? 20);
const SIZES = (process.env.SIZES ?? '100,1000').split(',').filter(Boolean).map(Number);
const SHAPES = (process.env.SHAPES ?? 'deep,column').split(',').filter(Boolean);

// Each key with what puts it back (`back`, untimed, after each press), what
// prepares each press (`before`, untimed) and what runs once around all of a
// key's presses (`setup`, `teardown`); `on` is the row of the presses in the
// column (a folder, or a task).
const ALL_KEYS = [
  { name: 'floor', key: 'F9' },
  { name: 'ArrowDown', key: 'Down', back: ['Up'] },
  { name: 'ArrowRight', key: 'Right', back: ['Left'] },
  { name: 'Enter', key: 'Return', back: ['Escape'] },
  { name: 'Shift+Enter', key: 'shift+Return', back: ['Escape'] },
  { name: 'Tab', key: 'Tab', back: ['ctrl+z'] },
  { name: 'Shift+Tab', key: 'shift+Tab', back: ['ctrl+z'] },
  { name: 'Space', on: 'task', key: 'space', back: ['space'] },
  { name: 'Delete', key: 'Delete', back: ['ctrl+z'] },
  { name: 'Ctrl+Z', on: 'task', key: 'ctrl+z', before: ['space'] },
  // Redo is Ctrl+Y here; Ctrl+Shift+Z is the Mac's key (Cmd+Shift+Z) and does nothing.
  { name: 'Ctrl+Y', on: 'task', key: 'ctrl+y', before: ['space', 'ctrl+z'] },
  { name: 'Ctrl+Shift+Z', on: 'task', key: 'ctrl+shift+z', before: ['space', 'ctrl+z'] },
  { name: 'typing', on: 'task', key: 'x', back: ['BackSpace'], setup: ['Return'], teardown: ['Escape'] },
];
const wanted = (process.env.KEYS ?? '').split(',').filter(Boolean);
const KEYS = wanted.length ? ALL_KEYS.filter((k) => k.name === 'floor' || wanted.includes(k.name)) : ALL_KEYS;

const PHASES_PROBE = `() => {
  if (window.__phases) return;
  const state = (window.__phases = { armed: false, phase: 'idle', current: null, records: [], floor: 0 });
  const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta']);
  const reads = (phase) => state.current && (state.current.reads[phase] ??= { count: 0, ms: 0, top: {} });
  const timed = (label, fn) => function (...args) {
    const r = reads(state.phase);
    if (!r) return fn.apply(this, args);
    const t = performance.now();
    try { return fn.apply(this, args); } finally {
      const d = performance.now() - t;
      r.count++; r.ms += d;
      r.top[label] = (r.top[label] ?? 0) + d;
    }
  };
  const wrapMethod = (proto, name) => { const f = proto[name]; if (f) proto[name] = timed(name, f); };
  const wrapGetter = (proto, name) => {
    const d = Object.getOwnPropertyDescriptor(proto, name);
    if (!d || !d.get) return;
    Object.defineProperty(proto, name, { ...d, get: timed(name, d.get), set: d.set && timed(name + '=', d.set) });
  };
  wrapMethod(Element.prototype, 'getBoundingClientRect');
  wrapMethod(Element.prototype, 'getClientRects');
  wrapMethod(Element.prototype, 'scrollIntoView');
  wrapMethod(window, 'getComputedStyle');
  for (const name of ['offsetHeight', 'offsetWidth', 'offsetTop', 'offsetLeft']) wrapGetter(HTMLElement.prototype, name);
  for (const name of ['clientHeight', 'clientWidth', 'scrollTop', 'scrollHeight', 'scrollLeft']) wrapGetter(Element.prototype, name);
  const describe = (node) => {
    if (!node || node.nodeType !== 1) return node ? '#' + node.nodeName.replace('#', '') : '';
    const id = node.getAttribute('data-id');
    const cls = typeof node.className === 'string' ? node.className.trim().split(/\\s+/).filter(Boolean).slice(0, 2).join('.') : '';
    return node.localName + (cls ? '.' + cls : '') + (id ? '[' + id.slice(0, 6) + ']' : '');
  };
  const observer = new MutationObserver((records) => {
    const record = state.current;
    if (!record) return;
    for (const r of records) {
      record.mutations[r.type] = (record.mutations[r.type] ?? 0) + 1;
      if (!state.detail) continue;
      const target = describe(r.target) + ' < ' + describe(r.target.parentElement);
      if (r.type === 'attributes') record.detail.push('attr ' + r.attributeName + ' on ' + target + ': ' + JSON.stringify(r.oldValue) + ' -> ' + JSON.stringify(r.target.getAttribute(r.attributeName)));
      else if (r.type === 'childList') record.detail.push('children of ' + target + ': +[' + [...r.addedNodes].map(describe) + '] -[' + [...r.removedNodes].map(describe) + ']');
      else record.detail.push('text in ' + describe(r.target.parentElement));
    }
  });
  observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true, attributeOldValue: true, characterData: true });
  // Messages the page posts itself (a scheduler's tasks) between the key and
  // the end of its frame, counted and timed between a message posted just
  // before and one just after: a task they run after the frame's callbacks
  // would be in the frame's time.
  const postMessage = MessagePort.prototype.postMessage;
  const post = (fn) => { const c = new MessageChannel(); c.port1.onmessage = fn; postMessage.call(c.port2, 0); };
  MessagePort.prototype.postMessage = function (...args) {
    const record = state.current;
    if (!record) return postMessage.apply(this, args);
    record.posts = (record.posts ?? 0) + 1;
    let before = 0;
    post(() => { if (record.raf && !record.painted) before = performance.now(); });
    try { return postMessage.apply(this, args); } finally {
      post(() => {
        if (before && !record.painted) record.postsAfterFrame = (record.postsAfterFrame ?? 0) + performance.now() - before;
      });
    }
  };
  // The page's timer callbacks that run after the frame's callbacks and before
  // the frame is taken as done: their time is script, not rendering.
  const timeout = window.setTimeout.bind(window);
  window.setTimeout = (callback, delay, ...args) => timeout((...a) => {
    const record = state.current;
    const t = performance.now();
    try { typeof callback === 'function' ? callback(...a) : undefined; } finally {
      if (record && record.raf && !record.painted) record.timers = (record.timers ?? 0) + performance.now() - t;
    }
  }, delay, ...args);
  // Resize observers made from now on (a column's rows, the connectors): their
  // callbacks run inside the frame, after its layout.
  const Resize = window.ResizeObserver;
  window.ResizeObserver = class extends Resize {
    constructor(callback) {
      super((...args) => {
        const record = state.current;
        const t = performance.now();
        try { callback(...args); } finally {
          if (record && record.raf && !record.painted) record.observers = (record.observers ?? 0) + performance.now() - t;
        }
      });
    }
  };
  // The page's own frame callbacks, timed.
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((time) => {
    const record = state.current;
    const t = performance.now();
    try { callback(time); } finally { if (record && record.raf) record.callbacks += performance.now() - t; }
  });
  window.addEventListener('keydown', (event) => {
    if (!state.armed || MODIFIERS.has(event.key)) return;
    state.armed = false;
    const record = (state.current = { key: event.key, start: performance.now(), reads: {}, mutations: {}, detail: [], callbacks: 0 });
    state.phase = 'task';
    if (state.floorKey) document.body.setAttribute('data-floor', String(++state.floor));
    post(() => {
      if (!record.task) record.task = performance.now();
      if (state.phase === 'task') state.phase = 'between';
    });
    raf(() => {
      record.raf = performance.now();
      if (!record.task) record.task = record.raf;
      state.phase = 'frame callbacks';
      // The frame's style and layout, brought forward (the frame would do them after its callbacks).
      if (state.layoutFirst) {
        void document.documentElement.offsetHeight;
        record.layout = performance.now() - record.raf;
      }
      post(() => {
        record.painted = performance.now();
        state.phase = 'idle';
        state.current = null;
        state.records.push(record);
      });
    });
  }, true);
  // After the page's own keydown listeners (the command and the store's
  // reactions), before the page update that follows in a microtask.
  window.addEventListener('keydown', () => {
    if (state.current && !state.current.handlers) state.current.handlers = performance.now();
  });
}`;

// Wraps the store's methods (on the objects themselves, so calls through
// `this` are timed too) and the column getters (on the prototype, for the
// columns made from now on); their time goes to the record of the press.
const PROFILE_PROBE = `() => {
  const state = window.__phases;
  const store = window.__VELLANES_PRINTING__.store;
  // Methods called once per row or per lookup are left alone: timing them
  // would cost more than they do.
  const SKIP = new Set(['byParent.get', 'byParent.has', 'byParent.peek', 'byParent.settle', 'byParent.write', 'byParent.touch', 'pool.childrenOf', 'pool.sortedList', 'pool.getItemById', 'pool.settleChildren', 'pool.noteChildren', 'Column.getOrCreateColumnItem', 'progress.folder', 'progress.figuresOf']);
  const time = (label, fn) => SKIP.has(label) ? fn : function (...args) {
    const record = state.current;
    if (!record) return fn.apply(this, args);
    const t = performance.now();
    try { return fn.apply(this, args); } finally {
      const key = (state.phase === 'task' ? '' : state.phase + ': ') + label;
      const p = (record.profile ??= {});
      p[key] = (p[key] ?? 0) + performance.now() - t;
    }
  };
  const methods = (object, name) => {
    if (!object) return;
    const seen = new Set();
    for (const key of Object.keys(object)) {
      if (typeof object[key] === 'function' && !seen.has(key)) {
        seen.add(key);
        object[key] = time(name + '.' + key, object[key]);
      }
    }
    for (let proto = Object.getPrototypeOf(object); proto && proto !== Object.prototype; proto = Object.getPrototypeOf(proto)) {
      for (const key of Object.getOwnPropertyNames(proto)) {
        if (key === 'constructor' || seen.has(key)) continue;
        seen.add(key);
        const d = Object.getOwnPropertyDescriptor(proto, key);
        if (typeof d.value !== 'function') continue;
        const own = Object.getOwnPropertyDescriptor(object, key);
        const fn = own && typeof own.value === 'function' ? own.value : d.value;
        try { Object.defineProperty(object, key, { value: time(name + '.' + key, fn), writable: true, configurable: true }); } catch {}
      }
    }
  };
  const getters = (proto, name, keys) => {
    for (const key of keys) {
      const d = Object.getOwnPropertyDescriptor(proto, key);
      if (d && d.get) Object.defineProperty(proto, key, { ...d, get: time(name + '.' + key, d.get) });
    }
  };
  methods(store.pool, 'pool');
  methods(store.pool.progress, 'progress');
  methods(store.pool.itemsByParentId, 'byParent');
  methods(store.transactions, 'transactions');
  methods(store.transactions.stateManager, 'state');
  methods(store.history, 'history');
  methods(store.ui, 'ui');
  methods(store.columns, 'columns');
  methods(store.autosave, 'autosave');
  methods(store.commands, 'commands');
  for (const listener of store.transactions.listeners ?? []) methods(listener, 'listener');
  const column = store.columns.rootColumn;
  getters(Object.getPrototypeOf(column), 'Column', ['columnItems', 'rowIndex', 'disabled', 'parentItem']);
  for (const key of Object.getOwnPropertyNames(Object.getPrototypeOf(column))) {
    const d = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(column), key);
    if (key !== 'constructor' && typeof d.value === 'function') Object.getPrototypeOf(column)[key] = time('Column.' + key, d.value);
  }
  const item = store.pool.items[0];
  if (item) {
    const proto = Object.getPrototypeOf(item);
    for (const key of ['updateParentId', 'updatePosition', 'updateText', 'updateFinished', 'updateField', 'toPlain', 'assign']) {
      const d = Object.getOwnPropertyDescriptor(proto, key);
      if (d && typeof d.value === 'function') proto[key] = time('Item.' + key, d.value);
    }
  }
}`;

async function profile(shape, size, binary, setup) {
  const doc = documentOfShape(shape, size);
  const home = makeHome('bench-phases');
  const path = join(home.base, `${shape}-${size}.vel`);
  const app = await openDriven(home, path, doc.items, binary);
  const { session } = app;
  try {
    await waitForFirstColumn(session, doc.items);
    await session.evaluate(PHASES_PROBE);
    if (setup) await session.execute(setup);
    if (process.env.LAYOUT_FIRST) await session.execute('window.__phases.layoutFirst = true;');
    if (process.env.DETAIL) await session.execute('window.__phases.detail = true;');
    await focusWindow(await programWindow());
    await waitFor(() => session.execute('return !!window.__VELLANES_PRINTING__?.store;'), { what: 'the store' });
    if (process.env.PROFILE) await session.evaluate(PROFILE_PROBE);
    const folder = doc.items.find((item) => item.parent_id === 'root');
    const parents = new Set(doc.items.map((item) => item.parent_id));
    const column = doc.items.filter((item) => item.parent_id === folder.id);
    const rowFor = { folder: column.find((item, i) => i > 0 && parents.has(item.id)), task: column.find((item, i) => i > 0 && !parents.has(item.id)) };
    // An untimed key, then a pause for what it sets off (an undo waits for its turn).
    const untimed = async (keys) => {
      for (const key of keys ?? []) {
        await xkey(key);
        await sleep(key.startsWith('ctrl+') ? 250 : 120);
      }
    };
    const result = [];
    for (const keyCase of KEYS) {
      await session.execute('window.__VELLANES_PRINTING__.store.ui.selectedItem(arguments[0]);', [rowFor[keyCase.on ?? 'folder'].id]);
      await sleep(300);
      await untimed(keyCase.setup);
      await session.execute('window.__phases.records = []; window.__phases.floorKey = arguments[0];', [keyCase.name === 'floor']);
      for (let i = 0; i < PRESSES; i++) {
        await untimed(keyCase.before);
        await session.execute('window.__phases.armed = true;');
        await xkey(keyCase.key);
        await waitFor(() => session.execute(`return window.__phases.records.length > ${i};`), { what: keyCase.name, timeout: 60000, interval: 5 });
        await sleep(40);
        await untimed(keyCase.back);
      }
      await untimed(keyCase.teardown);
      result.push({ keyCase, records: await session.execute('return window.__phases.records;') });
    }
    return result;
  } finally {
    await app.stop();
    rmSync(home.base, { recursive: true, force: true });
  }
}

const fmt = (values) => `${median(values).toFixed(1)}/${p95(values).toFixed(1)}`;
console.log(`${PRESSES} presses of each key; median/p95 ms of each phase; layout reads per press (count, ms); DOM mutations per press`);
// The builds: the one chosen, and the one to compare it with.
const BUILDS = [{ name: 'this build', binary: appBinary, setup: process.env.PAGE_SETUP }];
if (process.env.AGAINST) BUILDS.unshift({ name: 'against', binary: join(process.env.AGAINST, 'Vellanes'), setup: process.env.AGAINST_PAGE_SETUP ?? process.env.PAGE_SETUP });
if (BUILDS.length > 1) console.log(`builds: ${BUILDS.map((b) => `${b.name} = ${b.binary}`).join('; ')}`);
const tasks = [];
let turn = 0;
for (const size of SIZES) {
  for (const shape of SHAPES) {
   // Alternated: the build that goes first changes from one document to the next.
   const order = turn++ % 2 === 0 ? BUILDS : [...BUILDS].reverse();
   for (const build of order) {
    const result = await profile(shape, size, build.binary, build.setup);
    for (const { keyCase, records } of result) tasks.push({ build: build.name, size, shape, key: keyCase.name, task: median(records.map((r) => r.task - r.start)), p95: p95(records.map((r) => r.task - r.start)) });
    console.log(`\n${size.toLocaleString('en')} items, ${shape}${BUILDS.length > 1 ? `, ${build.name}` : ''}`);
    const rows = [['key', 'task', 'of it listeners', 'to frame', 'frame callbacks', 'style+layout', 'frame render', 'of it timers', 'of it resize observers', 'page posts (ms after frame)', 'total', 'reads in task', 'reads in callbacks', 'mutations']];
    for (const { keyCase, records } of result) {
      const readsOf = (phase) => {
        const counts = records.map((r) => r.reads[phase]?.count ?? 0);
        const ms = records.map((r) => r.reads[phase]?.ms ?? 0);
        const top = {};
        for (const r of records) for (const [k, v] of Object.entries(r.reads[phase]?.top ?? {})) top[k] = (top[k] ?? 0) + v / records.length;
        const heaviest = Object.entries(top).sort((a, b) => b[1] - a[1]).slice(0, 2).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ');
        return `${median(counts)} (${median(ms).toFixed(1)} ms${heaviest ? '; ' + heaviest : ''})`;
      };
      const mutations = {};
      for (const r of records) for (const [k, v] of Object.entries(r.mutations)) mutations[k] = (mutations[k] ?? 0) + v / records.length;
      rows.push([
        keyCase.name,
        fmt(records.map((r) => r.task - r.start)),
        fmt(records.map((r) => (r.handlers ?? r.task) - r.start)),
        fmt(records.map((r) => r.raf - r.task)),
        fmt(records.map((r) => r.callbacks)),
        process.env.LAYOUT_FIRST ? fmt(records.map((r) => r.layout ?? 0)) : '',
        fmt(records.map((r) => r.painted - r.raf - r.callbacks)),
        fmt(records.map((r) => r.timers ?? 0)),
        fmt(records.map((r) => r.observers ?? 0)),
        `${median(records.map((r) => r.posts ?? 0))} (${fmt(records.map((r) => r.postsAfterFrame ?? 0))})`,
        fmt(records.map((r) => r.painted - r.start)),
        readsOf('task'),
        readsOf('frame callbacks'),
        Object.entries(mutations).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', '),
      ]);
    }
    printTable(rows);
    if (process.env.PROFILE) {
      for (const { keyCase, records } of result) {
        const total = {};
        for (const r of records) for (const [k, v] of Object.entries(r.profile ?? {})) total[k] = (total[k] ?? 0) + v / records.length;
        const top = Object.entries(total).sort((a, b) => b[1] - a[1]).filter(([, v]) => v >= 0.05).slice(0, 14);
        console.log(`  ${keyCase.name}: ${top.map(([k, v]) => `${k} ${v.toFixed(2)}`).join('; ')}`);
      }
    }
    if (process.env.DETAIL) {
      for (const { keyCase, records } of result) {
        // The mutations of one press (the second: the first may still warm up).
        const shown = records[Math.min(1, records.length - 1)];
        console.log(`\n${keyCase.name}: the DOM mutations of one press`);
        for (const line of shown?.detail ?? []) console.log('  ' + line);
      }
    }
  }
}
}

// The key's task of every build side by side (median ms, p95 in brackets),
// and how it grows from the smallest size to the largest.
const small = Math.min(...SIZES);
const large = Math.max(...SIZES);
for (const shape of SHAPES) {
  console.log(`\nthe key's task, ${shape}: median (p95) ms per size${BUILDS.length > 1 ? ', ' + BUILDS.map((b) => b.name).join(' → ') : ''}; the growth is the median at ${large.toLocaleString('en')} items over that at ${small.toLocaleString('en')}`);
  const head = ['key', ...SIZES.map((size) => size.toLocaleString('en')), `${large.toLocaleString('en')} / ${small.toLocaleString('en')}`];
  const table = [head];
  for (const { name } of KEYS) {
    const of = (build, size) => tasks.find((t) => t.build === build && t.size === size && t.shape === shape && t.key === name);
    const cell = (size) => BUILDS.map((b) => { const t = of(b.name, size); return t ? `${t.task.toFixed(0)} (${t.p95.toFixed(0)})` : '—'; }).join(' → ');
    const growth = BUILDS.map((b) => { const a = of(b.name, small); const z = of(b.name, large); return a && z ? (z.task / Math.max(a.task, 1)).toFixed(2) : '—'; }).join(' → ');
    table.push([name, ...SIZES.map(cell), growth]);
  }
  printTable(table);
}
