import { describe, expect, test, vi } from 'vitest';
import type { Command, CommandParams } from '../../command';
import { DocumentTriggers as Triggers } from '../../entries';
import {
  act,
  id,
  installCommandTestHooks,
  openDocument,
  outline,
  path,
  read,
  recordOf,
  run,
  select,
  selection,
  undoSteps,
  type CommandTest,
} from '../testing';
import { CHECKLIST_LIMITS, itemsToChecklistText, parseChecklistText, readChecklist, type ChecklistNode } from './checklist';
import { CopyCommand, CutCommand, PasteCommand, type PasteParams } from './clipboard-commands';

const hooks = installCommandTestHooks();

const NOW = '2025-03-01T09:00:00.000Z';

/** A tree of checklist nodes in outline notation. */
function shape(nodes: ChecklistNode[]): string {
  return nodes
    .map((node) => (node.text || '_') + (node.finished ? '*' : '') + (node.children.length ? `(${shape(node.children)})` : ''))
    .join(', ');
}

/** Runs an asynchronous command to its end. */
async function runToEnd({ store }: CommandTest, command: Command<CommandParams>): Promise<void> {
  run(store, command);
  for (let i = 0; i < 5; i++) await vi.advanceTimersByTimeAsync(0);
  await store.transactions.whenIdle();
}

const copy = () => new CopyCommand(Triggers.CopyWithKeyboard);
const cut = () => new CutCommand(Triggers.CutWithKeyboard);
const paste = (params: PasteParams = {}) =>
  new PasteCommand(params.columnId === undefined ? Triggers.PasteWithKeyboard : Triggers.PasteWithMouse, params);

// The five lines of the example: a; b (two blanks, finished); c (four blanks); d (two blanks); e.
const EXAMPLE = ['- [ ] a', '  - [x] b', '    - [ ] c', '  - [ ] d', '- [ ] e'];

describe('the checklist text', () => {
  test('writing: two blanks per level, the own finished flag, LF between lines, none at the end', () => {
    const { store } = openDocument('milk*, trip(hotel, train*(seat))');
    const items = read(() => [store.pool.getItemById(id('milk'))!, store.pool.getItemById(id('trip'))!]);
    expect(read(() => itemsToChecklistText(items, store))).toBe(
      '- [x] milk\n- [ ] trip\n  - [ ] hotel\n  - [x] train\n    - [ ] seat',
    );
  });

  test.each<[string, string, string]>([
    ['the example builds two roots', EXAMPLE.join('\n'), 'a(b*(c), d), e'],
    ['CR LF line ends: every line keeps a CR, none is read', EXAMPLE.map((line) => line + '\r\n').join(''), ''],
    ['CR line ends: one line with CRs in it', EXAMPLE.map((line) => line + '\r').join(''), ''],
    ['a CR LF line among LF lines is skipped', '- [ ] a\n- [ ] b\r\n- [ ] c', 'a, c'],
    ['other lines are skipped without breaking the nesting', '- [ ] a\nnotes:\n  - [ ] b\n\n   \n  * [ ] no\n    - [ ] c', 'a(b(c))'],
    ['a first line indented by four blanks is still a root', '    - [ ] a\n- [ ] b', 'a, b'],
    ['deeper by any amount makes a child; a tab is half a level', '- [ ] a\n\t- [ ] b\n- [ ] c\n      - [ ] d', 'a(b), c(d)'],
    ['"X" finishes, "[]" and "[ ]" do not', '- [X] a\n- [] b\n- [ ] c', 'a*, b, c'],
    ['two blanks after the dash, or a star, are skipped', '-  [ ] a\n* [ ] b\n- [ ] c', 'c'],
    ['nothing but blanks after the brackets gives an empty text', '- [ ]    \n- [ ] b', '_, b'],
    ['texts are trimmed', '- [ ]   spaced out  ', 'spaced out'],
    ['no matching line gives no root', 'just some text\nand more', ''],
  ])('reading: %s', (_, text, tree) => {
    expect(shape(parseChecklistText(text))).toBe(tree);
  });

  test('reading within limits: items, nesting, text length and the size looked at', () => {
    const limits = { maxItems: 3, maxDepth: 2, maxTextLength: 5, maxTextSize: 1000 };
    const many = readChecklist('- [ ] a\n- [ ] b\n- [ ] c\n- [ ] d', limits);
    expect([shape(many.roots), many.count, many.limited]).toEqual(['a, b, c', 3, true]);
    const deep = readChecklist('- [ ] a\n  - [ ] b\n    - [ ] c\n      - [ ] d\n- [ ] e', { ...limits, maxItems: 10 });
    expect([shape(deep.roots), deep.limited]).toEqual(['a(b, c, d), e', true]);
    const long = readChecklist('- [ ] abcdefgh', limits);
    expect([shape(long.roots), long.limited]).toEqual(['abcde', true]);
    const big = readChecklist('- [ ] a\n' + ' '.repeat(2000) + '\n- [ ] b', limits);
    expect([shape(big.roots), big.limited]).toEqual(['a', true]);
    // A line too long to be looked at in full still ends in its CR.
    const crAtTheEnd = readChecklist('- [ ] ' + 'x'.repeat(5000) + '\r\n- [ ] b', { ...limits, maxTextSize: 10_000 });
    expect(shape(crAtTheEnd.roots)).toBe('b');
    const fine = readChecklist('- [ ] a\n  - [ ] b', limits);
    expect([shape(fine.roots), fine.limited]).toEqual(['a(b)', false]);
    expect(CHECKLIST_LIMITS.maxItems).toBeGreaterThanOrEqual(5000);
  });
});

describe('copy', () => {
  test('two folders: both subtrees at depth 0, one LF between; nothing else changes', async () => {
    const test = openDocument('f(f1, f2*(x)), g(g1), h');
    select(test.store, 'g', 'f');
    await runToEnd(test, copy());
    expect(test.fake.clipboard).toBe('- [ ] f\n  - [ ] f1\n  - [x] f2\n    - [ ] x\n- [ ] g\n  - [ ] g1');
    expect(selection(test.store)).toEqual(['g', 'f']);
    expect(undoSteps(test.store)).toEqual([]);
  });

  test('a failed write is logged and changes nothing', async () => {
    const test = openDocument('a, b');
    test.fake.failCommand('plugin:clipboard-manager|write_text', 'clipboard busy');
    select(test.store, 'a');
    await runToEnd(test, copy());
    expect(hooks.errors()).toHaveBeenCalledWith('Failed to copy to clipboard:', 'clipboard busy');
    expect(outline(test.store)).toBe('a, b');
  });
});

describe('cut', () => {
  test.each<[string, string, string[], string, string[]]>([
    ['the second item: the first is selected', 'a, b(b1(b1x)), c', ['b'], 'a, c', ['a']],
    ['the only top-level item: nothing stays selected', 'a(a1)', ['a'], '', []],
    ['a group: the row above the lowest is selected', 'a, b, c, d', ['d', 'b'], 'a, c', ['a']],
  ])('%s; undo restores everything', async (_, doc, selected, after, selectionAfter) => {
    const test = openDocument(doc);
    select(test.store, ...selected);
    const before = read(() => test.store.pool.poolToJSON());
    await runToEnd(test, cut());
    expect(outline(test.store)).toBe(after);
    expect(outline(test.store, 'trash')).toBe('');
    expect(selection(test.store)).toEqual(selectionAfter);
    expect(undoSteps(test.store)).toEqual(['CutWithKeyboard']);

    act(() => test.store.history.undo());
    expect(outline(test.store)).toBe(doc);
    // The same records, ids and all; only the times of the re-added items are new.
    const strip = (json: string) =>
      (JSON.parse(json) as Record<string, unknown>[])
        .map(({ createdAt: _c, updatedAt: _u, ...rest }) => JSON.stringify(rest))
        .sort();
    expect(strip(read(() => test.store.pool.poolToJSON()))).toEqual(strip(before));
    expect(selection(test.store)).toEqual(selected);
  });

  test('the cut text is the copy text, and pastes back as the same tree', async () => {
    const test = openDocument('a, b*(b1, b2(x*)), c');
    select(test.store, 'b');
    await runToEnd(test, cut());
    expect(test.fake.clipboard).toBe('- [x] b\n  - [ ] b1\n  - [ ] b2\n    - [x] x');
    select(test.store, 'a');
    await runToEnd(test, paste());
    expect(outline(test.store)).toBe('a, b*(b1, b2(x*)), c');
    expect(recordOf(test.store, 'b')!.id).not.toBe(id('b'));
  });

  test('a failed write is logged; nothing is removed or recorded', async () => {
    const test = openDocument('a, b');
    test.fake.failCommand('plugin:clipboard-manager|write_text', 'clipboard busy');
    select(test.store, 'b');
    await runToEnd(test, cut());
    expect(hooks.errors()).toHaveBeenCalledWith('Failed to cut items:', 'clipboard busy');
    expect(outline(test.store)).toBe('a, b');
    expect(selection(test.store)).toEqual(['b']);
    expect(undoSteps(test.store)).toEqual([]);
  });
});

describe('paste', () => {
  test.each<[string, string, string[], PasteParams, string, string[], string[]]>([
    // description, document, selected, params, document after, selection after, path after
    ['from the keyboard: between the selected row and the next', 'a, b, c', ['b'], {}, 'a, b, p(q*), r, c', ['p', 'r'], ['p']],
    ['from the keyboard with a group: after its highest row', 'a, b, c', ['a', 'b'], {}, 'a, b, p(q*), r, c', ['p', 'r'], ['p']],
    ['on a column area: after its last item', 'a, b', [], { columnId: 'root' }, 'a, b, p(q*), r', ['p', 'r'], ['p']],
    ['on an empty column: its first items', 'a, b', ['b'], { columnId: id('b') }, 'a, b(p(q*), r)', ['p', 'r'], ['b', 'p']],
    ['after a given item', 'a, b, c', ['c'], { columnId: 'root', afterItemId: id('a') }, 'a, p(q*), r, b, c', ['p', 'r'], ['p']],
    ['after an item of another column: at the end of the column', 'a(a1), b', ['a'], { columnId: 'root', afterItemId: id('a1') }, 'a(a1), b, p(q*), r', ['p', 'r'], ['p']],
  ])('%s', async (_, doc, selected, params, after, selectionAfter, pathAfter) => {
    const test = openDocument(doc);
    test.fake.clipboard = '- [ ] p\n  - [x] q\n- [ ] r';
    if (selected.length) select(test.store, ...selected);
    await runToEnd(test, paste(params));
    expect(outline(test.store)).toBe(after);
    expect(selection(test.store)).toEqual(selectionAfter);
    expect(path(test.store)).toEqual(pathAfter);
    expect(undoSteps(test.store)).toEqual([params.columnId === undefined ? 'PasteWithKeyboard' : 'PasteWithMouse']);
    act(() => test.store.history.undo());
    expect(outline(test.store)).toBe(doc);
  });

  test('the example pastes as a(b*(c), d), e; a pasted finished item has no finish time', async () => {
    const test = openDocument('z');
    test.fake.clipboard = EXAMPLE.join('\n');
    select(test.store, 'z');
    await runToEnd(test, paste());
    expect(outline(test.store)).toBe('z, a(b*(c), d), e');
    expect(recordOf(test.store, 'b')).toMatchObject({ finished: true, finishedAt: null, createdAt: NOW, updatedAt: NOW });
    expect(recordOf(test.store, 'c')).toMatchObject({ finished: false, finishedAt: null });
  });

  test.each<[string, string | null]>([
    ['no text on the clipboard', null],
    ['an empty text', ''],
    ['text without a checklist line', 'hello\nworld'],
    ['a checklist with CR LF line ends', EXAMPLE.map((line) => line + '\r\n').join('')],
  ])('%s: nothing changes, nothing is recorded', async (_, text) => {
    const test = openDocument('a');
    test.fake.clipboard = text;
    select(test.store, 'a');
    await runToEnd(test, paste());
    expect(outline(test.store)).toBe('a');
    expect(undoSteps(test.store)).toEqual([]);
    expect(read(() => test.store.transactions.transactionType)).toBe('none');
    if (text === null) {
      expect(hooks.errors()).toHaveBeenCalledWith(
        "Erreur lors de l'exécution de la commande asynchrone en transaction:",
        expect.anything(),
      );
    }
  });

  test('a huge clipboard: nesting and text length are limited, deep trees are inserted without recursion', async () => {
    const test = openDocument('a');
    const deep = Array.from({ length: 1500 }, (_, i) => ' '.repeat(2 * i) + '- [ ] d' + i);
    test.fake.clipboard = ['- [ ] ' + 'x'.repeat(50_000), ...deep].join('\n');
    select(test.store, 'a');
    await runToEnd(test, paste());
    const records = JSON.parse(read(() => test.store.pool.poolToJSON())) as { id: string; parent_id: string; text: string }[];
    expect(records).toHaveLength(1 + 1 + 1500);
    const byId = new Map(records.map((record) => [record.id, record]));
    const depthOf = (record: { parent_id: string }): number => {
      let depth = 0;
      for (let parent = byId.get(record.parent_id); parent; parent = byId.get(parent.parent_id)) depth++;
      return depth;
    };
    expect(Math.max(...records.map(depthOf))).toBe(CHECKLIST_LIMITS.maxDepth - 1);
    expect(records[1].text).toHaveLength(CHECKLIST_LIMITS.maxTextLength);
    expect(vi.mocked(console.warn)).toHaveBeenCalledWith(expect.stringContaining('only part of the clipboard text'));
    expect(undoSteps(test.store)).toEqual(['PasteWithKeyboard']);
  });
});
