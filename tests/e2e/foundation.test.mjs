// The program starts hidden, shows one maximized window when the page asks,
// logs to both files, stays a single instance and serves its interface.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync, writeFileSync, mkdirSync } from 'node:fs';
import { join, relative } from 'node:path';
import {
  appBinary, fixtureBinary, makeHome, readLog, root, startApp, startDriven, waitFor, waitForPage, windowsNamed, sleep,
} from './harness.mjs';

const run = promisify(execFile);

async function netWmState(id) {
  const { stdout } = await run('xprop', ['-id', id, '_NET_WM_STATE']);
  return stdout;
}

test('the window stays hidden until the page shows it, then is one maximized window', async () => {
  const home = makeHome('window');
  const { session, stop } = await startDriven(home, { binary: fixtureBinary });
  try {
    await waitForPage(session);
    assert.equal(await session.title(), 'Vellanes fixture');
    assert.deepEqual(await windowsNamed('Vellanes', { onlyVisible: true }), []);

    await session.evaluate(`() => window.__VELLANES__.invoke('show_window')`);
    const visible = await waitFor(async () => {
      const ids = await windowsNamed('Vellanes', { onlyVisible: true });
      return ids.length ? ids : null;
    }, { what: 'a visible window' });
    assert.equal(visible.length, 1);
    await waitFor(async () => /MAXIMIZED_VERT/.test(await netWmState(visible[0])) && /MAXIMIZED_HORZ/.test(await netWmState(visible[0])),
      { what: 'the maximized state' });
    assert.equal(await session.evaluate(`() => window.__VELLANES__.invoke('plugin:window|is_maximized')`), true);

    // Restored, the inner area is 800 x 600.
    await session.evaluate(`() => window.__VELLANES__.invoke('plugin:window|internal_toggle_maximize')`);
    const size = await waitFor(async () => {
      const s = await session.evaluate(`() => window.__VELLANES__.invoke('plugin:window|inner_size')`);
      return s.width === 800 && s.height === 600 ? s : null;
    }, { what: 'the restored size' });
    assert.deepEqual(size, { width: 800, height: 600 });
    // Showing twice succeeds both times.
    assert.equal(await session.evaluate(`() => window.__VELLANES__.invoke('show_window')`), null);
  } finally {
    await stop();
  }
});

test('both log files hold the same lines, with the setup milestones in order', async () => {
  const home = makeHome('logs');
  mkdirSync(home.logDir, { recursive: true });
  writeFileSync(join(home.logDir, 'Vellanes.log'), 'x'.repeat(40001));
  writeFileSync(join(home.logDir, 'logs.log'), 'y'.repeat(40000));
  const app = startApp(home, [], { binary: fixtureBinary });
  try {
    await waitFor(() => readLog(home, 'Vellanes.log').includes('🏁 APP - Setup completed successfully'), { what: 'setup' });
  } finally {
    await app.stop();
  }
  const named = readLog(home, 'Vellanes.log');
  const logs = readLog(home, 'logs.log');
  assert.ok(!named.startsWith('x'), 'a file over 40,000 bytes is replaced');
  // A file of 40,000 bytes takes the first record; over the limit then, it is
  // begun anew with the next one, as it would be at the next start.
  assert.ok(!logs.startsWith('y'), 'a file over the limit while running is begun anew');
  assert.equal(logs, named.slice(named.indexOf('\n') + 1));
  const lines = named.split('\n').filter(Boolean);
  for (const line of lines) assert.match(line, /^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[[^\]]+\]\[(ERROR|WARN|INFO|DEBUG|TRACE)\] /);
  const at = (m) => lines.findIndex((l) => l.endsWith(`[vellane_lib::app][INFO] ${m}`));
  const order = ['Setup', '🚀 APP - Application setup phase', '🏁 APP - Setup completed successfully'].map(at);
  assert.ok(order.every((i) => i >= 0), `milestones present: ${order}`);
  assert.deepEqual([...order].sort((a, b) => a - b), order);
  assert.match(app.out.stdout, /\[vellane_lib::app\]\[INFO\] Setup/);
});

test('a second start hands its arguments to the first and exits 0 without a window', async () => {
  const home = makeHome('single');
  const { session, stop } = await startDriven(home, { binary: fixtureBinary });
  try {
    await waitForPage(session);
    await session.evaluate(`() => window.__VELLANES__.invoke('show_window')`);
    await session.evaluate(`() => { window.__opened = []; return window.__VELLANES__.listen('file-opened', (e) => window.__opened.push(e.payload)).then(() => true); }`);
    const cwd = join(home.base, 'docs');
    mkdirSync(cwd);
    const started = Date.now();
    const second = startApp(home, ['notes.vel', '--flag'], { binary: fixtureBinary, cwd });
    const result = await second.exited;
    assert.equal(result.code, 0);
    assert.ok(Date.now() - started < 5000, 'the second start ends within a few seconds');
    await waitFor(() => readLog(home, 'Vellanes.log').includes('🔄 APP - Single-instance plugin activated'), { what: 'the hand-off' });
    const log = readLog(home, 'Vellanes.log');
    assert.match(log, /📋 APP - Argument 1: .*notes\.vel/);
    assert.match(log, /📋 APP - Argument 2: --flag/);
    const opened = await waitFor(async () => {
      const list = await session.execute('return window.__opened');
      return list.length ? list : null;
    }, { what: 'file-opened' });
    assert.equal(opened.length, 1);
    assert.ok(opened[0].endsWith('notes.vel'));
    assert.equal((await windowsNamed('Vellanes', { onlyVisible: true })).length, 1);
  } finally {
    await stop();
  }
});

test('an uncreatable log folder ends start-up with status 101 and a message', async () => {
  const home = makeHome('nolog');
  // The data folder is a file, so the log folder below it cannot be made.
  writeFileSync(join(home.env.XDG_DATA_HOME, 'com.vellanes'), 'not a folder');
  const app = startApp(home, [], { binary: fixtureBinary });
  const result = await app.exited;
  assert.equal(result.code, 101);
  assert.match(result.stderr, /log/);
});

function distFiles(dir = join(root, 'webui', 'dist')) {
  const out = [];
  const walk = (d) => {
    for (const name of readdirSync(d)) {
      const p = join(d, name);
      if (statSync(p).isDirectory()) walk(p);
      else out.push('/' + relative(dir, p).split('\\').join('/'));
    }
  };
  walk(dir);
  return out.sort();
}

test('the real program serves every built file, answers unknown paths with the index, and talks to the host', async () => {
  const home = makeHome('serve');
  const { session, stop } = await startDriven(home, { binary: appBinary });
  try {
    await waitForPage(session, 'main.app[data-version="0.8.6"]');
    assert.equal(await session.title(), 'Vellanes');
    const dist = join(root, 'webui', 'dist');
    const files = distFiles(dist);
    const digests = await session.evaluate(`async (paths) => {
      const out = {};
      for (const p of paths) {
        const bytes = new Uint8Array(await (await fetch(p)).arrayBuffer());
        const digest = await crypto.subtle.digest('SHA-256', bytes);
        out[p] = Array.from(new Uint8Array(digest)).map((b) => b.toString(16).padStart(2, '0')).join('');
      }
      return out;
    }`, files);
    for (const f of files) {
      const expected = createHash('sha256').update(readFileSync(join(dist, f))).digest('hex');
      assert.equal(digests[f], expected, f);
    }
    const index = readFileSync(join(dist, 'index.html'), 'utf8');
    const js = files.find((f) => f.endsWith('.js') && f.includes('-'));
    const encoded = js.replace('-', '%2D');
    const answers = await session.evaluate(`async (paths) => {
      const out = {};
      for (const p of paths) {
        const r = await fetch(p);
        out[p] = { type: r.headers.get('content-type'), text: await r.text() };
      }
      return out;
    }`, ['/', '/settings', '/Index.html', encoded]);
    for (const p of ['/', '/settings', '/Index.html']) assert.equal(answers[p].text, index, p);
    assert.equal(answers[encoded].text, readFileSync(join(dist, js), 'utf8'));
    assert.match(answers[encoded].type, /^text\/javascript/);
  } finally {
    await stop();
  }
});

test('closing the window lets the page finish its save first', async () => {
  const home = makeHome('close');
  const target = join(home.base, 'late.vel');
  const { session, stop } = await startDriven(home, { binary: fixtureBinary });
  try {
    await waitForPage(session);
    await session.evaluate(`() => window.__VELLANES__.invoke('show_window')`);
    // A page whose last save takes a while, as a large document's does.
    await session.execute(`window.__VELLANES_BEFORE_CLOSE__ = () => new Promise((r) => setTimeout(r, 800))
      .then(() => window.__VELLANES__.invoke('atomic_write', { filePath: ${JSON.stringify(target)}, content: '["saved"]' }));`);
    const [id] = await waitFor(async () => {
      const ids = await windowsNamed('Vellanes', { onlyVisible: true });
      return ids.length ? ids : null;
    }, { what: 'the window' });
    await run('xdotool', ['windowactivate', '--sync', id, 'key', '--clearmodifiers', 'alt+F4']);
    await waitFor(async () => (await windowsNamed('Vellanes')).length === 0, { what: 'the window to close', timeout: 10000 });
    assert.equal(readFileSync(target, 'utf8'), '["saved"]');
  } finally {
    await stop();
  }
});
