// The page reaches native commands and the shell's services through the bridge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fixtureBinary, makeHome, startDriven, waitForPage } from './harness.mjs';

const call = (session, command, args = {}) =>
  session.evaluate(`(c, a) => window.__VELLANES__.invoke(c, a)`, command, args);

const failure = async (session, command, args = {}) => {
  try {
    await call(session, command, args);
  } catch (e) {
    return e.hostError;
  }
  throw new Error(`${command} did not fail`);
};

test('commands, service calls and the start-up document through the real bridge', async () => {
  const home = makeHome('bridge');
  const doc = join(home.base, 'notes.vel');
  writeFileSync(doc, '[]');
  const { session, stop } = await startDriven(home, { binary: fixtureBinary, args: [doc] });
  try {
    await waitForPage(session);
    assert.equal(await call(session, 'get_startup_file'), doc);
    assert.equal(await call(session, 'get_startup_file'), null);
    assert.equal(await call(session, 'plugin:app|name'), 'Vellanes');
    assert.equal(await failure(session, 'Print'), 'Command Print not found');
    assert.equal(await failure(session, 'print'),
      'invalid args `printer` for command `print`: command print missing required key printer');
    assert.equal(await failure(session, 'plugin:fs|read_file', { path: doc }),
      'Command plugin:fs|read_file not allowed by ACL');
    assert.equal(await failure(session, 'plugin:window-state|restore_state'), 'plugin window-state not found');

    const rid = await call(session, 'plugin:store|load', { path: 'configuration.json' });
    await call(session, 'plugin:store|set', { rid, key: 'showHelp', value: { value: false } });
    await call(session, 'plugin:store|save', { rid });
    const saved = JSON.parse(readFileSync(join(home.dataDir, 'configuration.json'), 'utf8'));
    assert.deepEqual(saved.showHelp, { value: false });

    // A document saved from the page lands whole.
    await call(session, 'atomic_write', { filePath: doc, content: '[{"ü":1}]' });
    assert.equal(readFileSync(doc, 'utf8'), '[{"ü":1}]');
  } finally {
    await stop();
  }
});
