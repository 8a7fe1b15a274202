// Shared helpers of the command tests: small documents written as outlines,
// the result read back from the document text, and a stand-in for the item
// editor's side of the event bus.
//
// Outline notation: items separated by commas, children in parentheses, a
// trailing "*" marks a finished item: "a, b*(b1, b2(x)), c". Each name is the
// item's text and gives its id (`id(name)` of the document test fixtures).
// Read back, an item with blank text shows as "_".

import { runInAction } from 'mobx';
import { afterEach, beforeEach, expect, vi, type MockInstance } from 'vitest';
import { FakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';
import type { Command, CommandParams } from '../command';
import type { PlainItem } from '../document-file';
import { eventBus, type DocumentEvents } from '../event-bus';
import { generatePositions } from '../positions';
import { createTestStore, type TestStore } from '../testing';
import { id } from '../test-fixtures';
import { Triggers } from '../triggers';
import { ChangeTextCommand } from './editing/editing-commands';

export { id };
export const DOC_PATH = '/docs/list.vel';
export const FINISHED_AT = '2024-05-02T08:30:00.000Z';
const STAMP = '2024-05-01T10:00:00.000Z';

interface OutlineNode {
  name: string;
  finished: boolean;
  children: OutlineNode[];
}

function parseOutline(text: string): OutlineNode[] {
  let at = 0;
  const skip = () => {
    while (at < text.length && text[at] === ' ') at++;
  };
  const list = (): OutlineNode[] => {
    const nodes: OutlineNode[] = [];
    skip();
    while (at < text.length && text[at] !== ')') {
      let name = '';
      while (at < text.length && /[a-z0-9]/.test(text[at])) name += text[at++];
      if (!name) throw new Error(`outline: a name expected at ${at} in "${text}"`);
      const finished = text[at] === '*';
      if (finished) at++;
      let children: OutlineNode[] = [];
      if (text[at] === '(') {
        at++;
        children = list();
        if (text[at++] !== ')') throw new Error(`outline: ")" expected in "${text}"`);
      }
      nodes.push({ name, finished, children });
      skip();
      if (text[at] === ',') at++;
      skip();
    }
    return nodes;
  };
  const nodes = list();
  if (at !== text.length) throw new Error(`outline: unexpected "${text[at]}" in "${text}"`);
  return nodes;
}

/** The records of an outline under `parent` ("root" or "trash"). */
export function outlineRecords(text: string, parent = 'root'): PlainItem[] {
  const records: PlainItem[] = [];
  const add = (nodes: OutlineNode[], parentId: string) => {
    const keys = generatePositions(nodes.length);
    nodes.forEach((node, i) => {
      records.push({
        id: id(node.name),
        parent_id: parentId,
        position: keys[i],
        text: node.name,
        finished: node.finished,
        finishedAt: node.finished ? FINISHED_AT : null,
        createdAt: STAMP,
        updatedAt: STAMP,
      });
      add(node.children, id(node.name));
    });
  };
  add(parseOutline(text), parent);
  return records;
}

/** The tree under `parent`, read back from the document text, in outline notation. */
export function outline(store: TestStore, parent = 'root'): string {
  const records = JSON.parse(runInAction(() => store.pool.poolToJSON())) as PlainItem[];
  const byParent = new Map<string, PlainItem[]>();
  for (const record of records) {
    const list = byParent.get(record.parent_id) ?? [];
    list.push(record);
    byParent.set(record.parent_id, list);
  }
  const render = (parentId: string): string =>
    (byParent.get(parentId) ?? [])
      .sort((a, b) => (a.position < b.position ? -1 : a.position > b.position ? 1 : 0))
      .map((record) => {
        const children = render(record.id);
        return (record.text.trim() === '' ? '_' : record.text) + (record.finished ? '*' : '') + (children ? `(${children})` : '');
      })
      .join(', ');
  return render(parent);
}

/** The document's records by text (the first record of each text). */
export function recordOf(store: TestStore, text: string): PlainItem | undefined {
  const records = JSON.parse(runInAction(() => store.pool.poolToJSON())) as PlainItem[];
  return records.find((record) => record.text === text);
}

export interface CommandTest {
  store: TestStore;
  fake: FakeHost;
}

/** A store with the outline (and a trash outline) loaded as the open document. */
export function openDocument(text: string, trash = ''): CommandTest {
  const fake = new FakeHost();
  setHost(fake);
  const store = createTestStore(DOC_PATH);
  const records = [...outlineRecords(text), ...(trash ? outlineRecords(trash, 'trash') : [])];
  const json = JSON.stringify(records);
  fake.files.set(DOC_PATH, json);
  runInAction(() => store.pool.JSONToPool(json, DOC_PATH));
  return { store, fake };
}

export const act = (fn: () => void): void => runInAction(fn);
export const read = <T>(fn: () => T): T => runInAction(fn);

export function run(store: TestStore, command: Command<CommandParams>): void {
  store.commands.executeCommand(command);
}

/** Texts of the given ids (ids the pool does not hold show as "?"). */
export function textsOf(store: TestStore, ids: readonly string[]): string[] {
  return read(() => ids.map((itemId) => store.pool.getItemById(itemId)?.text ?? '?'));
}

export const selection = (store: TestStore): string[] => textsOf(store, read(() => store.ui.selection.slice()));
export const path = (store: TestStore): string[] => textsOf(store, read(() => store.ui.path.slice()));
export const editing = (store: TestStore): string | null =>
  read(() => {
    const itemId = store.ui.editingItemId;
    return itemId === null ? null : (store.pool.getItemById(itemId)?.text ?? '?');
  });

/** Selects the named items (siblings), the first as anchor. */
export function select(store: TestStore, ...names: string[]): void {
  act(() => store.ui.selectedItem(names.map((name) => id(name))));
}

export function edit(store: TestStore, name: string): void {
  act(() => store.ui.setEditingItemId(id(name)));
}

export const undoSteps = (store: TestStore): string[] =>
  read(() => store.history.undoStack.map((transaction) => transaction.trigger?.name ?? '?'));

/**
 * Plays the item editor's part: it holds typed text that is not saved yet,
 * saves it on "endEditing" and "saveBeforeUndoRedo", answers
 * "getCaretPosition", and records the events it receives.
 */
export class EditorStandIn {
  readonly pending = new Map<string, string>();
  caret = 0;
  readonly events: { event: keyof DocumentEvents; itemId: string; detail?: unknown }[] = [];
  private readonly off: (() => void)[] = [];

  constructor(private readonly store: TestStore) {
    const save = (itemId: string | null) => {
      if (itemId === null) return;
      const text = this.pending.get(itemId);
      this.pending.delete(itemId);
      if (text === undefined) return;
      const stored = read(() => store.pool.getItemById(itemId)?.text);
      if (stored === undefined || stored === text) return;
      store.commands.executeCommand(
        new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, { itemId, value: text }, 'ItemEditor.endEdit'),
      );
    };
    this.off.push(
      eventBus.on('endEditing', ({ itemId }) => {
        this.events.push({ event: 'endEditing', itemId });
        save(itemId);
      }),
      eventBus.on('saveBeforeUndoRedo', ({ itemId }) => {
        this.events.push({ event: 'saveBeforeUndoRedo', itemId: itemId ?? '' });
        save(itemId);
      }),
      eventBus.on('getCaretPosition', ({ itemId, callback }) => {
        this.events.push({ event: 'getCaretPosition', itemId });
        callback(this.caret);
      }),
      eventBus.on('startEditing', ({ itemId, trigger, caretPosition }) =>
        this.events.push({ event: 'startEditing', itemId, detail: caretPosition === undefined ? trigger : [trigger, caretPosition] }),
      ),
      eventBus.on('setCaretPosition', ({ itemId, position }) =>
        this.events.push({ event: 'setCaretPosition', itemId, detail: position }),
      ),
    );
  }

  /** Text typed into the item's editor, not saved yet. */
  type(name: string, text: string): void {
    this.pending.set(id(name), text);
  }

  /** The events received, as [event, item text, detail]. */
  received(): [string, string, unknown][] {
    return this.events.map(({ event, itemId, detail }) => [event, textsOf(this.store, [itemId])[0], detail]);
  }

  dispose(): void {
    for (const off of this.off) off();
  }
}

/**
 * The hooks every command test file installs: fake timers, a quiet console,
 * and a check that nothing broke the strict rules of the state library.
 */
export function installCommandTestHooks(): { errors: () => MockInstance } {
  let warn: MockInstance;
  let error: MockInstance;
  beforeEach(() => {
    vi.useFakeTimers({ now: new Date('2025-03-01T09:00:00.000Z') });
    warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'log').mockImplementation(() => undefined);
  });
  afterEach(() => {
    const strict = warn.mock.calls.filter((call) => /mobx/i.test(String(call[0])));
    vi.clearAllTimers();
    vi.useRealTimers();
    vi.restoreAllMocks();
    setHost(undefined);
    expect(strict).toEqual([]);
  });
  return { errors: () => error };
}
