import { reaction, runInAction } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { installFakeHost, type FakeHost } from '../host/fake-host';
import { setHost } from '../host/host';
import { OpenFileCommand } from '../document/file-store';
import { documentText, id, sampleDocument } from '../document/test-fixtures';
import { createTestStore, standInDialog, type TestStore } from '../document/testing';
import { Triggers } from '../document/triggers';
import { NewFromTemplateCommand } from './new-from-template';
import { templateDialogOf } from './dialog-part';

const OPEN = '/docs/list.vel';
const NEW = '/docs/site.vel';
const TEXT = documentText(sampleDocument());

let fake: FakeHost;
let store: TestStore;
let errors: MockInstance;
let problems: [string, string][];

const read = <T>(fn: () => T): T => runInAction(fn);
const settle = () => vi.advanceTimersByTimeAsync(0);
const state = () =>
  read(() => ({
    currentFile: store.file.currentFile,
    dialogOpen: templateDialogOf(store).state.isOpen,
    selection: [...store.ui.selection],
    path: [...store.ui.path],
    document: store.pool.poolToJSON(),
    undo: store.history.undoStack.length,
    recent: [...store.configuration.get('recentFiles')],
  }));

async function runTemplate(templateId: string): Promise<void> {
  const command = new NewFromTemplateCommand(Triggers.NewFromTemplateWithMouse, { templateId });
  command.reportProblem = (title, message) => problems.push([title, message]);
  store.commands.executeCommand(command);
  await settle();
}

/** Opens the sample document, then the template dialog again. */
async function openDocument(): Promise<void> {
  runInAction(() => templateDialogOf(store).set({ isOpen: false }));
  store.commands.executeCommand(new OpenFileCommand(Triggers.OpenFileWithMouse, { path: OPEN }));
  await settle();
  runInAction(() => templateDialogOf(store).set({ isOpen: true }));
}

function edit(name: string, text: string): void {
  store.transactions.transaction(() => store.pool.getItemById(id(name))!.updateText(text), Triggers.ChangeTextWithKeyboard);
}

beforeEach(async () => {
  vi.useFakeTimers({ now: new Date('2025-03-01T09:00:00.000Z') });
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  fake = installFakeHost();
  fake.handle('plugin:dialog|message', () => 'Ok');
  fake.files.set(OPEN, TEXT);
  problems = [];
  store = createTestStore(null);
  await settle();
  runInAction(() => templateDialogOf(store).set({ isOpen: true }));
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
});

describe('a new document from a template', () => {
  test('"Website Creation" to a new path: the file, its first item selected, recent files, no history', async () => {
    fake.dialogAnswers.save.push(NEW);
    await runTemplate('website-creation');
    const after = state();
    expect(after).toMatchObject({ currentFile: NEW, dialogOpen: false, undo: 0, recent: [NEW] });
    expect(fake.callsOf('plugin:dialog|save')[0].args).toEqual({
      filters: [{ name: 'Vellanes files', extensions: ['vel'] }],
    });
    const written = JSON.parse(fake.files.get(NEW)!) as { id: string; text: string; parent_id: string }[];
    expect(written).toHaveLength(830);
    expect(fake.files.get(NEW)).toBe(after.document);
    const first = written.find((item) => item.parent_id === 'root')!;
    expect(first.text).toBe('Requirements specification');
    expect(after.selection).toEqual([first.id]);
    expect(after.path).toEqual([first.id]);
    expect(read(() => store.file.lastUpdateDate)).toBeNull();
    expect(read(() => store.ui.context)).toBe('selection');

  });

  test('a declined overwrite (the save dialog answers no path) leaves the open document and its history', async () => {
    await openDocument();
    edit('a', 'changed');
    await vi.advanceTimersByTimeAsync(600);
    const before = state();
    const bytes = fake.files.get(OPEN);
    await runTemplate('website-creation');
    expect(state()).toEqual({ ...before, dialogOpen: false });
    expect(before.undo).toBe(1);
    expect(fake.files.get(OPEN)).toBe(bytes);
  });

  test('without a document, a cancelled dialog returns to the files dialog as before', async () => {
    await runTemplate('stress-test');
    expect(state()).toMatchObject({ currentFile: null, dialogOpen: false, recent: [] });
    expect(read(() => store.ui.context)).toBe('nofile');
    expect(fake.callsOf('atomic_write')).toEqual([]);
  });

  test('edits still waiting for the autosave are written before the pool is cleared', async () => {
    await openDocument();
    edit('a', 'last words');
    fake.dialogAnswers.save.push(NEW);
    await runTemplate('website-creation');
    const writes = fake.callsOf('atomic_write').map((call) => call.args.filePath);
    expect(writes).toEqual([OPEN, NEW]);
    const saved = JSON.parse(fake.files.get(OPEN)!) as { id: string; text: string }[];
    expect(saved.find((item) => item.id === id('a'))?.text).toBe('last words');
    expect(state()).toMatchObject({ currentFile: NEW, recent: [NEW, OPEN] });
  });

  test('edits that cannot be saved keep the open document open, and the user is told', async () => {
    await openDocument();
    edit('a', 'unsaved');
    fake.failCommand('atomic_write', 'disk full');
    fake.dialogAnswers.save.push(NEW);
    const before = state();
    await runTemplate('website-creation');
    expect(state()).toEqual({ ...before, dialogOpen: false });
    expect(problems).toEqual([['Unsaved changes', `The changes to "${OPEN}" could not be saved, so it stays open.`]]);
    expect(fake.files.has(NEW)).toBe(false);
  });

  test('a failed write shows the error; no file is current and the recent files stay as they were', async () => {
    fake.failCommand('atomic_write', 'Permission denied (os error 13)');
    fake.dialogAnswers.save.push('/readonly/site.vel');
    await runTemplate('website-creation');
    expect(problems).toEqual([
      ['Cannot create the document', 'Cannot create the document "/readonly/site.vel": Permission denied (os error 13)'],
    ]);
    expect(state()).toMatchObject({ currentFile: null, recent: [] });
    expect(read(() => store.ui.context)).toBe('nofile');
    expect(errors.mock.calls.some((call) => call[0] === 'Error during command execution:')).toBe(true);
  });

  test('a path already among the recent files moves to the top', async () => {
    await openDocument();
    runInAction(() => store.configuration.addRecentFile(NEW));
    fake.dialogAnswers.save.push(OPEN);
    await runTemplate('website-creation');
    expect(state()).toMatchObject({ currentFile: OPEN, recent: [OPEN, NEW], undo: 0 });
    expect(JSON.parse(fake.files.get(OPEN)!)).toHaveLength(830);
  });

  test('"Stress Test" is built in steps from its records, not from its text, while the opening progress shows, then written as built', async () => {
    const parse = vi.spyOn(JSON, 'parse');
    const phases: string[] = [];
    const stop = reaction(
      () => store.file.opening,
      (progress) => phases.push(progress ? `${progress.phase} ${progress.done}/${progress.total}` : 'done'),
    );
    try {
      fake.dialogAnswers.save.push(NEW);
      await runTemplate('stress-test');
      for (let i = 0; i < 20 && read(() => store.file.currentFile) !== NEW; i++) await vi.advanceTimersByTimeAsync(20);
    } finally {
      stop();
    }
    expect(phases).toEqual(['parsing 0/0', 'building 20000/23430', 'building 23430/23430', 'done']);
    // The first column's progress was worked out beside the write, every
    // folder once: drawing it works out nothing more.
    const { progress } = store.pool;
    expect(progress.worked).toBe(30 + 150 + 750 + 3750);
    const tops = read(() => store.columns.rootColumn.columnItems.map((row) => row.item.progression));
    expect(tops).toEqual(new Array(30).fill(0));
    expect(progress.worked).toBe(30 + 150 + 750 + 3750);
    const written = fake.files.get(NEW)!;
    expect(parse.mock.calls.filter(([text]) => text === written)).toEqual([]);
    const after = state();
    expect(after).toMatchObject({ currentFile: NEW, undo: 0, recent: [NEW] });
    expect(fake.files.get(NEW)).toBe(after.document);
    expect(JSON.parse(after.document)).toHaveLength(23430);
  }, 30000);

  test('an unknown template: a console error, nothing else, the dialog stays open', async () => {
    fake.dialogAnswers.save.push(NEW);
    await runTemplate('nope');
    expect(errors).toHaveBeenCalledWith('Template with id nope not found');
    expect(state()).toMatchObject({ currentFile: null, dialogOpen: true });
    expect(fake.callsOf('plugin:dialog|save')).toEqual([]);
  });

  test.each([
    ['dialog-templatemenu', true],
    ['nofile', true],
    ['dialog-trashmenu', false],
  ])('in the context %s it runs: %s', (context, runs) => {
    const command = new NewFromTemplateCommand(Triggers.NewFromTemplateWithMouse, { templateId: 'stress-test' });
    runInAction(() => {
      templateDialogOf(store).set({ isOpen: context === 'dialog-templatemenu' });
      standInDialog(store, 'dialog-trashmenu').set({ isOpen: context === 'dialog-trashmenu' });
    });
    expect(read(() => store.ui.context)).toBe(context);
    expect(read(() => command.canExecute(store))).toBe(runs);
  });
});
