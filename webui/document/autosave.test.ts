import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { runInAction } from 'mobx';
import { setHost } from '../host/host';
import { FakeHost } from '../host/fake-host';
import { eventBus } from './event-bus';
import { createTestStore, type TestStore } from './testing';
import { documentText, id, sampleDocument, testTrigger } from './test-fixtures';
import { AUTOSAVE_DELAY_MS } from './autosave';
import { clearPool } from './trigger';

const path = '/docs/list.vel';
const original = documentText(sampleDocument());

let store: TestStore;
let fake: FakeHost;

function edit(name: string, value: string) {
  store.transactions.transaction(() => store.pool.getItemById(id(name))!.updateText(value), testTrigger('Edit'));
}

function open(currentFile: string | null = path) {
  store = createTestStore(currentFile);
  store.pool.JSONToPool(original, path);
}

const writes = () => fake.callsOf('atomic_write').map((c) => c.args as { filePath: string; content: string });
const textsIn = (content: string) => JSON.parse(content).map((r: { text: string }) => r.text);

beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2025-03-01T09:00:00.000Z') });
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  fake = new FakeHost();
  fake.files.set(path, original);
  setHost(fake);
  open();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
});

describe('autosave', () => {
  test('three commits 200 ms apart give one write, 500 ms after the last', async () => {
    expect(AUTOSAVE_DELAY_MS).toBe(500);
    edit('a', '1');
    await vi.advanceTimersByTimeAsync(200);
    edit('a', '2');
    await vi.advanceTimersByTimeAsync(200);
    edit('a', '3');
    await vi.advanceTimersByTimeAsync(499);
    expect(writes()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    // The whole text, the host asked to keep the records (the first save after opening).
    expect(writes()).toEqual([{ filePath: path, content: store.pool.poolToJSON(), keep: true }]);
    // The text goes to the host as it is, not escaped into the call.
    expect(fake.callsOf('atomic_write')[0].rawText).toBe('content');
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.files.get(path)).toBe(store.pool.poolToJSON());
    expect(store.file.lastUpdateDate).toEqual(new Date('2025-03-01T09:00:00.900Z'));
    await vi.advanceTimersByTimeAsync(5000);
    expect(writes()).toHaveLength(1);
  });

  test('each save writes every record as it is now, whatever changed since the last one', async () => {
    const records = () => JSON.stringify(store.pool.items.map((item) => item.toFileRecord()));
    const changes: (() => void)[] = [
      () => edit('a', 'typed'),
      () => store.transactions.transaction(() => store.pool.getItemById(id('b'))!.toggleFinished(), testTrigger('Finish')),
      () => store.transactions.transaction(() => store.pool.getItemById(id('aone'))!.updateParentId(id('b')), testTrigger('Move')),
      () => store.history.undo(),
      () => store.history.redo(),
      () => store.transactions.transaction(() => store.pool.trashItemById(id('atwo')), testTrigger('Trash')),
    ];
    for (const change of changes) {
      change();
      await vi.advanceTimersByTimeAsync(500);
      expect(fake.files.get(path)).toBe(records());
    }
    expect(writes()).toHaveLength(changes.length);
  });

  test('outside the native host nothing is ever saved', async () => {
    setHost(undefined);
    open();
    setHost(fake);
    edit('a', 'x');
    await vi.advanceTimersByTimeAsync(2000);
    expect(store.autosave.saveTimeout).toBeNull();
    expect(writes()).toHaveLength(0);
  });

  test('writes never overlap, and a change made during a write is written after it', async () => {
    fake.hold('atomic_write');
    edit('a', 'first');
    await vi.advanceTimersByTimeAsync(500);
    expect(fake.heldCount('atomic_write')).toBe(1);
    edit('a', 'second');
    await vi.advanceTimersByTimeAsync(500);
    edit('b', 'third');
    await vi.advanceTimersByTimeAsync(500);
    // Still the first write under way; the later saves wait, the newest replacing the older.
    expect(writes()).toHaveLength(1);
    fake.release('atomic_write');
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.maxConcurrent('atomic_write')).toBe(1);
    expect(writes().map((w) => textsIn(w.content).slice(0, 2))).toEqual([
      ['first', 'b'],
      ['second', 'third'],
    ]);
    expect(fake.files.get(path)).toBe(store.pool.poolToJSON());
    expect(store.autosave.hasUnsavedChanges).toBe(false);
  });

  test('a failed save tells the user, keeps the change and is retried with the next one', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const failures: unknown[] = [];
    const off = eventBus.on('saveFailed', (p) => failures.push(p));
    try {
      fake.failCommand('atomic_write', 'No space left on device', 1);
      edit('a', 'lost?');
      await vi.advanceTimersByTimeAsync(500);
      expect(errors).toHaveBeenCalledWith('Autosave: failed to save file ' + path + ': No space left on device');
      expect(errors).toHaveBeenCalledWith('The autosave failed:', 'No space left on device');
      expect(failures).toEqual([{ filePath: path, error: 'No space left on device' }]);
      expect(fake.files.get(path)).toBe(original);
      expect(store.autosave.hasUnsavedChanges).toBe(true);
      expect(store.file.lastUpdateDate).toBeNull();

      edit('b', 'next');
      await vi.advanceTimersByTimeAsync(500);
      expect(textsIn(fake.files.get(path)!).slice(0, 2)).toEqual(['lost?', 'next']);
      expect(store.autosave.hasUnsavedChanges).toBe(false);
    } finally {
      off();
    }
  });

  test.each(['New', 'Open', 'Close', 'New from Template'])(
    '%s right after an edit writes the edit to the old document first',
    async () => {
      edit('a', 'just typed');
      await vi.advanceTimersByTimeAsync(100);
      // What the file commands do: clear the open document in a "file" transaction.
      store.transactions.transaction(
        () => {
          runInAction(() => {
            store.file.currentFile = null;
          });
          store.pool.clear();
        },
        clearPool,
        'file',
      );
      store.history.clear();
      expect(writes()).toHaveLength(1);
      expect(writes()[0].filePath).toBe(path);
      expect(textsIn(writes()[0].content)[0]).toBe('just typed');
      await vi.advanceTimersByTimeAsync(2000);
      expect(writes()).toHaveLength(1);
      expect(textsIn(fake.files.get(path)!)[0]).toBe('just typed');
    },
  );

  test('the document switch waits behind a write under way, with the text from before the switch', async () => {
    fake.hold('atomic_write');
    edit('a', 'one');
    await vi.advanceTimersByTimeAsync(500);
    edit('a', 'two');
    store.transactions.transaction(() => store.pool.clear(), clearPool, 'file');
    runInAction(() => {
      store.file.currentFile = '/docs/other.vel';
    });
    fake.release('atomic_write');
    await vi.advanceTimersByTimeAsync(0);
    expect(writes().map((w) => [w.filePath, textsIn(w.content)[0]])).toEqual([
      [path, 'one'],
      [path, 'two'],
    ]);
    expect(fake.files.has('/docs/other.vel')).toBe(false);
  });

  test('flushPendingSave writes now and reports whether the document is on disk', async () => {
    edit('a', 'now');
    await expect(store.autosave.flushPendingSave()).resolves.toBe(true);
    expect(textsIn(fake.files.get(path)!)[0]).toBe('now');
    expect(store.autosave.saveTimeout).toBeNull();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    fake.failCommand('atomic_write', 'denied', 1);
    edit('a', 'again');
    await expect(store.autosave.flushPendingSave()).resolves.toBe(false);
    await expect(store.autosave.flushPendingSave()).resolves.toBe(true);
    expect(textsIn(fake.files.get(path)!)[0]).toBe('again');
  });
});

describe('the file on disk', () => {
  const disk = () => read(() => ({
    version: store.file.diskVersion,
    conflict: store.file.conflict,
    problem: store.file.saveProblem,
    unsaved: store.autosave.hasUnsavedChanges,
  }));
  const read = <T,>(fn: () => T): T => runInAction(fn);

  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    // Opened as the file commands open it: with the version that was read.
    runInAction(() => store.file.setOpenDocument(path, path, fake.versionOf(path)));
  });

  test('each save writes over the version it last read or wrote, and learns the new one', async () => {
    const read0 = fake.versionOf(path);
    edit('a', 'one');
    await vi.advanceTimersByTimeAsync(500);
    const written1 = fake.versionOf(path);
    edit('a', 'two');
    await vi.advanceTimersByTimeAsync(500);
    expect(fake.callsOf('atomic_write').map((call) => call.args.expectedVersion)).toEqual([read0, written1]);
    expect(written1).not.toBe(read0);
    expect(disk()).toEqual({ version: fake.versionOf(path), conflict: null, problem: null, unsaved: false });
    expect(textsIn(fake.files.get(path)!)[0]).toBe('two');
  });

  test.each<[string, () => void, () => string | null]>([
    ['changed', () => void fake.files.set(path, '[]'), () => fake.versionOf(path)],
    ['deleted', () => void fake.files.delete(path), () => null],
  ])('a file another program %s is neither overwritten nor re-created; the change waits for an answer', async (kind, change, version) => {
    change();
    const onDisk = fake.files.get(path);
    edit('a', 'mine');
    await vi.advanceTimersByTimeAsync(500);
    expect(disk()).toMatchObject({ conflict: { kind, version: version() }, problem: null, unsaved: true });
    expect(fake.files.get(path)).toBe(onDisk);
    // Later changes write nothing until the user has answered.
    edit('b', 'more');
    await vi.advanceTimersByTimeAsync(2000);
    expect(fake.callsOf('atomic_write')).toHaveLength(1);
    expect(fake.files.get(path)).toBe(onDisk);
    expect(await store.autosave.flushPendingSave()).toBe(false);
  });

  test('a failed save is kept as the problem until a save succeeds', async () => {
    fake.failCommand('atomic_write', 'Unable to create temporary file /ro/list.vel.tmp: Permission denied (os error 13)', 2);
    edit('a', 'one');
    await vi.advanceTimersByTimeAsync(500);
    expect(disk().problem).toBe('Unable to create temporary file /ro/list.vel.tmp: Permission denied (os error 13)');
    edit('a', 'two');
    await vi.advanceTimersByTimeAsync(500);
    expect(disk()).toMatchObject({ problem: expect.stringContaining('Permission denied'), unsaved: true });
    edit('a', 'three');
    await vi.advanceTimersByTimeAsync(500);
    expect(disk()).toMatchObject({ problem: null, unsaved: false });
  });

  test('closing the window: true once everything is written; else the question, and the window stays', async () => {
    edit('a', 'written at close');
    expect(await store.file.beforeClose()).toBe(true);
    expect(textsIn(fake.files.get(path)!)[0]).toBe('written at close');

    fake.failCommand('atomic_write', 'Permission denied');
    edit('a', 'cannot be written');
    expect(await store.file.beforeClose()).toBe(false);
    expect(read(() => store.file.closeQuestion)).toBe(true);
  });
});
