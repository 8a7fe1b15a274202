import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { runInAction } from 'mobx';
import { setHost } from '../host/host';
import { FakeHost } from '../host/fake-host';
import { AsyncCommand, Command } from './command';
import type { DocumentRootStore } from './store';
import { eventBus } from './event-bus';
import { generatePositionsAfter, generatePositionsBetween } from './positions';
import { createTestStore, type TestStore } from './testing';
import { documentText, id, record, sampleDocument, testTrigger } from './test-fixtures';

const path = '/docs/list.vel';

type Params = Record<string, unknown>;

class EditText extends Command<Params> {
  canExecute() {
    return true;
  }
  execute(store: DocumentRootStore) {
    const item = store.pool.getItemById(this.params!.itemId as string);
    if (!item) return store.transactions.cancelCurrentTransactionFromExecution();
    item.updateText(this.params!.value as string);
  }
}

class Create extends Command<Params> {
  canExecute() {
    return true;
  }
  execute(store: DocumentRootStore) {
    store.pool.addItem(record(this.params!.name as string, this.params!.parent as string, this.params!.position as string));
  }
}

class Move extends Command<Params> {
  canExecute() {
    return true;
  }
  execute(store: DocumentRootStore) {
    const item = store.pool.getItemById(this.params!.itemId as string)!;
    item.updateParentId(this.params!.parentId as string);
    item.updatePosition(this.params!.position as string);
  }
}

class Trash extends Command<Params> {
  canExecute() {
    return true;
  }
  execute(store: DocumentRootStore) {
    store.pool.trashItemById(this.params!.itemId as string);
  }
}

class ChangeThenThrow extends Command<Params> {
  canExecute() {
    return true;
  }
  execute(store: DocumentRootStore) {
    store.pool.getItemById(id('a'))!.updateText('half done');
    store.pool.addItem(record('c', 'root', 'a5'));
    store.pool.removeItemById(id('bone'));
    store.pool.clear();
    throw new Error('broken command');
  }
}

// Waits for the clipboard, then inserts its lines after `a` in one action.
class PasteLike extends AsyncCommand<Params> {
  canExecute() {
    return true;
  }
  async execute(store: DocumentRootStore) {
    const text = await (await import('../host/host')).host().invoke<string>('plugin:clipboard-manager|read_text');
    runInAction(() => {
      const lines = text.split('\n');
      const keys = generatePositionsBetween('a0', 'a1', lines.length);
      lines.forEach((line, i) => store.pool.addItem(record(line, 'root', keys[i])));
    });
  }
}

// Ends an edit: the editor saves first; a blank item is removed, otherwise nothing is recorded.
class ExitEditLike extends Command<Params> {
  canExecute() {
    return true;
  }
  execute(store: DocumentRootStore) {
    const editing = store.ui.editingItemId;
    if (editing) eventBus.emit('endEditing', { itemId: editing });
    const item = editing ? store.pool.getItemById(editing) : undefined;
    if (item && item.text.trim() === '' && !item.hasChildren) store.pool.removeItemById(item.id);
    else store.transactions.cancelCurrentTransactionFromExecution();
    store.ui.setEditingItemId(null);
  }
}

let store: TestStore;
let fake: FakeHost;
const tm = () => store.transactions;
const history = () => store.history;
const run = (command: Command<Params>) => store.commands.executeCommand(command);
const texts = (parent = 'root') => store.pool.getItemsByParentId(parent).map((i) => i.text);

beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2025-03-01T09:00:00.000Z') });
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  fake = new FakeHost();
  setHost(fake);
  store = createTestStore(path);
  const text = documentText(sampleDocument());
  fake.files.set(path, text);
  store.pool.JSONToPool(text, path);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
});

async function settle() {
  await vi.advanceTimersByTimeAsync(600);
}

describe('undo and redo', () => {
  const original = documentText(sampleDocument());
  test.each([
    ['an edit', () => new EditText(testTrigger('Edit'), { itemId: id('a'), value: 'A!' }), () => expect(texts()).toEqual(['A!', 'b'])],
    ['a creation', () => new Create(testTrigger('Create'), { name: 'c', parent: 'root', position: 'a2' }), () => expect(texts()).toEqual(['a', 'b', 'c'])],
    ['a move', () => new Move(testTrigger('Move'), { itemId: id('bone'), parentId: id('a'), position: 'a2' }), () => {
      expect(texts(id('a'))).toEqual(['aone', 'atwo', 'bone']);
      expect(texts(id('b'))).toEqual([]);
    }],
    ['a trashing', () => new Trash(testTrigger('Trash'), { itemId: id('a') }), () => expect(texts()).toEqual(['b'])],
  ])('%s: the pool and the file after do, undo, redo, undo', async (_name, make, checkDone) => {
    run(make());
    checkDone();
    expect(history().undoStack.length).toBe(1);
    expect(history().redoStack.length).toBe(0);
    await settle();
    const done = store.pool.poolToJSON();
    expect(fake.files.get(path)).toBe(done);

    history().undo();
    expect(store.pool.poolToJSON()).toBe(original);
    expect(history().undoStack.length).toBe(0);
    expect(history().redoStack.length).toBe(1);
    await settle();
    expect(fake.files.get(path)).toBe(original);

    history().redo();
    checkDone();
    expect(history().undoStack.length).toBe(1);
    await settle();
    expect(fake.files.get(path)).toBe(store.pool.poolToJSON());

    history().undo();
    expect(store.pool.poolToJSON()).toBe(original);
    await settle();
    expect(fake.files.get(path)).toBe(original);
  });

  test('an edit is two operations; undo brings a null updatedAt back to null', () => {
    store.pool.JSONToPool(documentText([record('a', 'root', 'a0', { updatedAt: null })]));
    run(new EditText(testTrigger('Edit'), { itemId: id('a'), value: 'x' }));
    const [transaction] = history().undoStack;
    expect(transaction.operations.map((o) => o.type === 'update' && o.property)).toEqual(['text', 'updatedAt']);
    history().undo();
    expect(store.pool.getItemById(id('a'))!.updatedAt).toBeNull();
  });

  test('redo of a creation: same id, text and position, new times, end of the document', () => {
    run(new Create(testTrigger('Create'), { name: 'c', parent: 'a', position: 'a5' }));
    history().undo();
    vi.setSystemTime(new Date('2025-03-01T10:00:00.000Z'));
    history().redo();
    const last = store.pool.items[store.pool.items.length - 1];
    expect(last.toPlain()).toMatchObject({ id: id('c'), parent_id: id('a'), position: 'a5', text: 'c' });
    expect((last.createdAt as Date).toISOString()).toBe('2025-03-01T10:00:00.000Z');
    expect(last.updatedAt).toEqual(last.createdAt);
  });

  test('a new command after an undo empties the redo stack; a redo does not', () => {
    run(new EditText(testTrigger('Edit'), { itemId: id('a'), value: '1' }));
    run(new EditText(testTrigger('Edit'), { itemId: id('a'), value: '2' }));
    history().undo();
    history().undo();
    history().redo();
    expect(history().redoStack.length).toBe(1);
    run(new EditText(testTrigger('Edit'), { itemId: id('b'), value: '3' }));
    expect(history().redoStack.length).toBe(0);
    expect(history().undoStack.length).toBe(2);
  });

  test('undo restores selection, path, offset, then the editor and its caret on the next frames', async () => {
    const events: string[] = [];
    const off = [
      eventBus.on('getCaretPosition', ({ itemId, callback }) => itemId === id('a') && callback(3)),
      eventBus.on('startEditing', (p) => events.push('start ' + p.trigger)),
      eventBus.on('setCaretPosition', (p) => events.push('caret ' + p.position)),
    ];
    try {
      runInAction(() => {
        // Seven columns (the root, five opened, the selected item's), three in view.
        store.ui.selection.push(id('b'));
        store.ui.path.push(id('a'), id('atwo'), id('atwox'), id('aone'), id('bone'));
        store.ui.editingItemId = id('a');
        store.ui.setContainerSize(1050, 800);
      });
      run(new EditText(testTrigger('Edit'), { itemId: id('a'), value: 'x' }));
      runInAction(() => {
        store.ui.selection.splice(0);
        store.ui.path.splice(0);
        store.ui.editingItemId = null;
      });
      history().undo();
      expect([...store.ui.selection]).toEqual([id('b')]);
      expect(store.ui.path).toHaveLength(5);
      expect(store.ui.columnOffset).toBe(4);
      expect(store.ui.editingItemId).toBeNull();
      await vi.advanceTimersByTimeAsync(0);
      expect(store.ui.editingItemId).toBe(id('a'));
      expect(events).toEqual([]);
      await vi.advanceTimersByTimeAsync(16);
      expect(events).toEqual(['start UNDO_REDO']);
      await vi.advanceTimersByTimeAsync(16);
      expect(events).toEqual(['start UNDO_REDO', 'caret 3']);

      // The redo restores the empty path from before the undo: everything fits.
      history().redo();
      expect(store.ui.columnOffset).toBe(0);
    } finally {
      off.forEach((f) => f());
    }
  });

  test('the log entry of an undo names applyInverse and the type "undo"', async () => {
    const info = vi.mocked(console.info);
    run(new EditText(testTrigger('Edit'), { itemId: id('a'), value: 'x' }, 'Test.source'));
    await vi.advanceTimersByTimeAsync(0);
    expect(info).toHaveBeenLastCalledWith('transaction', expect.objectContaining({ trigger: 'Edit', transactionType: 'transaction', source: 'Test.source' }));
    history().undo();
    await vi.advanceTimersByTimeAsync(0);
    expect(info).toHaveBeenLastCalledWith('transaction', expect.objectContaining({ trigger: 'applyInverse', transactionType: 'undo' }));
  });
});

describe('transactions that meet', () => {
  test('a transaction begun inside another joins it: one undo step', () => {
    tm().transaction(() => {
      store.pool.getItemById(id('a'))!.updateText('outer');
      const inner = tm().transaction(() => store.pool.getItemById(id('b'))!.updateText('inner'), testTrigger('Inner'));
      expect(inner).toBeUndefined();
      tm().transaction(() => tm().transaction(() => store.pool.addItem(record('c', 'root', 'a2'))));
    }, testTrigger('Outer'));
    expect(history().undoStack.length).toBe(1);
    expect(history().undoStack[0].trigger!.name).toBe('Outer');
    expect(history().undoStack[0].operations).toHaveLength(5);
    history().undo();
    expect(store.pool.poolToJSON()).toBe(documentText(sampleDocument()));
  });

  test('the editor\'s save inside ExitEditCommand joins it: correct undo steps', () => {
    let pendingText = '   ';
    const offEditor = eventBus.on('endEditing', ({ itemId }) => {
      // The editor saves its pending text through a command of its own.
      run(new EditText(testTrigger('ChangeTextWithKeyboard'), { itemId, value: pendingText }, 'ItemEditor.endEdit'));
    });
    const errors = vi.spyOn(console, 'error');
    try {
      // Cleared text: the blank item is removed, in one step with its text.
      runInAction(() => store.ui.setEditingItemId(id('bone')));
      run(new ExitEditLike(testTrigger('ExitEditWithKeyboard')));
      expect(store.pool.getItemById(id('bone'))).toBeUndefined();
      expect(tm().transactionType).toBe('none');
      expect(history().undoStack.length).toBe(1);
      expect(history().undoStack[0].operations.map((o) => o.type)).toEqual(['update', 'update', 'remove']);
      history().undo();
      expect(store.pool.getItemById(id('bone'))!.text).toBe('bone');

      // Text left: leaving the edit adds nothing of its own, but the save is kept and undoable.
      pendingText = 'kept';
      runInAction(() => store.ui.setEditingItemId(id('aone')));
      run(new ExitEditLike(testTrigger('ExitEditWithKeyboard')));
      expect(store.pool.getItemById(id('aone'))!.text).toBe('kept');
      expect(history().undoStack.length).toBe(1);
      history().undo();
      expect(store.pool.getItemById(id('aone'))!.text).toBe('aone');
      expect(errors).not.toHaveBeenCalled();
    } finally {
      offEditor();
    }
  });

  test('a key pressed while Paste waits for the clipboard runs after it: two steps, no "Not in transaction"', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    fake.clipboard = 'p1\np2';
    fake.hold('plugin:clipboard-manager|read_text');
    run(new PasteLike(testTrigger('PasteWithKeyboard')));
    expect(tm().transactionType).toBe('transaction');
    run(new EditText(testTrigger('Edit'), { itemId: id('a'), value: 'typed meanwhile' }));
    history().undo(); // waits as well
    expect(store.pool.getItemById(id('a'))!.text).toBe('a');
    fake.release('plugin:clipboard-manager|read_text');
    await vi.advanceTimersByTimeAsync(0);
    expect(errors).not.toHaveBeenCalled();
    // Paste committed, then the edit, then the undo took the edit back.
    expect(texts()).toEqual(['a', 'p1', 'p2', 'b']);
    expect(history().undoStack.map((t) => t.trigger!.name)).toEqual(['PasteWithKeyboard']);
    expect(history().redoStack.map((t) => t.trigger!.name)).toEqual(['applyInverse']);
    history().undo();
    expect(store.pool.poolToJSON()).toBe(documentText(sampleDocument()));
  });

  test('an empty commit closes the transaction quietly', () => {
    expect(tm().transaction(() => undefined, testTrigger('Nothing'))).toBeUndefined();
    expect(tm().transactionType).toBe('none');
    expect(tm().currentTransaction).toBeNull();
    run(new EditText(testTrigger('Edit'), { itemId: id('gone'), value: 'x' }));
    expect(history().undoStack.length).toBe(0);
    run(new EditText(testTrigger('Edit'), { itemId: id('a'), value: 'x' }));
    expect(history().undoStack.length).toBe(1);
    expect(store.autosave.saveTimeout).not.toBeNull();
  });

  test('a command that cancels itself leaves the stacks, schedules no save, logs nothing', async () => {
    const info = vi.mocked(console.info);
    info.mockClear();
    run(new EditText(testTrigger('Edit'), { itemId: id('gone'), value: 'x' }));
    expect(store.autosave.saveTimeout).toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(info).not.toHaveBeenCalled();
    expect(fake.callsOf('atomic_write')).toHaveLength(0);
  });

  test('a command that throws has its changes rolled back; nothing unrecorded is saved', async () => {
    const original = documentText(sampleDocument());
    expect(() => run(new ChangeThenThrow(testTrigger('Broken')))).toThrow('broken command');
    expect(store.pool.poolToJSON()).toBe(original);
    expect(store.pool.itemsById.size).toBe(7);
    expect(texts(id('b'))).toEqual(['bone']);
    expect(tm().transactionType).toBe('none');
    // A later commit saves only what it recorded.
    run(new EditText(testTrigger('Edit'), { itemId: id('b'), value: 'B' }));
    await settle();
    const saved = JSON.parse(fake.files.get(path)!);
    expect(saved.map((r: { text: string }) => r.text)).toEqual(['a', 'B', 'aone', 'atwo', 'atwox', 'bone', 't']);
  });

  test('an asynchronous command that fails rolls back and is only logged', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    fake.failCommand('plugin:clipboard-manager|read_text', 'no text');
    run(new PasteLike(testTrigger('PasteWithKeyboard')));
    await vi.advanceTimersByTimeAsync(0);
    expect(errors).toHaveBeenCalledWith("Erreur lors de l'exécution de la commande asynchrone en transaction:", 'no text');
    expect(tm().transactionType).toBe('none');
    expect(history().undoStack.length).toBe(0);
  });

  test('a file transaction that clears an empty pool commits and goes to no stack', () => {
    store.pool.JSONToPool('[]');
    const t = tm().transaction(() => store.pool.clear(), testTrigger('clearPool'), 'file');
    expect(t).toBeDefined();
    expect(t!.operations).toEqual([]);
    expect(history().undoStack.length + history().redoStack.length).toBe(0);
  });
});

describe('order keys that are not keys', () => {
  const doc = () =>
    documentText([
      record('a', 'root', 'a0'),
      record('broken', 'root', ''),
      record('b', 'root', 'a1'),
      record('odd', 'root', 'a10'),
    ]);

  test('they sort at the end; a creation beside them works and writes valid keys there', async () => {
    store.pool.JSONToPool(doc());
    expect(texts()).toEqual(['a', 'b', 'broken', 'odd']);
    // Insert between the last valid item and the first broken one.
    const [key] = (await import('./positions')).generatePositionsBetween('a1', '', 1);
    run(new Create(testTrigger('Create'), { name: 'c', parent: 'root', position: key }));
    expect(texts()).toEqual(['a', 'b', 'c', 'broken', 'odd']);
    const positions = store.pool.getItemsByParentId('root').map((i) => i.position);
    expect(positions).toEqual(['a0', 'a1', 'a2', 'a3', 'a4']);
    await settle();
    expect(JSON.parse(fake.files.get(path)!).map((r: { position: string }) => r.position)).toEqual(['a0', 'a3', 'a1', 'a4', 'a2']);
    history().undo();
    expect(store.pool.poolToJSON()).toBe(doc());
  });

  test('repairOrderKeys lets a command place keys after a broken last item', () => {
    store.pool.JSONToPool(doc());
    tm().transaction(() => {
      store.pool.repairOrderKeys('root');
      const last = store.pool.getItemsByParentId('root').at(-1)!;
      store.pool.addItem(record('end', 'root', generatePositionsAfter(last.position, 1)[0]));
    }, testTrigger('Create'));
    expect(texts()).toEqual(['a', 'b', 'broken', 'odd', 'end']);
  });
});

describe('order keys held twice', () => {
  // The tie lies apart from the change: the commit that touches the list repairs it wherever it stands.
  test.each([
    ['at the start', ['a0', 'a0', 'a1', 'a2', 'a3']],
    ['in the middle', ['a0', 'a1', 'a2', 'a2', 'a3']],
    ['at the end, held three times', ['a0', 'a1', 'a3', 'a3', 'a3']],
  ])('%s: a commit that adds to the list gives every item a key of its own, in the same order', (_name, keys) => {
    const names = ['p', 'q', 'r', 's', 't'];
    store.pool.JSONToPool(documentText(names.map((name, i) => record(name, 'root', keys[i]))));
    expect(texts()).toEqual(names);
    const [key] = generatePositionsAfter('a3', 1);
    run(new Create(testTrigger('Create'), { name: 'z', parent: 'root', position: key }));
    expect(texts()).toEqual([...names, 'z']);
    const positions = store.pool.getItemsByParentId('root').map((item) => item.position);
    expect(new Set(positions).size).toBe(positions.length);
    expect([...positions].sort()).toEqual(positions);
  });
});

describe('executor', () => {
  class Refused extends Command<Params> {
    canExecute() {
      return false;
    }
    execute(store: DocumentRootStore) {
      store.pool.getItemById(id('a'))!.updateText('never');
    }
  }
  class NoTransaction extends Command<Params> {
    override inTransaction = false;
    canExecute() {
      return true;
    }
    execute(store: DocumentRootStore) {
      store.pool.getItemById(id('a'))!.updateText('outside');
    }
  }
  class FailsLater extends AsyncCommand<Params> {
    override inTransaction = false;
    canExecute() {
      return true;
    }
    async execute() {
      throw new Error('later');
    }
  }

  test('a refused command begins nothing, records nothing, saves nothing', async () => {
    run(new Refused(testTrigger('Refused')));
    expect(store.pool.getItemById(id('a'))!.text).toBe('a');
    expect(store.autosave.saveTimeout).toBeNull();
  });

  test('a source passed to executeCommand replaces the one from construction', () => {
    const command = new EditText(testTrigger('Edit'), { itemId: id('a'), value: 'x' }, 'built');
    store.commands.executeCommand(command, 'passed');
    expect(command.source).toBe('passed');
    const kept = new EditText(testTrigger('Edit'), { itemId: id('a'), value: 'y' }, 'built');
    store.commands.executeCommand(kept);
    expect(kept.source).toBe('built');
  });

  test('a command outside a transaction that changes items meets "Not in transaction"', () => {
    expect(() => run(new NoTransaction(testTrigger('Outside')))).toThrow('Not in transaction');
  });

  test('the failure of an asynchronous command without a transaction is only logged', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    run(new FailsLater(testTrigger('Later')));
    await vi.advanceTimersByTimeAsync(0);
    expect(errors).toHaveBeenCalledWith('Error during command execution:', expect.objectContaining({ message: 'later' }));
  });
});
