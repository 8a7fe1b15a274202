// The system clipboard between the real program and another program on the
// same display: text goes both ways unchanged, line ends included; checklist
// text with CR LF line ends pastes nothing; pasted finished items have no
// finish time. Keys are real (xdotool); the document is read back from disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, sleep, startDriven, waitFor, waitForPage } from './harness.mjs';
import { id, item, readDocument } from './documents.mjs';
import { Desktop, offerFromAnotherProgram, readByAnotherProgram } from './desktop.mjs';

const invoke = (session, command, args = {}) => session.evaluate(`(c, a) => window.__VELLANES__.invoke(c, a)`, command, args);

const DOCUMENT = [item('shopping', 'root', 'a0', 'Shopping'), item('later', 'root', 'a1', 'Later')];

async function openDocument(name) {
  const home = makeHome(name);
  const file = join(home.base, `${name}.vel`);
  writeFileSync(file, JSON.stringify(DOCUMENT));
  const driven = await startDriven(home, { args: [file] });
  await waitForPage(driven.session, `.item-container[data-id="${id('shopping')}"][data-state="selected"]`);
  return { file, ...driven };
}

test('text goes through the clipboard unchanged both ways, CR LF and LF alike', async () => {
  const { session, stop } = await openDocument('clipboard-both-ways');
  try {
    const text = '- [ ] milk\r\n- [x] eggs\nbread\r\n';
    await invoke(session, 'plugin:clipboard-manager|write_text', { text });
    assert.deepEqual(await readByAnotherProgram(), {
      UTF8_STRING: text,
      'text/plain;charset=utf-8': text,
      'text/plain': text,
    });
    assert.equal(await invoke(session, 'plugin:clipboard-manager|read_text'), text);

    const fromOutside = 'one\r\ntwo\nthree\r\n';
    const end = await offerFromAnotherProgram(fromOutside);
    try {
      assert.equal(await invoke(session, 'plugin:clipboard-manager|read_text'), fromOutside);
    } finally {
      end();
    }
  } finally {
    await stop();
  }
});

test('checklist text from another program: with CR LF line ends it pastes nothing; with LF, finished items without a finish time', async () => {
  const { file, session, stop } = await openDocument('clipboard-paste');
  try {
    const desktop = await Desktop.of(session);
    // The CR LF text first: it pastes nothing.
    let end = await offerFromAnotherProgram('- [ ] milk\r\n- [x] eggs\r\n');
    try {
      await desktop.key('ctrl+v');
      await sleep(1000);
    } finally {
      end();
    }
    // Then the same with LF line ends: its items, and only those, reach the file.
    end = await offerFromAnotherProgram('- [ ] bread\n- [x] butter');
    try {
      await desktop.key('ctrl+v');
      const records = await waitFor(
        () => {
          try {
            const read = readDocument(file);
            return read.some((r) => r.text === 'butter') ? read : null;
          } catch {
            return null;
          }
        },
        { what: 'the pasted items in the file', timeout: 10000 },
      );
      assert.deepEqual(records.map((r) => r.text).sort(), ['Later', 'Shopping', 'bread', 'butter']);
      const pasted = (text) => records.find((r) => r.text === text);
      assert.deepEqual(
        ['bread', 'butter'].map((text) => [pasted(text).parent_id, pasted(text).finished, pasted(text).finishedAt]),
        [
          ['root', false, null],
          ['root', true, null],
        ],
      );
    } finally {
      end();
    }
  } finally {
    await stop();
  }
});
