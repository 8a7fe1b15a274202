// A hostile page script and a hostile process of the same user, against the
// real program: every message is answered with an error (or refused), and the
// program goes on. Each case runs in a program of its own, so that a crash is
// the crash of that case. scripts/sanitize.sh runs this file against the
// program built with AddressSanitizer and UndefinedBehaviorSanitizer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { fixtureBinary, makeHome, startDriven, waitFor, waitForPage } from './harness.mjs';

const deep = (depth) => '['.repeat(depth) + ']'.repeat(depth);

// Posts a message as it stands, past the bridge script; gives the answer.
const post = (session, message) =>
  session.evaluate(`(m) => window.webkit.messageHandlers.vellanes.postMessage(m).then((r) => JSON.parse(r))`, message);

const call = (session, cmd, args = {}) => post(session, JSON.stringify({ cmd, args, bytes: false }));

async function withProgram(name, body) {
  const home = makeHome(`hostile-${name}`);
  const driven = await startDriven(home, { binary: fixtureBinary });
  try {
    await waitForPage(driven.session);
    await body(driven.session, home);
    // Still there: it answers the next call.
    assert.deepEqual(await call(driven.session, 'plugin:app|version'), { ok: true, value: '0.8.6' });
  } finally {
    await driven.stop();
  }
}

const cases = [
  ['a "bytes" member that is not a boolean', () => JSON.stringify({ cmd: 'plugin:app|version', args: {}, bytes: 'yes' }),
    /^Malformed command call: .*invalid type for bytes/],
  ['set_size with a "type" that is not a text',
    () => JSON.stringify({ cmd: 'plugin:window|set_size', args: { value: { type: 5, width: 300, height: 200 } } }),
    /^invalid type for type: expected a string/],
  ['set_position with a "type" that is an object',
    () => JSON.stringify({ cmd: 'plugin:window|set_position', args: { value: { type: {}, x: 1, y: 1 } } }),
    /^invalid type for type: expected a string/],
  ['a window size beyond what a window takes',
    () => JSON.stringify({ cmd: 'plugin:window|set_size', args: { value: { type: 'Logical', width: 1e300, height: 10 } } }),
    /^invalid width: /],
  ['a window position beyond what a window takes',
    () => JSON.stringify({ cmd: 'plugin:window|set_position', args: { value: { type: 'Physical', x: -1e300, y: 0 } } }),
    /^invalid x: /],
  ['a store value nested 100,000 deep',
    () => `{"cmd":"plugin:store|set","args":{"rid":1,"key":"k","value":${deep(100000)}}}`,
    /nested deeper than 256 levels/],
  ['an event payload nested 100,000 deep',
    () => `{"cmd":"plugin:event|emit","args":{"event":"x","payload":${deep(100000)}}}`,
    /nested deeper than 256 levels/],
  ['a log level far out of range', () => JSON.stringify({ cmd: 'plugin:log|log', args: { level: 1e300, message: 'm' } }),
    null],
];

for (const [name, message, error] of cases) {
  test(`hostile page: ${name}`, async () => {
    await withProgram(name.replace(/\W+/g, '-').slice(0, 30), async (session) => {
      const answer = await post(session, message());
      if (error === null) return assert.equal(answer.ok, true, JSON.stringify(answer));
      assert.equal(answer.ok, false);
      assert.match(answer.error, error);
    });
  });
}

test('hostile page: a NUL byte in a path never reaches the file system', async () => {
  await withProgram('nul', async (session, home) => {
    const doc = join(home.base, 'notes.vel');
    writeFileSync(doc, '[]');
    // Cut at the NUL, the save would rewrite the document in place.
    const write = await call(session, 'atomic_write', { filePath: `${doc}\u0000.tmp`, content: '[1]' });
    assert.equal(write.ok, false);
    assert.match(write.error, /^invalid args `filePath` for command `atomic_write`: invalid value: a path must not contain a NUL byte/);
    assert.equal(readFileSync(doc, 'utf8'), '[]');
    const read = await call(session, 'plugin:fs|read_text_file', { path: '/etc/hostname\u0000.vel' });
    assert.equal(read.ok, false);
    assert.match(read.error, /a path must not contain a NUL byte/);
    const open = await call(session, 'plugin:dialog|open', { defaultPath: `${home.base}\u0000/x` });
    assert.equal(open.ok, false);
    assert.match(open.error, /a path must not contain a NUL byte/);
  });
});

// The address that takes a call with a document's text as a request body.
test('hostile page: a call to the request address that is not a POST of a call writes nothing', async () => {
  await withProgram('request', async (session, home) => {
    const doc = join(home.base, 'notes.vel');
    writeFileSync(doc, '[]');
    const line = JSON.stringify({ cmd: 'atomic_write', args: { filePath: doc }, bytes: false, text: 'content' });
    const body = `\u0001${line}\n["overwritten"]`;
    // Another method, and a body that is no call, from the page itself.
    const answers = await session.evaluate(`async (body) => {
      const address = location.protocol + '//' + location.host + '/.call';
      const read = (response) => response.text().then((text) => JSON.parse(text));
      return [
        await fetch(address).then(read),
        await fetch(address, { method: 'PUT', body }).then(read),
        await fetch(address, { method: 'POST', body: '\u0001{"cmd":"atomic_write"}' }).then(read),
      ];
    }`, body);
    assert.deepEqual(answers, [
      { ok: false, error: 'A call must be sent with POST, not GET' },
      { ok: false, error: 'A call must be sent with POST, not PUT' },
      { ok: false, error: 'Malformed command call: expected {"cmd": text, "args": object}: the call\'s line has no end' },
    ]);
    assert.equal(readFileSync(doc, 'utf8'), '[]');
    // The page's own call through the same address still writes.
    await session.evaluate(`(path) => window.__VELLANES__.invoke('atomic_write', { filePath: path, content: '["mine"]' }, { rawText: 'content' })`, doc);
    assert.equal(readFileSync(doc, 'utf8'), '["mine"]');
  });
});

test('hostile process: a malformed hand-off on the single-instance socket', async () => {
  await withProgram('handoff', async (session, home) => {
    const socketPath = join(home.env.XDG_RUNTIME_DIR, 'com.vellanes.sock');
    for (const line of ['{"args":[],"cwd":5}', '{"args":[7]}', `{"args":${deep(100000)}}`]) {
      const reply = await new Promise((resolve, reject) => {
        const socket = connect(socketPath, () => socket.end(`${line}\n`));
        let text = '';
        socket.on('data', (d) => (text += d));
        socket.on('close', () => resolve(text));
        socket.on('error', reject);
      });
      assert.equal(reply, '', `refused without an answer: ${line.slice(0, 30)}`);
    }
    await waitFor(async () => (await call(session, 'plugin:app|version')).ok, { what: 'the program after the hand-offs' });
  });
});
