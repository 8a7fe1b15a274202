// Slow network work never holds up a save: with an update host that takes
// connections and never answers, eight update checks hang, then an edit made
// with real keys and Alt+F4 still reach the document on disk.
//
// The program is the test build, which reads the update host from
// VELLANES_TEST_UPDATE_HOST.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { buildDir, makeHome, programEnded, sleep, startDriven, waitFor, waitForPage, windowsNamed } from './harness.mjs';
import { id, item, readDocument } from './documents.mjs';

const run = promisify(execFile);

function whyNot() {
  const cache = join(buildDir, 'CMakeCache.txt');
  if (!existsSync(cache) || !/^VELLANES_TEST_HOOKS:BOOL=ON$/m.test(readFileSync(cache, 'utf8')))
    return `${buildDir} is not a test build (scripts/test.sh builds one with -DVELLANES_TEST_HOOKS=ON)`;
  return false;
}

/** A host on the loopback interface that accepts every connection and never sends a byte. */
async function silentHost() {
  const sockets = new Set();
  let accepted = 0;
  const server = createServer((socket) => {
    accepted += 1;
    sockets.add(socket);
    socket.on('error', () => undefined);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `https://127.0.0.1:${server.address().port}`,
    accepted: () => accepted,
    stop: () => {
      for (const socket of sockets) socket.destroy();
      server.close();
    },
  };
}

test('eight update checks hanging on a silent host, then an edit and Alt+F4: the edit is in the file', { skip: whyNot() }, async () => {
  const home = makeHome('hung');
  const host = await silentHost();
  const file = join(home.base, 'list.vel');
  writeFileSync(file, JSON.stringify([item('alpha', 'root', 'a0', 'Alpha'), item('beta', 'root', 'a1', 'Beta')]));
  const { session, stop } = await startDriven(home, { args: [file], extraEnv: { VELLANES_TEST_UPDATE_HOST: host.url } });
  try {
    await waitForPage(session, '.item-container[data-state="selected"]');
    // The check at start and eight more, each reaching the host, none ever answered by it.
    await waitFor(() => host.accepted() >= 1, { what: 'the check at start' });
    for (let i = 0; i < 8; i++) {
      await session.execute(`window.__VELLANES__.invoke('check_for_update', {}).catch(() => {});`);
      await sleep(200);
    }
    assert.ok(host.accepted() >= 8, `${host.accepted()} checks reached the update host`);

    const [window] = await waitFor(async () => {
      const ids = await windowsNamed('Vellanes', { onlyVisible: true });
      return ids.length ? ids : null;
    }, { what: 'the window' });
    await run('xdotool', ['windowactivate', '--sync', window]);
    await sleep(200);
    await run('xdotool', ['key', '--clearmodifiers', 'Return']);
    await waitFor(
      () => session.execute(`return document.activeElement?.closest('.item-container')?.getAttribute('data-state') === 'editing';`),
      { what: 'the editor' },
    );
    await run('xdotool', ['type', '--delay', '20', ' edited']);
    await run('xdotool', ['key', '--clearmodifiers', 'Escape']);
    await waitFor(
      () => session.execute(`return document.querySelector('.item-container[data-id="${id('alpha')}"] .editor')?.textContent;`)
        .then((text) => text === 'Alpha edited'),
      { what: 'the edited text in the page' },
    );
    // Closed at once, before the autosave's delay has passed.
    await run('xdotool', ['key', '--clearmodifiers', 'alt+F4']);
    await waitFor(async () => programEnded(home), { what: 'the program to end', timeout: 15000 });
    assert.equal(readDocument(file).find((record) => record.id === id('alpha')).text, 'Alpha edited');
  } finally {
    await stop();
    host.stop();
  }
});
