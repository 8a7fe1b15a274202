// The program users get carries none of the test switches: no name of them
// is in the executable, and WebKitWebDriver cannot drive it. scripts/test.sh
// builds it (build/) and names it in VELLANES_USER_BUILD_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { connect } from 'node:net';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { freePort, killHome, makeHome, readLog, startApp, waitFor } from './harness.mjs';

const userBuild = process.env.VELLANES_USER_BUILD_DIR;
const binary = userBuild ? join(userBuild, 'Vellanes') : '';
const skip = !userBuild ? 'VELLANES_USER_BUILD_DIR is not set' : !existsSync(binary) ? `no program at ${binary}` : false;

const switches = [
  '--automation',
  'VELLANES_AUTOMATION',
  'VELLANES_OPENER_RECORD',
  'VELLANES_BLE_SIMULATOR',
  'VELLANES_STACK_SERVICE_BASE_URL',
  'VELLANES_WEB_RUNNER_SITE_BASE_URL',
  'VELLANES_TEST_UPDATE_HOST',
  'VELLANES_TEST_UPDATE_CA_FILE',
  '__VELLANES_OVERRIDES__',
];

test('the user build names no test switch', { skip }, () => {
  const text = execFileSync('strings', ['-a', binary], { maxBuffer: 1 << 30, encoding: 'latin1' });
  for (const name of switches) assert.ok(!text.includes(name), `${name} is in ${binary}`);
});

test('the user build refuses to be driven with --automation and opens no inspector port', { skip, timeout: 120000 }, async () => {
  const home = makeHome('user-build');
  try {
    // Started as WebKitWebDriver starts a browser: the option and the
    // inspector server's address in the environment.
    const port = await freePort();
    const app = startApp(home, ['--automation'], { binary, extraEnv: { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${port}` } });
    await waitFor(() => readLog(home, 'Vellanes.log').includes('🏁 APP - Setup completed successfully'), { what: 'the program' });
    const refused = await new Promise((resolve) => {
      const socket = connect(port, '127.0.0.1', () => { socket.destroy(); resolve(false); });
      socket.on('error', () => resolve(true));
    });
    assert.ok(refused, 'something listens on the inspector port');
    await app.stop();

    // And the driver gets no session from it.
    const driverPort = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${driverPort}`, '--host=127.0.0.1'], { env: { ...process.env, ...home.env } });
    try {
      const base = `http://127.0.0.1:${driverPort}`;
      await waitFor(async () => (await fetch(`${base}/status`)).ok, { what: 'WebKitWebDriver' });
      const created = await fetch(`${base}/session`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } } }),
        signal: AbortSignal.timeout(30000),
      }).then((r) => r.json(), () => ({ value: { error: 'no answer' } }));
      assert.ok(!created.value?.sessionId, `a session was created: ${JSON.stringify(created)}`);
    } finally {
      driver.kill('SIGKILL');
    }
  } finally {
    await killHome(home);
  }
});
