import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { runInAction } from 'mobx';
import { setHost } from '../host/host';
import { FakeHost } from '../host/fake-host';
import { createTestStore, type TestStore } from './testing';
import { documentText, id, record, sampleDocument, testTrigger } from './test-fixtures';
import type { Item } from './item';

const path = '/docs/list.vel';

let store: TestStore;
let fake: FakeHost;

const saves = () => fake.callsOf('atomic_write').map((call) => call.args as { content: string; base?: string; runs?: number[]; keep?: boolean });
const commit = (change: () => void) => store.transactions.transaction(change, testTrigger('Change'));

function open(records = sampleDocument()) {
  const text = documentText(records);
  fake.files.set(path, text);
  store = createTestStore(path);
  store.pool.JSONToPool(text, path);
}

// A small generator with a seed, so that a failing sequence can be replayed.
function random(seed: number) {
  let state = seed >>> 0;
  return (below: number) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state % below;
  };
}

beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2025-03-01T09:00:00.000Z') });
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  fake = new FakeHost();
  fake.keepsRecords = true;
  setHost(fake);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
});

describe('saving the changes alone', () => {
  test.each([1, 2, 3, 4, 5, 6, 7, 8])('after random commits (seed %i) the file is the whole text, byte for byte', async (seed) => {
    const pick = random(seed);
    const many = Array.from({ length: 60 }, (_, i) => record(`m${i}x`, i % 3 ? 'root' : 'a', `a${String(i).padStart(2, '0')}`));
    open([...sampleDocument(), ...many]);
    let added = 0;
    const any = (): Item => store.pool.items[pick(store.pool.items.length)];
    const changes: (() => void)[] = [
      () => commit(() => any().updateText(`typed ${pick(1000)} "quoted", {odd} [text] ✓`)),
      () => commit(() => any().toggleFinished()),
      () => commit(() => store.pool.addItem(record(`n${added++}x`, 'root', `b${pick(100)}`))),
      () => commit(() => store.pool.addItems(Array.from({ length: 1 + pick(8) }, () => record(`n${added++}x`, 'a', `c${pick(100)}`)))),
      () => commit(() => store.pool.removeItemByItem(any())),
      () => commit(() => store.pool.removeItems(new Set(Array.from({ length: 1 + pick(6) }, any)))),
      () => commit(() => store.pool.trashItemByItem(any())),
      () => store.history.undo(),
      () => store.history.redo(),
    ];
    for (let round = 0; round < 40; round++) {
      for (let n = 1 + pick(3); n > 0; n--) if (store.pool.items.length > 8) changes[pick(changes.length)]();
      await vi.advanceTimersByTimeAsync(500);
      expect(fake.files.get(path), `round ${round}`).toBe(store.pool.poolToJSON());
    }
    // The first save sends the whole text; later ones their changes.
    const sent = saves();
    expect(sent[0].keep).toBe(true);
    expect(sent.filter((save) => save.base !== undefined).length).toBeGreaterThan(sent.length / 2);
  });

  test('a change of one record sends that record alone', async () => {
    open();
    commit(() => store.pool.getItemById(id('b'))!.updateText('first'));
    await vi.advanceTimersByTimeAsync(500);
    commit(() => store.pool.getItemById(id('atwo'))!.updateText('second'));
    await vi.advanceTimersByTimeAsync(500);
    const [, delta] = saves();
    const atwo = store.pool.getItemById(id('atwo'))!;
    expect(delta.content).toBe('[' + atwo.fileRecordText() + ']');
    expect(delta.runs).toEqual([1, 3, 0, 1, 5, 3]);
    expect(fake.files.get(path)).toBe(store.pool.poolToJSON());
  });

  test.each([
    ['the host started again', () => fake.forgetKeptRecords()],
    ['the host failed to apply them', () => fake.failCommand('atomic_write', 'The changes do not fit the kept document', 1)],
  ])('when %s, the same state is written whole', async (_name, spoil) => {
    open();
    commit(() => store.pool.getItemById(id('a'))!.updateText('one'));
    await vi.advanceTimersByTimeAsync(500);
    commit(() => store.pool.getItemById(id('b'))!.updateText('two'));
    spoil();
    await vi.advanceTimersByTimeAsync(500);
    const sent = saves();
    expect(sent.map((save) => (save.base === undefined ? 'whole' : 'changes'))).toEqual(['whole', 'changes', 'whole']);
    expect(fake.files.get(path)).toBe(store.pool.poolToJSON());
    expect(store.autosave.hasUnsavedChanges).toBe(false);
    // And the whole save is kept again: the next one sends its changes.
    commit(() => store.pool.getItemById(id('b'))!.updateText('three'));
    await vi.advanceTimersByTimeAsync(500);
    expect(saves().at(-1)!.base).toBeDefined();
    expect(fake.files.get(path)).toBe(store.pool.poolToJSON());
  });

  test('changes refused after the document changed again are written whole as the document is then', async () => {
    open();
    commit(() => store.pool.getItemById(id('a'))!.updateText('one'));
    await vi.advanceTimersByTimeAsync(500);
    commit(() => store.pool.getItemById(id('b'))!.updateText('two'));
    fake.hold('atomic_write');
    await vi.advanceTimersByTimeAsync(500);
    // While the changes are on their way: an edit, an addition and a removal.
    commit(() => store.pool.getItemById(id('atwo'))!.updateText('three'));
    commit(() => store.pool.addItem(record('late', 'root', 'z0')));
    commit(() => store.pool.removeItemByItem(store.pool.getItemById(id('a'))!));
    const now = store.pool.poolToJSON();
    fake.forgetKeptRecords();
    fake.release('atomic_write');
    await vi.advanceTimersByTimeAsync(0);
    const sent = saves();
    expect(sent.map((save) => (save.base === undefined ? 'whole' : 'changes'))).toEqual(['whole', 'changes', 'whole']);
    expect(sent[2].content).toBe(now);
    // The next save builds on what the whole save wrote.
    commit(() => store.pool.getItemById(id('b'))!.updateText('four'));
    await vi.advanceTimersByTimeAsync(500);
    expect(saves().at(-1)!.base).toBeDefined();
    expect(fake.files.get(path)).toBe(store.pool.poolToJSON());
  });

  test('a save to another place, and a failed write, send the whole text', async () => {
    open();
    commit(() => store.pool.getItemById(id('a'))!.updateText('one'));
    await vi.advanceTimersByTimeAsync(500);
    const elsewhere = '/docs/renamed.vel';
    runInAction(() => store.file.setOpenDocument(elsewhere, elsewhere, null));
    commit(() => store.pool.getItemById(id('a'))!.updateText('two'));
    await vi.advanceTimersByTimeAsync(500);
    expect(saves().at(-1)!.base).toBeUndefined();
    expect(fake.files.get(elsewhere)).toBe(store.pool.poolToJSON());

    // The changes and then the whole text fail: the host's copy is not known any more.
    fake.failCommand('atomic_write', 'No space left on device', 2);
    commit(() => store.pool.getItemById(id('a'))!.updateText('three'));
    await vi.advanceTimersByTimeAsync(500);
    expect(saves().slice(-2).map((save) => save.base === undefined)).toEqual([false, true]);
    expect(store.autosave.hasUnsavedChanges).toBe(true);
    commit(() => store.pool.getItemById(id('a'))!.updateText('four'));
    await vi.advanceTimersByTimeAsync(500);
    expect(saves().at(-1)!.base).toBeUndefined();
    expect(fake.files.get(elsewhere)).toBe(store.pool.poolToJSON());
  });

  test('while a save is under way, the next one sends the whole text of its own moment', async () => {
    open();
    commit(() => store.pool.getItemById(id('a'))!.updateText('one'));
    await vi.advanceTimersByTimeAsync(500);
    fake.hold('atomic_write');
    commit(() => store.pool.getItemById(id('a'))!.updateText('two'));
    await vi.advanceTimersByTimeAsync(500);
    commit(() => store.pool.getItemById(id('b'))!.updateText('three'));
    const flushed = store.autosave.flushPendingSave();
    const expected = store.pool.poolToJSON();
    commit(() => store.pool.getItemById(id('b'))!.updateText('not yet saved'));
    fake.release('atomic_write');
    await vi.advanceTimersByTimeAsync(0);
    await flushed;
    const sent = saves();
    expect(sent.map((save) => (save.base === undefined ? 'whole' : 'changes'))).toEqual(['whole', 'changes', 'whole']);
    expect(sent[2].content).toBe(expected);
    await vi.advanceTimersByTimeAsync(500);
    expect(fake.files.get(path)).toBe(store.pool.poolToJSON());
  });
});
