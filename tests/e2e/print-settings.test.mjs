// The settings dialog in the real program: every control of the General,
// Interface and Printing pages (each of the five printing modes) reaches the
// settings file, and after a restart the dialog shows the same values, opening
// on General again. The MQTT password goes to gnome-keyring's Secret Service
// on a private D-Bus and never into the settings file.
//
// Set VELLANES_BUILD_DIR to run against another build of the program.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { appBinary, makeHome, sleep, startDriven, waitFor, waitForPage } from './harness.mjs';
import { launcherWith, startCups, startSecretService } from './printing-peers.mjs';
import { SettingsDriver, chooseFolder, lookupMqttPassword, settingsFile, stored } from './print-settings-page.mjs';

const stamp = '2024-05-01T10:00:00.000Z';
const DOCUMENT = [
  { id: 'errand'.padEnd(24, '0'), parent_id: 'root', position: 'a0', text: 'Buy milk', finished: false, finishedAt: null, createdAt: stamp, updatedAt: stamp },
];

/** A home with the document and, when given, a settings file written before the start. */
function prepareHome(name, settings) {
  const home = makeHome(name);
  const document = join(home.base, 'errands.vel');
  writeFileSync(document, JSON.stringify(DOCUMENT));
  if (settings) {
    mkdirSync(home.dataDir, { recursive: true });
    writeFileSync(join(home.dataDir, 'configuration.json'), JSON.stringify(settings));
  }
  return { home, document };
}

async function start(home, document, options) {
  const app = await startDriven(home, { ...options, args: [document] });
  await waitForPage(app.session, '.column');
  return app;
}

/** Whether `actual` holds every member of `expected` (objects compared member by member). */
function holds(actual, expected) {
  if (expected === null || typeof expected !== 'object') return Object.is(actual, expected);
  if (actual === null || typeof actual !== 'object') return false;
  return Object.entries(expected).every(([key, value]) => holds(actual[key], value));
}

async function waitForFile(home, key, expected) {
  try {
    await waitFor(() => holds(stored(home, key), expected), { what: `"${key}" in the settings file`, timeout: 15000 });
  } catch (error) {
    assert.deepEqual(stored(home, key), expected, error.message);
  }
}

describe('the settings dialog in the program', { timeout: 300000 }, () => {
  let cups;
  before(async () => {
    cups = await startCups(['Capture', 'Kitchen']);
  });
  after(async () => {
    await cups?.stop();
  });

  test('every panel writes its controls to the settings file and shows them again after a restart, on General', async () => {
    const { home, document } = prepareHome('print-settings');
    let app = await start(home, document, { extraEnv: cups.env });
    try {
      const dialog = new SettingsDriver(app.session);
      await dialog.open();
      assert.equal(await dialog.activeTab(), 'general');
      await dialog.choose('Progression Calculation Mode', 'By task count (hierarchical total completed tasks)');
      await dialog.choose('Update Channel', 'Beta');
      await dialog.tab('interface');
      await dialog.toggle('Hide Connectors');
      await dialog.toggle('Hide Columns Progress Bar');

      await dialog.tab('printing');
      assert.equal(await dialog.modeShows(), 'PDF');
      await dialog.toggle('Open PDF After Export');
      const folder = join(home.base, 'tickets out');
      mkdirSync(folder);
      await dialog.click(await app.session.find('.settings-dialog .settings-inline button'));
      await chooseFolder('Choose output directory', folder);
      await waitFor(async () => (await dialog.fieldShows('Output Directory')) === folder, { what: 'the chosen folder' });
      await dialog.choose('Page Format', 'Letter');
      await dialog.choose('Tasks Per Page', '2 x 2');
      await dialog.step('Breadcrumb', '+', 2);
      await dialog.typeInto('Title', '24');

      await dialog.chooseMode('Receipt Printer (USB)');
      await dialog.choose('Printer', 'Kitchen');
      await dialog.choose('Printer Model', 'Star TSP650II');
      await dialog.choose('Title Font Size', 'Medium (2)');
      await dialog.toggle('Advanced Options');
      await dialog.choose('Printer Language', 'StarLine');
      await dialog.typeInto('Paper Width (Characters)', '42');
      await dialog.step('Feed Before Cut', '+', 2);
      await dialog.choose('Newline Character', 'CR+LF (\\r\\n)');
      await dialog.choose('Image Mode', 'Raster');
      await dialog.choose('Print Type', 'Image (customizable, all characters supported)');
      await dialog.typeInto('DPI', '300');
      await dialog.step('Padding Left', '+');

      await dialog.chooseMode('Receipt Printer (Bluetooth)');
      await dialog.choose('Printer Model', 'Star mPOP');
      await dialog.choose('Print Type', 'Image (customizable, all characters supported)');
      await dialog.typeInto('Width', '80');
      await dialog.step('Checklist', '-');
      await dialog.toggle('Advanced Options');
      assert.ok(!(await dialog.text()).includes('Printer Language'), 'no language row for Bluetooth printers');
      await dialog.typeInto('Paper Width (Characters)', '35');

      await dialog.chooseMode('Receipt Printer (Mac Alternative)');
      await dialog.choose('Printer', 'Capture');
      await dialog.toggle('Prevent Trim');
      await dialog.typeInto('DPI', '300');
      await dialog.step('Padding Top (mm)', '+');
      await dialog.step('Checklist', '+');

      await dialog.chooseMode('MQTT');
      await dialog.typeInto('Broker URL', 'mqtts://broker.local:8883');
      await dialog.typeInto('Topic', 'todos/print');
      await dialog.choose('QoS', 'QoS 2');
      await dialog.toggle('Retain');
      await dialog.typeInto('Username', 'printer');
      await dialog.typeInto('JSON Template', '{"png":"${image_base64}","at":${timestamp}}');
      await dialog.step('DPI', '+');
      await dialog.step('Padding Bottom', '+');
      await dialog.leaveField();

      await waitForFile(home, 'progressionMode', 'by_task_count');
      await waitForFile(home, 'updateChannel', 'beta');
      await waitForFile(home, 'hideConnectors', true);
      await waitForFile(home, 'columnsProgressBar', 'hide');
      await waitForFile(home, 'printing', {
        mode: 'mqtt',
        files: { openAfterExport: false, outputDirectory: folder, pageFormat: 'Letter', tasksPerPage: '2x2', image: { fonts: { breadcrumbSize: 14, titleSize: 24, checklistSize: 14 } } },
        receipt: {
          printerId: 'Kitchen',
          model: 'star-tsp650ii',
          printType: 'image',
          direct: { fonts: { breadcrumbSize: 1, titleSize: 2, checklistSize: 2 } },
          advanced: { enabled: true, language: 'star-line', columns: 42, feedBeforeCut: 6, newline: '\\r\\n', imageMode: 'raster' },
          image: { dpi: 300, paddingLeftMm: 4.5 },
        },
        bluetooth: { model: 'star-mpop', printType: 'image', image: { widthMm: 80, fonts: { checklistSize: 13 } }, advanced: { enabled: true, columns: 35 } },
        lp: { printerId: 'Capture', preventTrim: false, image: { dpi: 300, paddingTopMm: 2.5, fonts: { checklistSize: 15 } } },
        mqtt: {
          brokerUrl: 'mqtts://broker.local:8883',
          topic: 'todos/print',
          qos: 2,
          retain: true,
          auth: { username: 'printer', password: '' },
          jsonTemplate: '{"png":"${image_base64}","at":${timestamp}}',
          image: { dpi: 204, paddingBottomMm: 2.5 },
        },
      });
      const printing = stored(home, 'printing');
      // Each mode's image record is its own; the typed resolutions did not leak.
      assert.equal(printing.mqtt.image.dpi, 204);
      assert.equal(printing.bluetooth.image.dpi, 203);
      assert.equal(printing.receipt.advanced.newline.length, 4);
      assert.equal(printing.bluetooth.advanced.language, undefined);
      await dialog.close();

      await app.stop();
      app = await start(home, document, { extraEnv: cups.env });
      const again = new SettingsDriver(app.session);
      await again.open();
      assert.equal(await again.activeTab(), 'general');
      assert.equal(await again.selectShows('Progression Calculation Mode'), 'By task count (hierarchical total completed tasks)');
      assert.equal(await again.selectShows('Update Channel'), 'Beta');
      await again.tab('interface');
      assert.equal(await again.switchOn('Hide Connectors'), true);
      assert.equal(await again.switchOn('Hide Columns Progress Bar'), true);

      await again.tab('printing');
      assert.equal(await again.modeShows(), 'MQTT');
      assert.equal(await again.fieldShows('Broker URL'), 'mqtts://broker.local:8883');
      assert.equal(await again.fieldShows('Topic'), 'todos/print');
      assert.equal(await again.selectShows('QoS'), 'QoS 2');
      assert.equal(await again.switchOn('Retain'), true);
      assert.equal(await again.fieldShows('Username'), 'printer');
      assert.equal(await again.fieldShows('JSON Template'), '{"png":"${image_base64}","at":${timestamp}}');
      assert.equal(await again.fieldShows('DPI'), '204');
      assert.equal(await again.fieldShows('Padding Bottom'), '2.5');

      await again.chooseMode('PDF');
      assert.equal(await again.switchOn('Open PDF After Export'), false);
      assert.equal(await again.fieldShows('Output Directory'), folder);
      assert.equal(await again.selectShows('Page Format'), 'Letter');
      assert.equal(await again.selectShows('Tasks Per Page'), '2 x 2');
      assert.equal(await again.fieldShows('Breadcrumb'), '14');
      assert.equal(await again.fieldShows('Title'), '24');

      await again.chooseMode('Receipt Printer (USB)');
      assert.equal(await again.selectShows('Printer'), 'Kitchen');
      assert.equal(await again.selectShows('Printer Model'), 'Star TSP650II');
      assert.equal(await again.selectShows('Print Type'), 'Image (customizable, all characters supported)');
      assert.equal(await again.fieldShows('DPI'), '300');
      assert.equal(await again.fieldShows('Padding Left'), '4.5');
      assert.equal(await again.switchOn('Advanced Options'), true);
      assert.equal(await again.selectShows('Printer Language'), 'StarLine');
      assert.equal(await again.fieldShows('Paper Width (Characters)'), '42');
      assert.equal(await again.fieldShows('Feed Before Cut'), '6');
      assert.equal(await again.selectShows('Newline Character'), 'CR+LF (\\r\\n)');
      assert.equal(await again.selectShows('Image Mode'), 'Raster');
      await again.choose('Print Type', 'Direct (very fast)');
      assert.equal(await again.selectShows('Title Font Size'), 'Medium (2)');

      await again.chooseMode('Receipt Printer (Bluetooth)');
      assert.equal(await again.selectShows('Printer Model'), 'Star mPOP');
      assert.equal(await again.selectShows('Print Type'), 'Image (customizable, all characters supported)');
      assert.equal(await again.fieldShows('Width'), '80');
      assert.equal(await again.fieldShows('Checklist'), '13');
      assert.equal(await again.switchOn('Advanced Options'), true);
      assert.equal(await again.fieldShows('Paper Width (Characters)'), '35');

      await again.chooseMode('Receipt Printer (Mac Alternative)');
      assert.equal(await again.selectShows('Printer'), 'Capture');
      assert.equal(await again.switchOn('Prevent Trim'), false);
      assert.equal(await again.fieldShows('DPI'), '300');
      assert.equal(await again.fieldShows('Padding Top (mm)'), '2.5');
      assert.equal(await again.fieldShows('Checklist'), '15');
    } finally {
      await app.stop();
      rmSync(home.base, { recursive: true, force: true });
    }
  });

  test('number fields: an emptied field stores nothing and shows the stored value on leaving; typed text is kept in range', async () => {
    const { home, document } = prepareHome('print-settings-numbers', { printing: { value: { mode: 'lp_printer' } } });
    const app = await start(home, document, { extraEnv: cups.env });
    try {
      const dialog = new SettingsDriver(app.session);
      await dialog.open();
      await dialog.tab('printing');
      await dialog.step('Padding Left (mm)', '+');
      await waitForFile(home, 'printing', { lp: { image: { paddingLeftMm: 4.5 } } });
      await dialog.typeInto('DPI', '');
      await dialog.leaveField();
      assert.equal(await dialog.fieldShows('DPI'), '203');
      // Past the store's save delay the file still holds the resolution.
      await sleep(1000);
      assert.equal(stored(home, 'printing').lp.image.dpi, 203);
      // "-5" is held at the minimum; the field takes no "e", so "1e3" is 13, held
      // at 72; letters are not taken at all and leave the stored value.
      for (const [typed, expected] of [['-5', 72], ['1e3', 72], ['600000', 600], ['abc', 600]]) {
        await dialog.typeInto('DPI', typed);
        await dialog.leaveField();
        await waitFor(async () => (await dialog.fieldShows('DPI')) === String(expected), { what: `DPI after "${typed}"` });
        await waitForFile(home, 'printing', { lp: { image: { dpi: expected } } });
      }
      // The store saves some time after the last change: give it that time.
      await sleep(1000);
      await waitForFile(home, 'printing', { lp: { image: { dpi: 600, paddingLeftMm: 4.5 } } });
      const text = readFileSync(join(home.dataDir, 'configuration.json'), 'utf8');
      assert.ok(!/"dpi":\s*0\b/.test(text), 'no 0 was stored');
    } finally {
      await app.stop();
      rmSync(home.base, { recursive: true, force: true });
    }
  });

  test('the MQTT password goes to the Secret Service, the settings file keeps "password":""', async () => {
    const secrets = await startSecretService();
    const launcher = launcherWith({ DBUS_SESSION_BUS_ADDRESS: secrets.address }, appBinary);
    // A settings file from before the credential store: the password in the clear.
    const { home, document } = prepareHome('print-settings-mqtt', {
      printing: { value: { mode: 'mqtt', mqtt: { brokerUrl: 'mqtt://127.0.0.1:1883', topic: 't', auth: { username: 'printer', password: 'legacy-S3cret' } } } },
    });
    const app = await start(home, document, { binary: launcher });
    const seen = new Set();
    const watcher = setInterval(() => {
      try {
        seen.add(readFileSync(join(home.dataDir, 'configuration.json'), 'utf8'));
      } catch {}
    }, 10);
    try {
      const dialog = new SettingsDriver(app.session);
      await dialog.open();
      await dialog.tab('printing');
      assert.equal(await dialog.fieldShows('Password'), 'legacy-S3cret');
      await waitFor(() => lookupMqttPassword(secrets.address) === 'legacy-S3cret', { what: 'the moved password in the keyring' });
      await waitForFile(home, 'printing', { mqtt: { auth: { username: 'printer', password: '' } } });

      const typed = 'n3w pass-phrase, typed fast!';
      await dialog.typeInto('Password', typed);
      await waitFor(() => lookupMqttPassword(secrets.address) === typed, { what: 'the typed password in the keyring' });
      await sleep(1000);
      assert.equal(lookupMqttPassword(secrets.address), typed);
      assert.equal(
        await app.session.execute(`return document.querySelector('input[title="MQTT password"]').type;`),
        'password',
      );
      await dialog.close();
      await dialog.open();
      assert.equal(await dialog.activeTab(), 'printing');
      await waitFor(async () => (await dialog.fieldShows('Password')) === typed, { what: 'the stored password in the field' });

      clearInterval(watcher);
      seen.add(readFileSync(join(home.dataDir, 'configuration.json'), 'utf8'));
      const final = settingsFile(home);
      assert.deepEqual(final.printing.value.mqtt.auth, { username: 'printer', password: '' });
      assert.match(JSON.stringify(final.printing.value.mqtt), /"password":""/);
      assert.ok(!JSON.stringify(final).includes('legacy-S3cret'), 'the legacy password was blanked');
      assert.ok(seen.size > 1, 'the file was watched while it changed');
      for (const version of seen) assert.ok(!version.includes('n3w pass'), 'no typed text in any version of the settings file');
      for (const name of readdirSync(home.logDir)) {
        const log = readFileSync(join(home.logDir, name), 'utf8');
        assert.ok(!log.includes('n3w pass') && !log.includes('legacy-S3cret'), `no password in ${name}`);
      }
    } finally {
      clearInterval(watcher);
      await app.stop();
      await secrets.stop();
      rmSync(home.base, { recursive: true, force: true });
      rmSync(dirname(launcher), { recursive: true, force: true });
    }
  });
});
