import { describe, expect, test } from 'vitest';
import { readRecordBatches } from './record-batches';

const encoder = new TextEncoder();

/** The text's bytes in chunks of `size` bytes, as a response's body arrives. */
async function* chunksOf(text: string, size: number): AsyncGenerator<Uint8Array> {
  const bytes = encoder.encode(text);
  for (let at = 0; at < bytes.length; at += size) yield bytes.subarray(at, at + size);
}

const records = [
  { id: 'a', parent_id: 'root', position: 'a0', text: 'plain' },
  { id: 'b', parent_id: 'a', position: 'a0', text: 'with "quotes", [brackets] {braces}, a },{ and \\ a backslash' },
  { id: 'c', parent_id: 'root', position: 'a1', text: 'ünïcödé ✓ and 🧾' },
  { id: 'd', parent_id: 'root', position: 'a2', text: '"},{"', nested: { list: [{ x: 1 }, { y: [{ z: ',' }, {}] }] } },
  { id: 'e', parent_id: 'root', position: 'a3', text: '' },
];

describe('reading a document text in batches of whole records', () => {
  // Every chunk size cuts the text somewhere else: inside strings, escapes,
  // multi-byte characters and between records; small batches are cut at
  // every place that looks like the end of a record, inside texts and nested
  // values too.
  test.each([1, 2, 3, 7, 64, 4096])('chunks of %i bytes, batches of every size, give the records as JSON.parse does', async (size) => {
    for (const text of [JSON.stringify(records), '\ufeff\n [' + JSON.stringify(records).slice(1) + ' \n']) {
      for (const batch of [1, 10, 1 << 20]) {
        const read = await readRecordBatches(chunksOf(text, size), batch);
        expect(read?.elements).toEqual(records);
        expect(read?.size).toBe(encoder.encode(text).length);
      }
    }
  });

  test('a list written with spaces between its records is parsed at its end', async () => {
    const pretty = JSON.stringify(records, null, 2);
    for (const batch of [1, 10, 1 << 20]) expect((await readRecordBatches(chunksOf(pretty, 64), batch))?.elements).toEqual(records);
  });

  test('an empty list', async () => {
    expect((await readRecordBatches(chunksOf(' [ ] ', 2)))?.elements).toEqual([]);
  });

  // The caller then reads the text whole, for the exact problem.
  test.each([
    ['no text', ''],
    ['only spaces', '  \n'],
    ['an object', '{"id":"a"}'],
    ['a string', '"[1]"'],
    ['a number', '12'],
    ['an unended list', '[{"id":"a"}'],
    ['an unended string', '[{"id":"a'],
    ['text after the list', '[{"id":"a"}] x'],
    ['a second list', '[][]'],
    ['an empty element', '[{"id":"a"},,{"id":"b"}]'],
    ['a trailing comma', '[{"id":"a"}, ]'],
    ['a leading comma', '[ ,{"id":"a"}]'],
    ['a bad element', '[{"id":"a"},{id:"b"}]'],
    ['bytes that are not UTF-8', new Uint8Array([0x5b, 0x22, 0xff, 0x22, 0x5d])],
    ['part of a byte-order mark', new Uint8Array([0xef, 0xbb, 0x5b, 0x5d])],
    ['a byte-order mark after a space', new Uint8Array([0x20, 0xef, 0xbb, 0xbf, 0x5b, 0x5d])],
    ['a cut record', '[{"id":"a"},{"id":"b"}'.repeat(3)],
  ])('%s: null', async (_, text) => {
    for (const batch of [1, 1 << 20]) {
      const chunks = typeof text === 'string' ? chunksOf(text, 3) : (async function* () { yield text; })();
      expect(await readRecordBatches(chunks, batch)).toBeNull();
    }
  });
});
