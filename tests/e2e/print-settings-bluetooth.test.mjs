// The Bluetooth panel of the settings dialog in the real program, on the
// simulated Bluetooth backend: scan and connect, disconnect, a connection that
// fails after another printer was connected, a restart with a stored printer,
// and a scan that finds no printer.
//
// Set VELLANES_BUILD_DIR to run against another build of the program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, readLog, startDriven, waitFor, waitForPage } from './harness.mjs';
import { SettingsDriver, stored, waitForX } from './print-settings-page.mjs';

const stamp = '2024-05-01T10:00:00.000Z';
const DOCUMENT = [
  { id: 'errand'.padEnd(24, '0'), parent_id: 'root', position: 'a0', text: 'Buy milk', finished: false, finishedAt: null, createdAt: stamp, updatedAt: stamp },
];
const MPT = '0A:1B:2C:3D:4E:03';

const bluetooth = (home) => stored(home, 'printing')?.bluetooth ?? {};

/**
 * The panel's visible state: the connection box, the error message and its
 * details, the found printers. (No member is called "error": the WebDriver
 * client takes an answer with one for a failure.)
 */
const panel = (session) =>
  session.execute(`
    const text = (css) => document.querySelector(css)?.textContent ?? null;
    return {
      box: text('.bluetooth-box__text'),
      message: text('.bluetooth-error__message'),
      details: text('.bluetooth-error__details'),
      count: text('.bluetooth-found__count'),
      found: [...document.querySelectorAll('.bluetooth-found__printer')].map((line) => [
        line.querySelector('.bluetooth-found__name').textContent,
        line.querySelector('.bluetooth-found__meta').textContent,
      ]),
      scan: document.querySelector('.bluetooth-scan')?.textContent ?? null,
    };`);

async function waitForPanel(session, check, what) {
  let last;
  try {
    return await waitFor(async () => {
      last = await panel(session);
      return check(last) ? last : null;
    }, { what, timeout: 30000 });
  } catch (error) {
    throw new Error(`${error.message}; the panel: ${JSON.stringify(last)}`);
  }
}

async function scan(dialog) {
  await dialog.click(await dialog.session.find('.bluetooth-scan'));
  await waitForPanel(dialog.session, (p) => p.scan === 'Scanning...', 'the scan to run');
  return waitForPanel(dialog.session, (p) => p.scan === 'Scan for printers', 'the scan to end');
}

async function connect(dialog, name) {
  const button = await waitForX(
    dialog.session,
    `//div[contains(@class,'bluetooth-found__printer')][.//div[contains(@class,'bluetooth-found__name')][normalize-space(.)='${name}']]//button`,
    `the Connect button of ${name}`,
  );
  await dialog.click(button);
}

async function openPanel(home, document, extraEnv) {
  const app = await startDriven(home, { args: [document], extraEnv: { VELLANES_BLE_SIMULATOR: '1', ...extraEnv } });
  await waitForPage(app.session, '.column');
  const dialog = new SettingsDriver(app.session);
  await dialog.open();
  assert.equal(await dialog.activeTab(), 'general');
  await dialog.tab('printing');
  assert.equal(await dialog.modeShows(), 'Receipt Printer (Bluetooth)');
  return { app, dialog };
}

test('the Bluetooth panel on the simulated printers: connect, disconnect, a failed connection, a restart, an empty scan', { timeout: 240000 }, async () => {
  const home = makeHome('print-settings-bluetooth');
  const document = join(home.base, 'errands.vel');
  writeFileSync(document, JSON.stringify(DOCUMENT));
  mkdirSync(home.dataDir, { recursive: true });
  writeFileSync(join(home.dataDir, 'configuration.json'), JSON.stringify({ printing: { value: { mode: 'bluetooth_printer' } } }));

  // The simulator refuses the first connection to the MPT-II.
  let { app, dialog } = await openPanel(home, document, { VELLANES_BLE_SIMULATOR_FAIL_CONNECT: MPT });
  try {
    const session = app.session;
    assert.equal((await panel(session)).box, 'No printer connected');

    let shown = await scan(dialog);
    assert.equal(shown.count, 'Found 4 printer(s):');
    assert.deepEqual(shown.found, [
      ['TM-P20II', 'esc-pos • -52 dBm'],
      ['STAR L200', 'star-line • -61 dBm'],
      ['MPT-II', 'esc-pos • -67 dBm'],
      ['BlueTooth Printer', 'esc-pos • Unknown signal'],
    ]);
    await connect(dialog, 'TM-P20II');
    shown = await waitForPanel(session, (p) => p.box === 'Connected to TM-P20II', 'the connection');
    assert.deepEqual(shown.found, []);
    await waitFor(() => bluetooth(home).deviceId === '0A:1B:2C:3D:4E:01', { what: 'the printer in the settings file' });
    assert.deepEqual(
      [bluetooth(home).deviceName, bluetooth(home).language, bluetooth(home).codepageMapping],
      ['TM-P20II', 'esc-pos', 'epson'],
    );
    await dialog.choose('Printer Model', 'Epson TM-P20II');

    // Disconnecting forgets the printer and keeps what describes it.
    await dialog.click(await waitForX(session, `//button[normalize-space(.)='Disconnect']`));
    await waitForPanel(session, (p) => p.box === 'No printer connected', 'the disconnection');
    await waitFor(() => bluetooth(home).deviceId === '' && bluetooth(home).deviceName === '', { what: 'the printer forgotten in the file' });
    assert.deepEqual(
      [bluetooth(home).model, bluetooth(home).language, bluetooth(home).codepageMapping],
      ['epson-tm-p20ii', 'esc-pos', 'epson'],
    );

    await scan(dialog);
    await connect(dialog, 'STAR L200');
    await waitForPanel(session, (p) => p.box === 'Connected to STAR L200', 'the Star printer');
    await waitFor(() => bluetooth(home).language === 'star-line', { what: 'the Star printer in the file' });
    assert.deepEqual(
      [bluetooth(home).deviceId, bluetooth(home).deviceName, bluetooth(home).codepageMapping],
      ['0A:1B:2C:3D:4E:02', 'STAR L200', 'star'],
    );

    // A failed connection: the native side has dropped the Star printer first.
    await scan(dialog);
    await connect(dialog, 'MPT-II');
    shown = await waitForPanel(session, (p) => p.message !== null, 'the connection error');
    assert.equal(shown.message, 'Connection failed: Failed to connect: the printer did not answer');
    const details = shown.details.split('\n');
    assert.equal(details[0], '[Bluetooth Error]');
    assert.equal(details[1], 'Operation: Connection failed');
    assert.match(details[2], /^Time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.equal(details[3], 'Error: Failed to connect: the printer did not answer');
    assert.deepEqual(details.slice(4), ['Printer Name: MPT-II', `Printer ID: ${MPT}`, 'Language: esc-pos']);
    assert.equal(shown.found.length, 4, 'the list stays for another try');
    // The status was read again: the box no longer claims the dropped printer.
    await waitForPanel(session, (p) => p.box === 'Last connected: STAR L200 (disconnected)', 'the re-read status');
    assert.equal(bluetooth(home).deviceId, '0A:1B:2C:3D:4E:02');
    const status = await session.evaluate(`async () => window.__VELLANES__.invoke('get_bluetooth_connection_status', {})`);
    assert.deepEqual(status, { is_connected: false, connected_device: null, is_scanning: false });
    await dialog.close();

    // After a restart the stored printer shows as disconnected; this time the
    // simulated radio has no printer in range.
    await app.stop();
    ({ app, dialog } = await openPanel(home, document, { VELLANES_BLE_SIMULATOR_PRINTERS: 'none' }));
    const again = app.session;
    await waitForPanel(again, (p) => p.box === 'Last connected: STAR L200 (disconnected)', 'the stored printer after the restart');
    assert.equal(await dialog.selectShows('Printer Model'), 'Epson TM-P20II');

    shown = await scan(dialog);
    shown = await waitForPanel(again, (p) => p.message !== null, 'the no-printer message');
    assert.equal(shown.message, 'No Bluetooth printers found. Make sure your printer is turned on and in pairing mode.');
    const lines = shown.details.split('\n');
    assert.equal(lines[0], '[Bluetooth Scan]');
    assert.match(lines[1], /^Time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.deepEqual(lines.slice(2), ['Result: No printers found', 'Tip: Ensure the printer is powered on and in discoverable mode.']);
    assert.equal(shown.count, null);
    assert.deepEqual(shown.found, []);
    await dialog.click(await waitForX(again, `//div[contains(@class,'bluetooth-error')]//button[normalize-space(.)='Copy']`));
    await waitForX(again, `//div[contains(@class,'bluetooth-error')]//button[normalize-space(.)='Copied!']`, 'Copied!');
    const copied = await again.evaluate(`async () => window.__VELLANES__.invoke('plugin:clipboard-manager|read_text', {})`);
    assert.equal(copied, shown.details);
  } catch (error) {
    const log = readLog(home, 'Vellanes.log').split('\n').filter((line) => line.includes('BLUETOOTH')).slice(-30).join('\n');
    error.message += `\nthe program's Bluetooth log:\n${log}`;
    throw error;
  } finally {
    await app.stop();
    rmSync(home.base, { recursive: true, force: true });
  }
});
