// The end-to-end harness: starts the real program under the virtual display
// that run.sh provides, each run with its own data, runtime and log folders,
// and drives its web view through WebKitWebDriver.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, existsSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createServer } from 'node:net';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const root = resolve(new URL('../..', import.meta.url).pathname);
// The test build: only it can be driven through WebKitWebDriver.
export const buildDir = process.env.VELLANES_BUILD_DIR ?? join(root, 'build-test');
export const appBinary = join(buildDir, 'Vellanes');
export const fixtureBinary = join(buildDir, 'tests', 'VellanesFixture');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on('error', reject);
  });
}

export async function waitFor(check, { timeout = 20000, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      const value = await check();
      if (value) return value;
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

/** A fresh set of folders for one run of the program. */
export function makeHome(name = 'run') {
  const base = mkdtempSync(join(tmpdir(), `vellanes-e2e-${name}-`));
  const env = {
    HOME: base,
    XDG_DATA_HOME: join(base, 'data'),
    XDG_CONFIG_HOME: join(base, 'config'),
    XDG_CACHE_HOME: join(base, 'cache'),
    XDG_RUNTIME_DIR: join(base, 'runtime'),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return {
    base,
    env,
    dataDir: join(env.XDG_DATA_HOME, 'com.vellanes'),
    logDir: join(env.XDG_DATA_HOME, 'com.vellanes', 'logs'),
  };
}

function childEnv(extra) {
  const env = { ...process.env, ...extra };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  env.GTK_A11Y = 'none';
  env.NO_AT_BRIDGE = '1';
  // The tests draw without the engine's compositing, the steadier mode under
  // Xvfb. The program itself composites where the machine has a GPU and draws
  // without it where it has none: a benchmark run with VELLANES_COMPOSITING=on
  // leaves that choice to the program, as for users.
  if (process.env.VELLANES_COMPOSITING === 'on') delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  else env.WEBKIT_DISABLE_COMPOSITING_MODE = '1';
  return env;
}

/** Ends every process that runs with this home's runtime folder (programs the driver started). */
/** The processes started in this home (the program, its web processes, the driver). */
function processesOf(home) {
  const marker = `XDG_RUNTIME_DIR=${home.env.XDG_RUNTIME_DIR}`;
  const pids = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    try {
      const env = readFileSync(`/proc/${name}/environ`, 'latin1').split('\0');
      if (env.includes(marker)) pids.push(Number(name));
    } catch {}
  }
  return pids;
}

/**
 * Whether the program's own process in this home has ended. A window search
 * is no proof: it can come back empty for a moment while other windows go.
 */
export function programEnded(home, name = 'Vellanes') {
  return !processesOf(home).some((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === name;
    } catch {
      return false;
    }
  });
}

export async function killHome(home) {
  const find = () => processesOf(home);
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    const pids = find();
    if (!pids.length) return;
    for (const pid of pids) {
      try {
        process.kill(pid, signal);
      } catch {}
    }
    const end = Date.now() + 5000;
    while (Date.now() < end && find().length) await sleep(50);
  }
}

/** Starts the program directly (no WebDriver). */
export function startApp(home, args = [], { binary = appBinary, extraEnv = {}, cwd } = {}) {
  const child = spawn(binary, args, { env: childEnv({ ...home.env, ...extraEnv }), cwd: cwd ?? home.base });
  const out = { stdout: '', stderr: '' };
  child.stdout.on('data', (d) => (out.stdout += d));
  child.stderr.on('data', (d) => (out.stderr += d));
  const exited = new Promise((r) => child.on('exit', (code, signal) => r({ code, signal, ...out })));
  return { child, out, exited, stop: () => stopProcess(child, exited) };
}

async function stopProcess(child, exited) {
  if (child.exitCode !== null || child.signalCode !== null) return exited;
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
  const result = await exited;
  clearTimeout(timer);
  return result;
}

/** Windows on the display whose name is exactly `title`, with their map state. */
export async function windowsNamed(title, { onlyVisible = false } = {}) {
  const args = ['search'];
  if (onlyVisible) args.push('--onlyvisible');
  args.push('--name', `^${title}$`);
  // No match ends the search with status 1 and says nothing. A window that
  // goes away while the search reads its name ends it with an X error: that
  // is no answer, so search again.
  for (let attempt = 0; ; attempt += 1) {
    try {
      const { stdout } = await run('xdotool', args, { env: process.env });
      return stdout.split('\n').filter(Boolean);
    } catch (error) {
      if (!String(error.stderr ?? '').trim()) return [];
      if (attempt === 4) throw error;
    }
  }
}

export async function windowInfo(id) {
  const { stdout } = await run('xwininfo', ['-id', id, '-wm'], { env: process.env });
  const geometry = await run('xwininfo', ['-id', id], { env: process.env });
  return { wm: stdout, geometry: geometry.stdout };
}

export function readLog(home, name) {
  const file = join(home.logDir, name);
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
}

// A minimal WebDriver client over HTTP.
export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }
  async cmd(method, path, body) {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (json.value && json.value.error) throw new Error(`${json.value.error}: ${json.value.message}`);
    return json.value;
  }
  title() {
    return this.cmd('GET', '/title');
  }
  url() {
    return this.cmd('GET', '/url');
  }
  execute(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }
  executeAsync(script, args = []) {
    return this.cmd('POST', '/execute/async', { script, args });
  }
  /** Runs `body` (an async function's source taking `args`) in the page and returns its result. */
  async evaluate(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve((${body})(...Array.from(arguments).slice(0, -1)))
        .then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: typeof e === 'string' ? e : String(e && e.message || e) }));`;
    const r = await this.executeAsync(script, args);
    if (!r.ok) throw Object.assign(new Error(r.e), { hostError: r.e });
    return r.v;
  }
  async find(css) {
    const el = await this.cmd('POST', '/element', { using: 'css selector', value: css });
    return Object.values(el)[0];
  }
  click(element) {
    return this.cmd('POST', `/element/${element}/click`, {});
  }
  type(element, text) {
    return this.cmd('POST', `/element/${element}/value`, { text });
  }
  screenshot() {
    return this.cmd('GET', '/screenshot');
  }
  async setTimeouts(script = 30000) {
    return this.cmd('POST', '/timeouts', { script });
  }
}

/**
 * Starts WebKitWebDriver, which starts the program for automation; returns
 * the session, the driver and a `stop` that ends both.
 */
export async function startDriven(home, { binary = appBinary, args = [], extraEnv = {} } = {}) {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: childEnv({ ...home.env, ...extraEnv }),
    cwd: home.base,
  });
  let driverLog = '';
  driver.stdout.on('data', (d) => (driverLog += d));
  driver.stderr.on('data', (d) => (driverLog += d));
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${base}/status`)).ok, { what: 'WebKitWebDriver' });
  const res = await fetch(`${base}/session`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
        },
      },
    }),
  });
  const created = await res.json();
  if (!created.value || !created.value.sessionId) {
    driver.kill('SIGKILL');
    throw new Error(`no WebDriver session: ${JSON.stringify(created)} ${driverLog}`);
  }
  const session = new Session(base, created.value.sessionId);
  await session.setTimeouts();
  const stop = async () => {
    try {
      await fetch(`${base}/session/${session.id}`, { method: 'DELETE' });
    } catch {}
    driver.kill('SIGTERM');
    await killHome(home);
  };
  return { session, driver, stop, log: () => driverLog };
}

/** Waits until the page has loaded the bridge and the interface has mounted. */
export async function waitForPage(session, selector = '#root') {
  await waitFor(
    async () => session.execute(`return document.readyState === 'complete' && !!window.__VELLANES__ && !!document.querySelector(${JSON.stringify(selector)});`),
    { what: 'the page' },
  );
}
