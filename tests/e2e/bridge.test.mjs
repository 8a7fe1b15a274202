// The page reaches native commands and the shell's services through the bridge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fixtureBinary, makeHome, readLog, startApp, startDriven, waitFor, waitForPage } from './harness.mjs';
import { spawnSync } from 'node:child_process';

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

    // Its text sent as it is lands byte for byte: quotes, backslashes, escapes
    // that must stay escapes, control characters, line ends, non-BMP text.
    const awkward = '[{"text":"\\"q\\" \\\\ \\u0000 \\n"}]\n"raw \\ \t\r\n\u0001\u001b\u007f Grüße \ufffd 😀 𝄞 \u2028\u2029 \u0001{"cmd":1}\n';
    const rawCall = (args) => session.evaluate(
      `(a) => window.__VELLANES__.invoke('atomic_write', a, { rawText: 'content' })`, args);
    assert.deepEqual(await rawCall({ filePath: doc, content: awkward, expectedVersion: '' }),
      { written: true, version: (await call(session, 'read_document', { filePath: doc })).version });
    assert.deepEqual(readFileSync(doc), Buffer.from(awkward, 'utf8'));
    // Read back as a message's answer and as a request's response (a long
    // answer), the text is the same, and so is a refusal.
    const read = (args, options) => session.evaluate(
      `(a, o) => window.__VELLANES__.invoke('read_document', a, o ?? undefined)`, args, options ?? null);
    const refusal = async (args, options) => {
      try {
        await read(args, options);
      } catch (e) {
        return e.hostError;
      }
      throw new Error('read_document did not fail');
    };
    for (const options of [undefined, { longAnswer: true }]) {
      assert.equal((await read({ filePath: doc }, options)).content, awkward, JSON.stringify(options));
      assert.match(await refusal({ filePath: join(home.base, 'missing.vel') }, options), /does not exist/, JSON.stringify(options));
    }
    // Handed over as it arrives, the text is the same bytes, in order, after
    // the same answer's other members; a refusal is one as before.
    const streamed = { longAnswer: true, streamText: true };
    const arrived = await session.evaluate(
      `async (a, o) => {
        const answer = await window.__VELLANES__.invoke('read_document', a, o);
        const bytes = [];
        for await (const chunk of answer.content) bytes.push(...chunk);
        return { ...answer, content: bytes };
      }`, { filePath: doc }, streamed);
    assert.deepEqual(Buffer.from(arrived.content), Buffer.from(awkward, 'utf8'));
    assert.equal(arrived.version, (await call(session, 'read_document', { filePath: doc })).version);
    assert.equal(typeof arrived.target, 'string');
    assert.match(await refusal({ filePath: join(home.base, 'missing.vel') }, streamed), /does not exist/);
    // The path rules hold as for any call.
    await assert.rejects(rawCall({ filePath: `${doc}\u0000.tmp`, content: '[]' }), (e) =>
      /^invalid args `filePath` for command `atomic_write`: invalid value: a path must not contain a NUL byte/.test(e.hostError));
    assert.deepEqual(readFileSync(doc), Buffer.from(awkward, 'utf8'));
  } finally {
    await stop();
  }
});

test('bad calls get clear answers and never stop the host', async () => {
  const home = makeHome('badcalls');
  const { session, stop } = await startDriven(home, { binary: fixtureBinary });
  try {
    await waitForPage(session);
    const raw = (message) => session.evaluate(
      `(m) => window.webkit.messageHandlers.vellanes.postMessage(m).then((r) => JSON.parse(r))`, message);
    assert.deepEqual(await raw('not json'),
      { ok: false, error: 'Malformed command call: expected {"cmd": text, "args": object}: not valid JSON' });
    assert.equal((await raw(JSON.stringify({ cmd: 42 }))).ok, false);
    assert.match(await failure(session, 'print_image_to_printer',
      { printerName: 'P', pngData: [1], widthMm: 4294967296, heightMm: 1 }), /^invalid args `widthMm`/);
    assert.match(await failure(session, 'print', { printer: 'P', data: [1, 256] }), /^invalid args `data`/);
    assert.equal(await failure(session, 'no_such_command'), 'Command no_such_command not found');
    // The host is still there.
    assert.equal(await call(session, 'plugin:app|version'), '0.8.6');
  } finally {
    await stop();
  }
});

test('the general services: clipboard, logging and the operating-system facts', async () => {
  const home = makeHome('services');
  const { session, stop } = await startDriven(home, { binary: fixtureBinary });
  try {
    await waitForPage(session);
    assert.equal(await session.execute('return window.__VELLANES_OS__.platform'), 'linux');
    await call(session, 'plugin:clipboard-manager|write_text', { text: '- [ ] milk' });
    assert.equal(await call(session, 'plugin:clipboard-manager|read_text'), '- [ ] milk');
    await call(session, 'plugin:log|log', { level: 3, message: 'from the page', location: 'e2e' });
    await waitFor(() => readLog(home, 'Vellanes.log').includes('[webview:e2e][INFO] from the page'), { what: 'the page log line' });
  } finally {
    await stop();
  }
});

test('a restarted program is not refused by the single-instance guard', async () => {
  const home = makeHome('restart');
  const { session, stop } = await startDriven(home, { binary: fixtureBinary });
  try {
    await waitForPage(session);
    const before = (readLog(home, 'Vellanes.log').match(/🏁 APP - Setup completed successfully/g) || []).length;
    // The driven page goes away with its process, so the answer may not come back.
    await call(session, 'plugin:process|restart').catch(() => {});
    await waitFor(() => (readLog(home, 'Vellanes.log').match(/🏁 APP - Setup completed successfully/g) || []).length > before,
      { what: 'the restarted program', timeout: 30000 });
    // The restarted program holds the identity: a further start hands over and ends with 0.
    const second = startApp(home, ['x.vel'], { binary: fixtureBinary });
    assert.equal((await second.exited).code, 0);
  } finally {
    await stop();
  }
});

test('an argument that is not valid text never ends the process', async () => {
  const home = makeHome('bytes');
  const script = `exec "$0" "$(printf 'bad\\377name.vel')"`;
  const env = { ...process.env, ...home.env };
  const child = spawnSync('/bin/bash', ['-c', script, fixtureBinary], { env, timeout: 15000, killSignal: 'SIGKILL' });
  // It is still running when the time-out ends it, not ended by the argument.
  assert.equal(child.signal, 'SIGKILL');
  const log = readLog(home, 'Vellanes.log');
  assert.match(log, /🏁 APP - Setup completed successfully/);
  assert.match(log, /bad\uFFFDname\.vel/);
});
