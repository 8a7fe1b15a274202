// Software update in the real program: the channel chosen in the settings
// dialog decides which manifest "Check for Updates" reads, the toast offers
// the version found, a tampered package is refused after its download and a
// signed one runs while the application ends with exit status 0.
//
// The program is the test build (scripts/test.sh): it reads the update host
// and its certificate authority from VELLANES_TEST_UPDATE_HOST and
// VELLANES_TEST_UPDATE_CA_FILE and verifies packages with the key pair that
// the test script generated. The update server is the loopback HTTPS server
// of the updater's own tests, with a certificate authority made here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { appBinary, buildDir, makeHome, readLog, root, startDriven, waitFor, waitForPage } from './harness.mjs';

const SERVER_SCRIPT = join(root, 'src/shell/updater/testing/update_server.py');
const SECRET_KEY = process.env.VELLANES_TEST_UPDATER_SECRET_KEY ?? join(buildDir, 'test-keys', 'updater.key');

function whyNot() {
  const cache = join(buildDir, 'CMakeCache.txt');
  if (!existsSync(cache) || !/^VELLANES_TEST_HOOKS:BOOL=ON$/m.test(readFileSync(cache, 'utf8')))
    return `${buildDir} is not a test build (scripts/test.sh builds one with -DVELLANES_TEST_HOOKS=ON)`;
  if (!existsSync(SECRET_KEY)) return `the test build's updater key ${SECRET_KEY} is missing`;
  return false;
}

/** A certificate authority and a certificate for 127.0.0.1 signed by it. */
function makeCertificates(dir) {
  const openssl = (...args) => execFileSync('openssl', args, { stdio: 'ignore' });
  const f = (name) => join(dir, name);
  writeFileSync(f('server.ext'), 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n');
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl('req', '-x509', ...ec, '-keyout', f('ca.key'), '-out', f('ca.pem'), '-days', '2', '-subj', '/CN=Vellanes Test CA',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  openssl('req', ...ec, '-keyout', f('server.key'), '-out', f('server.csr'), '-subj', '/CN=localhost');
  openssl('x509', '-req', '-in', f('server.csr'), '-CA', f('ca.pem'), '-CAkey', f('ca.key'), '-CAcreateserial',
    '-out', f('server.pem'), '-days', '2', '-extfile', f('server.ext'));
  return { ca: f('ca.pem'), cert: f('server.pem'), key: f('server.key') };
}

/** The loopback HTTPS update server: routes replaced as a whole, requests read back. */
async function startUpdateServer(dir) {
  const tls = makeCertificates(dir);
  const files = join(dir, 'root');
  mkdirSync(files);
  writeFileSync(join(files, 'routes.json'), '{}');
  const child = spawn('python3', [SERVER_SCRIPT, '--root', files, '--cert', tls.cert, '--key', tls.key], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(Number(out.split('\n')[0]));
    });
    child.on('exit', () => reject(new Error('the update server did not start')));
  });
  const base = `https://127.0.0.1:${port}`;
  return {
    base,
    ca: tls.ca,
    file: (name, bytes) => writeFileSync(join(files, name), bytes),
    routes: (table) => {
      writeFileSync(join(files, 'routes.json.tmp'), JSON.stringify(table));
      execFileSync('mv', [join(files, 'routes.json.tmp'), join(files, 'routes.json')]);
    },
    paths: () => {
      const log = join(files, 'requests.log');
      return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l).path) : [];
    },
    stop: () => child.kill('SIGTERM'),
  };
}

/** The .minisig text of `file`, signed by the test build's key, as a manifest carries it (Base64). */
function signature(file) {
  execFileSync('minisign', ['-S', '-s', SECRET_KEY, '-m', file, '-x', `${file}.minisig`, '-t', 'file:package.sh'], {
    stdio: 'ignore',
  });
  return Buffer.from(readFileSync(`${file}.minisig`)).toString('base64');
}

/** A launcher that runs the program and writes its exit status to `statusFile`. */
function launcherRecordingExit(statusFile) {
  const dir = mkdtempSync(join(tmpdir(), 'vellanes-updates-launcher-'));
  const path = join(dir, 'Vellanes');
  writeFileSync(path, `#!/bin/sh\n'${appBinary}' "$@"\necho $? > '${statusFile}'\n`, { mode: 0o755 });
  return path;
}

const element = (found) => Object.values(found)[0];

async function clickMenuEntry(session, text) {
  await session.click(await session.find('.column-header .menu-icon-trigger'));
  const entry = await waitFor(
    async () =>
      session.cmd('POST', '/element', {
        using: 'xpath',
        value: `//*[contains(@class,'menu-item')][.//*[contains(@class,'menu-item__text')][normalize-space(.)='${text}']]`,
      }),
    { what: `the menu entry "${text}"` },
  );
  await session.click(element(entry));
}

/** The toasts on screen, newest first: title, description and action label. */
const toasts = (session) =>
  session.execute(`return [...document.querySelectorAll('.update-toast')].map((t) => ({
    title: t.querySelector('.update-toast__title')?.textContent ?? '',
    description: t.querySelector('.update-toast__description')?.textContent ?? '',
    action: t.querySelector('.update-toast__action')?.textContent ?? null,
    enabled: !t.querySelector('.update-toast__action')?.disabled,
  }));`);

// Records every phase text and action label the toasts show, as the page changes.
const OBSERVE = `
  window.__updatePhases = [];
  const note = () => {
    const phase = document.querySelector('.update-toast__phase span')?.textContent ?? null;
    const action = document.querySelector('.update-toast__action')?.textContent ?? null;
    const entry = (phase ?? '-') + ' | ' + action;
    const seen = window.__updatePhases;
    if (seen[seen.length - 1] !== entry) seen.push(entry);
  };
  window.__updateObserver?.disconnect();
  window.__updateObserver = new MutationObserver(note);
  window.__updateObserver.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  note();
  return true;`;

const AVAILABLE = 'Version 0.9.0 is available. Update now to get the latest features and improvements.';

test('Beta in the settings, Check for Updates, a tampered then a signed package', { skip: whyNot() }, async () => {
  const home = makeHome('updates');
  const work = mkdtempSync(join(tmpdir(), 'vellanes-updates-'));
  const server = await startUpdateServer(work);
  const marker = join(home.base, 'installed');
  const exitFile = join(home.base, 'exit-status');

  // The package: a script that tells where it ran from and what its
  // descriptors lead to.
  const packageText = `#!/bin/sh\n# Vellanes 0.9.0\n` +
    `{ printf '%s\\n' "$0"; for f in /proc/$$/fd/*; do readlink "$f"; done; } > '${marker}.tmp'\n` +
    `mv '${marker}.tmp' '${marker}'\n`;
  const packageFile = join(work, 'package.sh');
  writeFileSync(packageFile, packageText);
  const signed = signature(packageFile);
  server.file('package.sh', packageText);
  server.file('tampered.sh', packageText.replace('0.9.0', '0.9.1'));
  const manifest = (version) => ({
    body: JSON.stringify({
      version,
      notes: 'Beta notes',
      pub_date: '2025-02-25T14:25:55Z',
      platforms: { 'linux-x86_64': { url: `${server.base}/package.sh`, signature: signed } },
    }),
  });
  const routes = (packageRoute) =>
    server.routes({
      '/windows-x86_64.json': manifest('0.8.6'),
      '/beta.windows-x86_64.json': manifest('0.9.0'),
      '/package.sh': packageRoute,
    });
  routes({ body_file: 'tampered.sh' });

  const document = join(home.base, 'list.vel');
  writeFileSync(document, JSON.stringify([{ id: 'a'.repeat(24), parent_id: 'root', position: 'a0', text: 'Alpha',
    finished: false, finishedAt: null, createdAt: null, updatedAt: null }]));
  const { session, stop } = await startDriven(home, {
    binary: launcherRecordingExit(exitFile),
    args: [document],
    extraEnv: { VELLANES_TEST_UPDATE_HOST: server.base, VELLANES_TEST_UPDATE_CA_FILE: server.ca },
  });
  try {
    await waitForPage(session, '.column-header .menu-icon-trigger');
    // The automatic check at start reads the stable manifest and finds nothing to show.
    await waitFor(() => readLog(home, 'Vellanes.log').includes('ℹ️ UPDATER - No update available'), { what: 'the automatic check' });
    assert.deepEqual(server.paths(), ['/windows-x86_64.json']);
    assert.deepEqual(await toasts(session), []);

    // "Beta" in the general settings.
    await clickMenuEntry(session, 'Settings');
    await waitFor(async () => session.execute(`return !!document.querySelector('.settings-dialog__tabs');`), { what: 'the settings dialog' });
    await session.click(await session.find('.settings-dialog__tab[data-tab="general"]'));
    const channelRow = `[...document.querySelectorAll('.settings-dialog .settings-row')]
      .find((r) => r.querySelector('label')?.textContent.trim() === 'Update Channel')`;
    const trigger = await waitFor(
      async () => session.execute(`return ${channelRow}?.querySelector('.settings-select__trigger') ?? null;`),
      { what: 'the "Update Channel" select' },
    );
    assert.equal(await session.execute(`return ${channelRow}.querySelector('.settings-select__value').textContent;`), 'Stable');
    await session.click(element(trigger));
    const beta = await waitFor(
      async () =>
        session.cmd('POST', '/element', {
          using: 'xpath',
          value: `//*[@role='option'][.//*[contains(@class,'settings-select__label')][normalize-space(.)='Beta']]`,
        }),
      { what: 'the option "Beta"' },
    );
    await session.click(element(beta));
    await waitFor(
      async () => (await session.execute(`return ${channelRow}.querySelector('.settings-select__value').textContent;`)) === 'Beta',
      { what: 'the select to show Beta' },
    );
    await waitFor(
      async () => JSON.parse(readFileSync(join(home.dataDir, 'configuration.json'), 'utf8')).updateChannel?.value === 'beta',
      { what: 'the channel in configuration.json' },
    );
    await session.click(await session.find('.settings-dialog [aria-label="Close"]'));
    await waitFor(async () => !(await session.execute(`return !!document.querySelector('.settings-dialog');`)), { what: 'the dialog to close' });
    assert.ok(!server.paths().includes('/beta.windows-x86_64.json'));

    // The manual check reads the beta manifest; the toast offers its version.
    await clickMenuEntry(session, 'Check for Updates');
    const [offered] = await waitFor(async () => {
      const shown = await toasts(session);
      return shown.length === 1 ? shown : null;
    }, { what: 'the "Update Available" toast' });
    assert.deepEqual(offered, { title: 'Update Available', description: AVAILABLE, action: 'Install & Restart', enabled: true });
    assert.equal(server.paths().at(-1), '/beta.windows-x86_64.json');

    // A tampered package: downloaded, then refused; the toast is idle again.
    await session.execute(OBSERVE);
    await session.click(await session.find('.update-toast__action'));
    await waitFor(async () => (await session.execute(`return window.__updatePhases;`)).length >= 4, { what: 'the install phases' });
    const phases = await waitFor(async () => {
      const seen = await session.execute(`return window.__updatePhases;`);
      return seen.at(-1) === '- | Install & Restart' ? seen : null;
    }, { what: 'the toast to offer "Install & Restart" again' });
    assert.deepEqual(phases, [
      '- | Install & Restart',
      'Downloading update... | Downloading update',
      'Installing update... | Installing update',
      '- | Install & Restart',
    ]);
    // The refusal is told in a toast of its own, with the host's text.
    const failed = await waitFor(async () => (await toasts(session)).find((t) => t.title === 'Update Failed'),
      { what: 'the "Update Failed" toast' });
    assert.match(failed.description, /^Installation error: the package's signature is refused: /);
    assert.equal(failed.action, null);
    assert.equal((await toasts(session)).find((t) => t.title === 'Update Available').enabled, true);
    assert.ok(server.paths().includes('/package.sh'));
    assert.ok(!existsSync(marker));
    const updatesDir = join(home.env.XDG_CACHE_HOME, 'com.vellanes', 'updates');
    assert.deepEqual(existsSync(updatesDir) ? readdirSync(updatesDir) : [], [], 'nothing is left of the refused package');

    // The host gave its update to that install: a new check finds it again,
    // and this time the package is the signed one.
    routes({ body_file: 'package.sh' });
    await clickMenuEntry(session, 'Check for Updates');
    await waitFor(async () => (await toasts(session)).filter((t) => t.title === 'Update Available').length === 2,
      { what: 'a second "Update Available" toast' });
    await session.execute(OBSERVE);
    await session.click(await session.find('.update-toast__action'));

    // It runs from a private folder of its own, and the application ends with 0.
    const report = await waitFor(() => existsSync(marker) && readFileSync(marker, 'utf8'), { what: 'the installer to run' });
    const [ranFrom, ...descriptors] = report.trim().split('\n');
    // No socket (the single-instance guard above all), pipe or event descriptor came along.
    assert.deepEqual(descriptors.filter((d) => /^(socket|pipe|anon_inode):/.test(d)), [], report);
    const updates = join(home.env.XDG_CACHE_HOME, 'com.vellanes', 'updates');
    assert.ok(ranFrom.startsWith(updates + '/update-'), ranFrom);
    assert.equal(readFileSync(ranFrom, 'utf8'), packageText);
    assert.equal(statSync(join(ranFrom, '..')).mode & 0o777, 0o700);
    const status = await waitFor(() => existsSync(exitFile) && readFileSync(exitFile, 'utf8').trim(), { what: 'the application to end' });
    assert.equal(status, '0');
  } finally {
    await stop();
    server.stop();
    rmSync(work, { recursive: true, force: true });
  }
});
