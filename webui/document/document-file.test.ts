import { beforeEach, describe, expect, test, vi } from 'vitest';
import { setHost } from '../host/host';
import { FakeHost } from '../host/fake-host';
import { decodeDocumentBytes, DocumentFormatError, parseDocumentElements } from './document-file';
import { createTestStore, type TestStore } from './testing';
import { documentText, id, record, sampleDocument } from './test-fixtures';

describe('document file round trip', () => {
  let store: TestStore;
  beforeEach(() => {
    setHost(undefined);
    store = createTestStore();
  });

  test('a document written by the program loads and writes back byte-identical', () => {
    const text = documentText(sampleDocument());
    store.pool.JSONToPool(text);
    expect(store.pool.poolToJSON()).toBe(text);
  });

  test('an empty document is an empty array both ways', () => {
    store.pool.JSONToPool('[]');
    expect(store.pool.items.length).toBe(0);
    expect(store.pool.poolToJSON()).toBe('[]');
  });

  test('unknown keys are dropped, missing keys filled, the eight keys in order, times as read', () => {
    const text = JSON.stringify([
      { extra: 1, position: 'a0', parent_id: 'root', id: id('a'), createdAt: '2024-05-01T12:00:00+02:00' },
      { id: id('b'), parent_id: 'root', position: 'a1', text: 'B', finished: true, updatedAt: '2024-05-01 10:00:00Z', more: { x: 1 } },
    ]);
    store.pool.JSONToPool(text);
    expect(store.pool.poolToJSON()).toBe(
      '[{"id":"' + id('a') + '","parent_id":"root","position":"a0","text":"","finished":false,' +
        '"finishedAt":null,"createdAt":"2024-05-01T12:00:00+02:00","updatedAt":null},' +
        '{"id":"' + id('b') + '","parent_id":"root","position":"a1","text":"B","finished":true,' +
        '"finishedAt":null,"createdAt":null,"updatedAt":"2024-05-01 10:00:00Z"}]',
    );
  });

  test('after an edit only updatedAt takes the millisecond UTC form; the other times stay as read', () => {
    vi.useFakeTimers({ now: new Date('2025-01-02T03:04:05.678Z') });
    try {
      const created = '2024-05-01T12:00:00+02:00';
      store.pool.JSONToPool(JSON.stringify([record('a', 'root', 'a0', { createdAt: created, finishedAt: created })]));
      store.transactions.transaction(() => store.pool.getItemById(id('a'))!.updateText('new'));
      const [written] = JSON.parse(store.pool.poolToJSON());
      expect(written).toMatchObject({ text: 'new', createdAt: created, finishedAt: created, updatedAt: '2025-01-02T03:04:05.678Z' });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('what cannot be a document is refused, saying which item and field', () => {
  const path = '/home/user/list.vel';
  const good = documentText(sampleDocument());

  test.each([
    ['an empty file', '', /it is empty$/],
    ['only blanks', ' \n\t', /it is empty$/],
    ['not JSON', '[{"id": ', /is not valid JSON/],
    ['an object', '{"items": []}', /holds an object, not a list of items/],
    ['a numeric text', '42', /holds a number, not a list of items/],
    ['an element that is not an object', documentText([record('a', 'root', 'a0'), 7]), /item 2 is a number, not an item record/],
    ['an element without an id', documentText([record('a', 'root', 'a0'), { text: 'x' }]), /item 2 has no id$/],
    ['an id that is not a text', documentText([{ ...record('a', 'root', 'a0'), id: 12 }]), /item 1, field "id": a number where a text is expected/],
    ['duplicate ids', documentText([record('a', 'root', 'a0'), record('b', 'root', 'a1'), record('a', 'root', 'a2')]), /item 3 repeats the id "a0+" of item 1/],
    ['a parent cycle', documentText([record('a', 'b', 'a0'), record('b', 'c', 'a0'), record('c', 'a', 'a0')]), /is inside itself: its parents form a loop/],
    ['an item that is its own parent', documentText([record('a', 'a', 'a0')]), /item 1 \("a0+"\) is inside itself/],
  ])('%s', async (_name, text, problem) => {
    const fake = new FakeHost();
    setHost(fake);
    const store = createTestStore(path);
    fake.files.set(path, good);
    store.pool.JSONToPool(good, path);
    const before = store.pool.poolToJSON();
    vi.useFakeTimers();
    try {
      let error: unknown;
      try {
        store.pool.JSONToPool(text, path);
      } catch (e) {
        error = e;
      }
      expect(error).toBeInstanceOf(DocumentFormatError);
      expect((error as Error).message).toMatch(new RegExp('^Cannot open the document "' + path + '": '));
      expect((error as Error).message).toMatch(problem);
      expect(store.pool.poolToJSON()).toBe(before);
      expect(store.pool.itemsById.size).toBe(sampleDocument().length);
      expect(store.pool.getItemsByParentId('root').map((i) => i.text)).toEqual(['a', 'b']);
      await vi.advanceTimersByTimeAsync(2000);
      expect(fake.callsOf('atomic_write')).toHaveLength(0);
      expect(fake.files.get(path)).toBe(good);
    } finally {
      vi.useRealTimers();
      setHost(undefined);
    }
  });

  test('a parse without a file name still names the problem', () => {
    expect(() => parseDocumentElements('"text"')).toThrow('Cannot open the document: it holds a text, not a list of items');
  });
});

describe('everything else loads, and goes back to the file as it was written', () => {
  let store: TestStore;
  beforeEach(() => {
    setHost(undefined);
    store = createTestStore();
  });

  // Each record is written back unchanged; `shown` is what the item holds.
  test.each([
    ['an id of any form', { ...record('a', 'root', 'a0'), id: 'Not-An-Id', parent_id: 'root' }, { id: 'Not-An-Id' }],
    ['a parent of any form', { ...record('a', 'root', 'a0'), parent_id: 'folder 7' }, { parent_id: 'folder 7' }],
    ['time texts in other forms and other texts', record('a', 'root', 'a0', { createdAt: '2024-05-01', finishedAt: 'yesterday', updatedAt: '20240501T100000Z' }), { createdAt: '2024-05-01', finishedAt: 'yesterday' }],
    ['a position that is no order key', record('a', 'root', 'not a key'), { position: 'not a key' }],
    ['a finished flag of another type', record('a', 'root', 'a0', { finished: 'yes' as never }), { finished: false }],
    ['a text of another type', record('a', 'root', 'a0', { text: 12 as never }), { text: '' }],
    ['a time of another type', record('a', 'root', 'a0', { createdAt: 1714557600 as never }), { createdAt: null }],
    ['a parent of another type', { ...record('a', 'root', 'a0'), parent_id: 5 }, { parent_id: 'root' }],
  ])('%s', (_name, written, shown) => {
    const text = JSON.stringify([written]);
    store.pool.JSONToPool(text);
    const item = store.pool.items[0];
    for (const [key, value] of Object.entries(shown)) expect(item[key as keyof typeof item]).toEqual(value);
    expect(store.pool.poolToJSON()).toBe(text);
  });

  test('a value of the wrong type is written as it was until its field is set', () => {
    store.pool.JSONToPool(JSON.stringify([record('a', 'root', 'a0', { finished: 'yes' as never, text: 12 as never })]));
    expect(JSON.parse(store.pool.poolToJSON())[0]).toMatchObject({ text: 12, finished: 'yes' });
    store.transactions.transaction(() => store.pool.items[0].updateText('now a text'));
    const [written] = JSON.parse(store.pool.poolToJSON());
    expect(written).toMatchObject({ text: 'now a text', finished: 'yes' });
  });
});

describe('the bytes of a document file', () => {
  test.each([
    ['a text', '\uFEFF[]'],
    ['bytes', new Uint8Array([0xef, 0xbb, 0xbf, 0x5b, 0x5d])],
    ['an ArrayBuffer', new Uint8Array([0xef, 0xbb, 0xbf, 0x5b, 0x5d]).buffer],
    ['a byte list', [0xef, 0xbb, 0xbf, 0x5b, 0x5d]],
  ])('are UTF-8 without a byte-order mark, given as %s', (_label, raw) => {
    expect(decodeDocumentBytes(raw)).toBe('[]');
  });

  test('that are not UTF-8 text refuse the file rather than be replaced', () => {
    expect(() => decodeDocumentBytes(new Uint8Array([0x5b, 0x22, 0xe9, 0x22, 0x5d]), '/x.vel')).toThrow(
      'Cannot open the document "/x.vel": it holds bytes that are not UTF-8 text; they would be lost when it is saved',
    );
  });
});
