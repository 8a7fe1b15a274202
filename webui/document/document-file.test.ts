import { beforeEach, describe, expect, test, vi } from 'vitest';
import { setHost } from '../host/host';
import { FakeHost } from '../host/fake-host';
import { DocumentFormatError, parseDocumentText } from './document-file';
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

describe('malformed documents are refused', () => {
  const path = '/home/user/list.vel';
  const good = documentText(sampleDocument());

  test.each([
    ['not JSON', '[{"id": ', /is not valid JSON/],
    ['an object', '{"items": []}', /holds an object, not a list of items/],
    ['a numeric text', '42', /holds a number, not a list of items/],
    ['an element that is not an object', documentText([record('a', 'root', 'a0'), 7]), /item 2 is a number, not an item record/],
    ['a wrong field type', documentText([record('a', 'root', 'a0', { finished: 'yes' as never })]), /item 1 \("a0+"\), field "finished": Expected boolean/],
    ['a numeric text field', documentText([record('a', 'root', 'a0', { text: 12 as never })]), /field "text": Expected string/],
    ['an id of the wrong form', documentText([{ ...record('a', 'root', 'a0'), id: 'Not-An-Id' }]), /item 1 \("Not-An-Id"\), field "id"/],
    ['a missing position', documentText([{ id: id('a'), parent_id: 'root' }]), /field "position"/],
    ['a time that is not a time', documentText([record('a', 'root', 'a0', { createdAt: 'yesterday' })]), /field "createdAt"/],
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
    expect(() => parseDocumentText('"text"')).toThrow('Cannot open the document: it holds a text, not a list of items');
  });
});
