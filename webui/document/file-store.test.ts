import { reaction, runInAction } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { installFakeHost, type FakeHost } from '../host/fake-host';
import { setHost } from '../host/host';
import type { Command } from './command';
import {
  ClearRecentFilesCommand,
  CloseCurrentFileCommand,
  LARGE_DOCUMENT_BYTES,
  NewFileCommand,
  OpenFileCommand,
} from './file-store';
import { createTestStore, type TestStore } from './testing';
import { documentText, id, record, sampleDocument } from './test-fixtures';
import { DocumentTriggers as Triggers } from './entries';

const PATH = '/docs/list.vel';
const OTHER = '/docs/other.vel';
const TEXT = documentText(sampleDocument());
const OTHER_TEXT = documentText([record('x', 'root', 'a0'), record('xone', 'x', 'a0'), record('y', 'root', 'a1')]);

let fake: FakeHost;
let store: TestStore;
let warn: MockInstance;
let messages: { message: string; title?: string; kind?: string }[];

const read = <T>(fn: () => T): T => runInAction(fn);
const settle = () => vi.advanceTimersByTimeAsync(0);
const recent = () => read(() => [...store.configuration.get('recentFiles')]);
const columnIds = () => read(() => store.columns.allColumns.map((column) => column.columnId));
const texts = (parent = 'root') => read(() => store.pool.getItemsByParentId(parent).map((item) => item.text));
const snapshot = () =>
  read(() => ({
    currentFile: store.file.currentFile,
    context: store.ui.context,
    selection: [...store.ui.selection],
    path: [...store.ui.path],
    document: store.pool.poolToJSON(),
    undo: store.history.undoStack.length,
  }));

async function run(command: Command): Promise<void> {
  store.commands.executeCommand(command);
  await settle();
}

const open = (path?: string) => run(new OpenFileCommand(Triggers.OpenFileWithMouse, path === undefined ? undefined : { path }));
const newFile = () => run(new NewFileCommand(Triggers.NewFileWithMouse));

function edit(name: string, value: string) {
  store.transactions.transaction(() => store.pool.getItemById(id(name))!.updateText(value), Triggers.ChangeTextWithKeyboard);
}

beforeEach(async () => {
  vi.useFakeTimers({ now: new Date('2025-03-01T09:00:00.000Z') });
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  fake = installFakeHost();
  messages = [];
  fake.handle('plugin:dialog|message', (args) => {
    messages.push(args as (typeof messages)[number]);
    return 'Ok';
  });
  fake.files.set(PATH, TEXT);
  fake.files.set(OTHER, OTHER_TEXT);
  store = createTestStore(null);
  await settle(); // the settings have loaded
});

afterEach(() => {
  const strictWarnings = warn.mock.calls.filter((call) => /mobx/i.test(String(call[0])));
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
  expect(strictWarnings).toEqual([]);
});

describe('Open', () => {
  test('selects the first top-level item and shows its children in the second column', async () => {
    await open(PATH);
    expect(snapshot()).toMatchObject({ currentFile: PATH, context: 'selection', selection: [id('a')], path: [id('a')], undo: 0 });
    expect(columnIds()).toEqual(['root', id('a')]);
    expect(read(() => store.columns.allColumns[1].columnItems.map((entry) => entry.item.text))).toEqual(['aone', 'atwo']);
    expect(recent()).toEqual([PATH]);
    expect(messages).toEqual([]);
  });

  test('asks for the path when none is given, with the document filter', async () => {
    fake.dialogAnswers.open.push(OTHER);
    await open();
    expect(fake.callsOf('plugin:dialog|open')[0].args).toEqual({
      multiple: false,
      directory: false,
      filters: [{ name: 'Vellanes files', extensions: ['vel'] }],
    });
    expect(snapshot()).toMatchObject({ currentFile: OTHER, selection: [id('x')] });
  });

  test('a document beginning with a byte-order mark opens like one without it', async () => {
    fake.files.set('/docs/bom.vel', '\uFEFF' + TEXT);
    await open('/docs/bom.vel');
    expect(snapshot()).toMatchObject({ currentFile: '/docs/bom.vel', selection: [id('a')], document: TEXT });
  });


  test('a document with no top-level items selects nothing', async () => {
    fake.files.set('/docs/empty.vel', '[]');
    await open('/docs/empty.vel');
    expect(snapshot()).toMatchObject({ currentFile: '/docs/empty.vel', context: 'none', selection: [], path: [] });
    expect(columnIds()).toEqual(['root']);
  });

  test('cancelling the dialog keeps the open document, its selection and its history', async () => {
    await open(PATH);
    edit('a', 'changed');
    const before = snapshot();
    expect(before.undo).toBe(1);
    await open(); // no answer: cancelled
    expect(snapshot()).toEqual(before);
  });

  test('opening the open document again reads it anew, with its pending change, and empties the history', async () => {
    await open(PATH);
    edit('b', 'typed just now');
    await open(PATH);
    expect(texts()).toEqual(['a', 'typed just now']);
    expect(read(() => [store.history.undoStack.length, store.history.redoStack.length])).toEqual([0, 0]);
  });

  test('a change still waiting for the autosave goes to the old file; later changes to the new one', async () => {
    await open(PATH);
    edit('a', 'just typed');
    await open(OTHER);
    expect(JSON.parse(fake.files.get(PATH)!)[0].text).toBe('just typed');
    expect(fake.callsOf('atomic_write').map((call) => call.args.filePath)).toEqual([PATH]);
    edit('x', 'in the other');
    await vi.advanceTimersByTimeAsync(500);
    expect(fake.callsOf('atomic_write').map((call) => call.args.filePath)).toEqual([PATH, OTHER]);
    expect(JSON.parse(fake.files.get(OTHER)!)[0].text).toBe('in the other');
  });

  test.each([
    ['a missing file', '/docs/gone.vel', null, 'Cannot open the document "/docs/gone.vel": it does not exist'],
    ['an empty file', '/docs/bad.vel', '', 'Cannot open the document "/docs/bad.vel": it is empty'],
    ['a text that is not JSON', '/docs/bad.vel', '{oops', 'Cannot open the document "/docs/bad.vel": it is not valid JSON'],
    ['JSON that is no list of items', '/docs/bad.vel', '{"id": 1}', 'Cannot open the document "/docs/bad.vel": it holds an object, not a list of items'],
    ['a record without an id', '/docs/bad.vel', '[{"text": "x"}]', 'Cannot open the document "/docs/bad.vel": item 1 has no id'],
  ])('%s: the reason is shown and the open document stays', async (_label, path, content, reason) => {
    if (content !== null) fake.files.set(path, content);
    await open(PATH);
    const before = snapshot();
    await open(path);
    expect(snapshot()).toEqual(before);
    expect(recent()).toEqual([PATH]);
    expect(messages).toHaveLength(1);
    expect(messages[0]).toMatchObject({ title: 'Cannot open the document', kind: 'error' });
    expect(messages[0].message.startsWith(reason)).toBe(true);
  });

  test('a recent path that fails, with no document open: the files dialog stays and so does the path', async () => {
    runInAction(() => store.configuration.addRecentFile('/docs/gone.vel'));
    await open('/docs/gone.vel');
    expect(snapshot()).toMatchObject({ currentFile: null, context: 'nofile' });
    expect(recent()).toEqual(['/docs/gone.vel']);
    expect(messages[0].message).toBe('Cannot open the document "/docs/gone.vel": it does not exist');
  });

  test('when the pending change cannot be written, the document stays open with it and the user is told', async () => {
    await open(PATH);
    fake.failCommand('atomic_write', 'No space left on device');
    edit('a', 'unsaved');
    await open(OTHER);
    expect(snapshot()).toMatchObject({ currentFile: PATH, undo: 1 });
    expect(texts()).toEqual(['unsaved', 'b']);
    expect(messages).toEqual([
      {
        message: 'The changes to "/docs/list.vel" could not be saved (No space left on device), so it stays open.',
        title: 'Unsaved changes',
        kind: 'error',
      },
    ]);
    // Once the disk takes it again, the same command goes through.
    fake.clearFailure('atomic_write');
    await open(OTHER);
    expect(snapshot()).toMatchObject({ currentFile: OTHER });
    expect(JSON.parse(fake.files.get(PATH)!)[0].text).toBe('unsaved');
  });

  test('a path from the command line while an item is being edited opens nothing', async () => {
    await open(PATH);
    runInAction(() => store.ui.setEditingItemId(id('aone')));
    await run(new OpenFileCommand(Triggers.OpenRecentFileWithCli, { path: OTHER }));
    expect(fake.callsOf('read_document')).toHaveLength(1);
    expect(snapshot().currentFile).toBe(PATH);
  });
});

describe('where the document is written', () => {
  test('opened through a link, it is saved to the file the link leads to, and the link stays its path', async () => {
    fake.links.set('/home/me/list.vel', PATH);
    await open('/home/me/list.vel');
    expect(read(() => ({ current: store.file.currentFile, target: store.file.target, version: store.file.diskVersion }))).toEqual({
      current: '/home/me/list.vel',
      target: PATH,
      version: fake.versionOf(PATH),
    });
    expect(recent()).toEqual(['/home/me/list.vel']);
    edit('a', 'through the link');
    await vi.advanceTimersByTimeAsync(500);
    expect(fake.callsOf('atomic_write').map((call) => call.args.filePath)).toEqual([PATH]);
    expect(fake.files.has('/home/me/list.vel')).toBe(false);
    expect(JSON.parse(fake.files.get(PATH)!)[0].text).toBe('through the link');
  });

  test('a large document is built in steps while its progress is shown, and opens whole', async () => {
    const records = Array.from({ length: 30000 }, (_, i) =>
      record('n' + String(i).padStart(5, '0') + 'x', 'root', 'a' + String(i).padStart(5, '0'), { text: 'item ' + i + ' '.repeat(120) }),
    );
    const text = documentText(records);
    expect(text.length).toBeGreaterThan(LARGE_DOCUMENT_BYTES);
    fake.files.set('/docs/large.vel', text);
    const phases: string[] = [];
    const stop = reaction(
      () => store.file.opening,
      (progress) => phases.push(progress ? `${progress.phase} ${progress.done}/${progress.total}` : 'done'),
    );
    try {
      store.commands.executeCommand(new OpenFileCommand(Triggers.OpenFileWithMouse, { path: '/docs/large.vel' }));
      for (let i = 0; i < 20 && read(() => store.file.currentFile) !== '/docs/large.vel'; i++) await vi.advanceTimersByTimeAsync(20);
    } finally {
      stop();
    }
    expect(phases).toEqual(['reading 0/0', 'parsing 0/0', 'building 20000/30000', 'building 30000/30000', 'done']);
    expect(read(() => store.pool.items.length)).toBe(30000);
    expect(read(() => store.pool.poolToJSON())).toBe(text);
    // 30,000 items through the fake host and the column model: more than the default time on a busy machine.
  }, 30000);
});

describe('New', () => {
  test('writes exactly "[]" to the chosen file, opens it with nothing selected and puts it first in the recent files', async () => {
    await open(PATH);
    fake.dialogAnswers.save.push('/docs/new.vel');
    await newFile();
    expect(fake.callsOf('plugin:dialog|save')[0].args).toEqual({ filters: [{ name: 'Vellanes files', extensions: ['vel'] }] });
    expect(fake.files.get('/docs/new.vel')).toBe('[]');
    expect(snapshot()).toEqual({ currentFile: '/docs/new.vel', context: 'none', selection: [], path: [], document: '[]', undo: 0 });
    expect(columnIds()).toEqual(['root']);
    expect(recent()).toEqual(['/docs/new.vel', PATH]);
  });

  test('cancelling the save dialog keeps the open document', async () => {
    await open(PATH);
    const before = snapshot();
    await newFile();
    expect(snapshot()).toEqual(before);
    expect(fake.callsOf('plugin:fs|write_text_file')).toHaveLength(0);
  });

  test('over the open document itself: its pending change is written first, then the empty document', async () => {
    await open(PATH);
    edit('a', 'last change');
    fake.dialogAnswers.save.push(PATH);
    await newFile();
    await vi.advanceTimersByTimeAsync(2000);
    const order = fake.calls.filter((call) => call.command === 'atomic_write' || call.command === 'plugin:fs|write_text_file');
    expect(order.map((call) => call.command)).toEqual(['atomic_write', 'plugin:fs|write_text_file']);
    expect(fake.files.get(PATH)).toBe('[]');
    expect(snapshot()).toMatchObject({ currentFile: PATH, document: '[]' });
  });

  test('a file that cannot be written: the reason is shown and the open document stays', async () => {
    await open(PATH);
    const before = snapshot();
    fake.failCommand('plugin:fs|write_text_file', 'Permission denied');
    fake.dialogAnswers.save.push('/locked/new.vel');
    await newFile();
    expect(snapshot()).toEqual(before);
    expect(recent()).toEqual([PATH]);
    expect(messages).toEqual([
      { message: 'Cannot create the document "/locked/new.vel": Permission denied', title: 'Cannot create the document', kind: 'error' },
    ]);
  });
});

describe('Close and Clear Recent Files', () => {
  test('Close does not run without a document; after it the history is empty and the recent files stay', async () => {
    expect(read(() => new CloseCurrentFileCommand(Triggers.CloseCurrentFileWithMouse).canExecute(store))).toBe(false);
    await open(PATH);
    edit('a', 'x');
    runInAction(() => store.history.undo());
    await run(new CloseCurrentFileCommand(Triggers.CloseCurrentFileWithKeyboard));
    expect(snapshot()).toMatchObject({ currentFile: null, context: 'nofile', document: '[]' });
    expect(read(() => [store.history.undoStack.length, store.history.redoStack.length])).toEqual([0, 0]);
    expect(recent()).toEqual([PATH]);
    // The change made before closing reached the file.
    expect(JSON.parse(fake.files.get(PATH)!)[0].text).toBe('a');
  });

  test('Clear Recent Files empties the list, and with an empty list writes nothing', async () => {
    const writes = () => fake.callsOf('plugin:store|set').filter((call) => call.args.key === 'recentFiles');
    await run(new ClearRecentFilesCommand(Triggers.ClearRecentFiles));
    expect(writes()).toHaveLength(0);
    await open(PATH);
    await run(new ClearRecentFilesCommand(Triggers.ClearRecentFiles));
    expect(recent()).toEqual([]);
    expect(writes().map((call) => call.args.value)).toEqual([{ value: [PATH] }, { value: [] }]);
    expect(new ClearRecentFilesCommand(Triggers.ClearRecentFiles).getDescription()).toBe('Clear all recent files from the list');
  });
});
