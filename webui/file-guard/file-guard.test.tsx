// @vitest-environment jsdom
import { Toast } from '@base-ui/react/toast';
import { runInAction } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { OpenFileCommand } from '../document/file-store';
import { createTestStore, type TestStore } from '../document/testing';
import { documentText, id, record } from '../document/test-fixtures';
import { Triggers } from '../document/triggers';
import { installFakeHost, type FakeHost } from '../host/fake-host';
import { click, flush, press, renderWithStore, type Rendered, cleanUp } from '../view/pickers/render-testing';
import { FileGuard } from './FileGuard';

const PATH = '/docs/list.vel';
const MINE = documentText([record('a', 'root', 'a0', { text: 'mine' })]);
const THEIRS = documentText([record('t', 'root', 'a0', { text: 'theirs' })]);

let fake: FakeHost;
let store: TestStore;
let view: Rendered;

const read = <T,>(fn: () => T): T => runInAction(fn);
const question = () => document.querySelector('[data-question]')?.getAttribute('data-question') ?? null;
const buttons = () => [...document.querySelectorAll('[data-question] .w-button')].map((b) => b.textContent);
const button = (label: string) => [...document.querySelectorAll('[data-question] .w-button')].find((b) => b.textContent === label)!;
const texts = () => read(() => store.pool.getItemsByParentId('root').map((item) => item.text));

// The toasts of the application's provider that are shown (not closing).
function ToastList() {
  const { toasts } = Toast.useToastManager();
  return (
    <ul className="toasts">
      {toasts.filter((toast) => toast.transitionStatus !== 'ending').map((toast) => (
        <li key={toast.id}>
          {String(toast.title)}: {String(toast.description)}
        </li>
      ))}
    </ul>
  );
}
const toasts = () => [...document.querySelectorAll('.toasts li')].map((li) => li.textContent);

function edit(text: string) {
  store.transactions.transaction(() => store.pool.getItemById(id('a'))!.updateText(text), Triggers.ChangeTextWithKeyboard);
}

beforeEach(async () => {
  vi.useFakeTimers();
  for (const level of ['info', 'warn', 'error', 'log'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  fake = installFakeHost();
  fake.handle('plugin:dialog|message', () => 'Ok');
  fake.handle('plugin:process|exit', () => null);
  fake.files.set(PATH, MINE);
  store = createTestStore(null);
  await flush();
  store.commands.executeCommand(new OpenFileCommand(Triggers.OpenFileWithMouse, { path: PATH }));
  await flush();
  view = await renderWithStore(
    store,
    <>
      <FileGuard />
      <ToastList />
    </>,
  );
});

afterEach(() => cleanUp(view));

describe('another program changed the file', () => {
  async function conflict() {
    fake.files.set(PATH, THEIRS);
    edit('edited here');
    await flush(500);
    await flush();
  }

  test('the question offers Reload, a copy and Overwrite, and nothing else closes it', async () => {
    await conflict();
    expect(question()).toBe('changed');
    expect(buttons()).toEqual(['Reload', 'Keep Mine as a Copy', 'Overwrite']);
    expect(read(() => store.ui.context)).toBe('dialog-confirm');
    press(document.querySelector('[data-question]')!, 'Escape');
    await flush();
    expect(question()).toBe('changed');
    expect(fake.files.get(PATH)).toBe(THEIRS);
  });

  test('Reload shows the other version and forgets the change made here', async () => {
    await conflict();
    click(button('Reload'));
    await flush();
    expect(question()).toBeNull();
    expect(texts()).toEqual(['theirs']);
    await flush(2000);
    expect(fake.files.get(PATH)).toBe(THEIRS);
  });

  test('Keep Mine as a Copy writes this version beside it and keeps it open; theirs stays', async () => {
    await conflict();
    click(button('Keep Mine as a Copy'));
    await flush();
    const copy = '/docs/list (copy).vel';
    expect(question()).toBeNull();
    expect(JSON.parse(fake.files.get(copy)!)[0].text).toBe('edited here');
    expect(fake.files.get(PATH)).toBe(THEIRS);
    expect(read(() => store.file.currentFile)).toBe(copy);
    expect(toasts()).toEqual([`Your version is a copy now: It was saved as "list (copy).vel" and stays open; "list.vel" keeps the other program's version.`]);
    // The next change goes to the copy.
    edit('later');
    await flush(500);
    expect(JSON.parse(fake.files.get(copy)!)[0].text).toBe('later');
  });

  test.each([
    ['changed', 'Overwrite', () => fake.files.set(PATH, THEIRS)],
    ['deleted', 'Save Again', () => fake.files.delete(PATH)],
  ])('a file %s: %s writes this version there', async (kind, label, change) => {
    change();
    edit('edited here');
    await flush(500);
    expect(question()).toBe(kind);
    expect(buttons()).toContain(label);
    click(button(label));
    await flush();
    expect(question()).toBeNull();
    expect(JSON.parse(fake.files.get(PATH)!)[0].text).toBe('edited here');
    edit('next');
    await flush(500);
    expect(JSON.parse(fake.files.get(PATH)!)[0].text).toBe('next');
  });
});

describe('changes that cannot be saved', () => {
  test('a toast stays from the first failed save until one succeeds', async () => {
    fake.failCommand('atomic_write', 'Unable to create temporary file /docs/list.vel.tmp: Permission denied (os error 13)', 2);
    edit('one');
    await flush(500);
    expect(toasts()).toEqual([
      'Changes not saved: "list.vel" cannot be saved: Unable to create temporary file /docs/list.vel.tmp: Permission denied (os error 13). ' +
        'Your changes are kept here; closing the window asks where to save them.',
    ]);
    edit('two');
    await flush(500);
    expect(toasts()).toHaveLength(1);
    await flush(60000);
    expect(toasts()).toHaveLength(1);
    edit('three');
    await flush(500);
    await flush(1000);
    expect(toasts()).toEqual([]);
  });

  async function closeWindow(): Promise<boolean> {
    fake.failCommand('atomic_write', 'Permission denied (os error 13)');
    edit('unsaved');
    const closes = store.file.beforeClose();
    await flush();
    return closes;
  }

  test('closing the window asks: Cancel keeps it open with the changes', async () => {
    expect(await closeWindow()).toBe(false);
    expect(question()).toBe('close');
    expect(buttons()).toEqual(['Cancel', 'Discard Changes', 'Save Elsewhere…']);
    click(button('Cancel'));
    await flush();
    expect(question()).toBeNull();
    expect(texts()).toEqual(['unsaved']);
    expect(fake.callsOf('plugin:process|exit')).toHaveLength(0);
  });

  test('Save Elsewhere writes the changes to the chosen file, then ends the program', async () => {
    await closeWindow();
    fake.clearFailure('atomic_write');
    fake.dialogAnswers.save.push('/elsewhere/list.vel');
    click(button('Save Elsewhere…'));
    await flush();
    expect(JSON.parse(fake.files.get('/elsewhere/list.vel')!)[0].text).toBe('unsaved');
    expect(fake.callsOf('plugin:process|exit')).toEqual([{ command: 'plugin:process|exit', args: { code: 0 } }]);
  });

  test('Save Elsewhere that fails, or is cancelled, keeps the question; Discard ends the program', async () => {
    await closeWindow();
    click(button('Save Elsewhere…')); // the save dialog is cancelled
    await flush();
    fake.dialogAnswers.save.push('/readonly/list.vel');
    click(button('Save Elsewhere…')); // the write fails
    await flush();
    expect(question()).toBe('close');
    expect(fake.callsOf('plugin:process|exit')).toHaveLength(0);
    click(button('Discard Changes'));
    await flush();
    expect(fake.callsOf('plugin:process|exit')).toHaveLength(1);
  });
});

test('the progress of a long opening shows after a moment, with its phase', async () => {
  fake.hold('read_document');
  store.commands.executeCommand(new OpenFileCommand(Triggers.OpenFileWithMouse, { path: PATH }));
  await flush(100);
  expect(document.querySelector('.opening-progress')).toBeNull();
  await flush(300);
  expect(document.querySelector('.opening-progress')?.getAttribute('data-phase')).toBe('reading');
  expect(document.querySelector('.opening-progress__title')?.textContent).toBe('Opening "list.vel"');
  fake.release('read_document');
  await flush();
  expect(document.querySelector('.opening-progress')).toBeNull();
});
