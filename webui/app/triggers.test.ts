import { describe, expect, test } from 'vitest';
import { parseHotkey } from '../view/hotkeys/keys';
import { UI_CONTEXTS, type UIContext } from '../document/contexts';
import { applyInverse, clearPool, SaveFileWithTransaction } from '../document/trigger';
import { Triggers } from './commands';
import { getContextualShortcuts, isContextualShortcut, type Trigger } from '../document/triggers/index';

const rows: Trigger[] = Object.values(Triggers);
const names = (list: readonly Trigger[]) => list.map((trigger) => trigger.name);
const keyboardRows = rows.filter((row) => row.type === 'Keyboard');

describe('trigger table', () => {
  test('holds 138 uniquely named rows of the three kinds, each under its own name', () => {
    expect(rows).toHaveLength(138);
    expect(new Set(names(rows)).size).toBe(138);
    for (const [name, row] of Object.entries(Triggers)) expect(row.name).toBe(name);

    const kinds = { Keyboard: 0, Mouse: 0, Automatic: 0 };
    for (const row of rows) kinds[row.type] += 1;
    expect(kinds).toEqual({ Keyboard: 93, Mouse: 30, Automatic: 15 });

    const endingIn = (suffix: string) => names(rows).filter((name) => name.endsWith(suffix)).length;
    expect([endingIn('WithKeyboard'), endingIn('WithKeyboardAlt'), endingIn('WithMouse')]).toEqual([52, 2, 22]);
  });

  test('enumerates the rows in their fixed order', () => {
    expect(names(rows.slice(0, 4))).toEqual([
      'EnterEditWithKeyboard',
      'EnterEditWithKeyboardAlt',
      'EnterEditWithMouse',
      'CreateRootItemAndEnterEditWithKeyboard',
    ]);
    const at = (no: number) => rows[no - 1].name;
    expect([at(45), at(57), at(83), at(95), at(123), at(132), at(138)]).toEqual([
      'ChangeTextWithKeyboard',
      'OpenPrintDialogWithKeyboard',
      'SaveFileWithTransaction',
      'CommandMenuNavigateDown',
      'MarkPrintedAsFinished',
      'OpenTemplateDialogWithMouse',
      'TemplateDialogClose',
    ]);
  });

  test('every record has exactly the fields of its kind, in the record order', () => {
    const tail = ['context', 'description', 'showInContextualHelp', 'showInDocumentation', 'category'];
    const fields = {
      Keyboard: ['name', 'type', 'winKeys', 'macKeys', ...tail],
      Mouse: ['name', 'type', 'mouseButton', 'winModifier', 'macModifier', ...tail],
      Automatic: ['name', 'type', ...tail],
    };
    for (const row of rows) {
      expect(Object.keys(row), row.name).toEqual(fields[row.type]);
      expect(typeof row.description).toBe('string');
      expect(typeof row.showInContextualHelp).toBe('boolean');
      expect(typeof row.showInDocumentation).toBe('boolean');
      if (row.type === 'Mouse') expect(row.mouseButton).toBe('primary');
    }
  });

  test('names only existing contexts, and never the context menu, the confirmation or the local stack', () => {
    const named = new Set(rows.flatMap((row) => row.context));
    for (const context of named) expect(UI_CONTEXTS).toContain(context);
    expect([...named].sort()).toEqual(
      [
        'none',
        'selection',
        'edition',
        'drag',
        'nofile',
        'dialog-commandmenu',
        'dialog-movemenu',
        'dialog-searchmenu',
        'dialog-trashmenu',
        'dialog-print',
        'dialog-stack',
        'dialog-settings',
        'dialog-templatemenu',
      ].sort(),
    );
    for (const row of rows) expect(row.context.length, row.name).toBeGreaterThan(0);
  });

  test('counts the rows of every category', () => {
    const counts: Record<string, number> = {};
    for (const row of rows) counts[row.category] = (counts[row.category] ?? 0) + 1;
    expect(counts).toEqual({
      editing: 15,
      creation: 5,
      selection: 14,
      actions: 12,
      status: 2,
      move: 7,
      drag_drop: 3,
      file_management: 21,
      system: 18,
      command_menu: 6,
      move_menu: 6,
      search_dialog: 6,
      trash_menu: 8,
      print_dialog: 3,
      stack_dialog: 2,
      settings_dialog: 1,
      files_dialog: 5,
      template_dialog: 4,
    });
  });

  test('holds the document core’s own automatic records themselves', () => {
    expect(Triggers.SaveFileWithTransaction).toBe(SaveFileWithTransaction);
    expect(Triggers.applyInverse).toBe(applyInverse);
    expect(Triggers.clearPool).toBe(clearPool);
    expect(SaveFileWithTransaction).toMatchObject({
      type: 'Automatic',
      context: ['none', 'selection', 'edition'],
      description: 'Save the current file automatically when a transaction is committed.',
      category: 'file_management',
    });
    expect(applyInverse).toMatchObject({ description: 'Rollback a transaction', category: 'system' });
    expect(clearPool).toMatchObject({ description: 'clearPool', category: 'system' });
  });

  test('never changes at run time', () => {
    expect(() => {
      (Triggers as Record<string, Trigger>).Extra = Triggers.clearPool;
    }).toThrow(TypeError);
    expect(() => {
      (Triggers.UndoWithKeyboard as { winKeys?: string }).winKeys = 'ctrl+q';
    }).toThrow(TypeError);
    expect(() => Triggers.UndoWithKeyboard.context.push('none')).toThrow(TypeError);
    expect(Triggers.UndoWithKeyboard.winKeys).toBe('ctrl+z');
  });
});

describe('key combinations', () => {
  const modifier = '(?:ctrl|shift|alt|meta)';
  const key =
    '(?:enter|esc|escape|tab|space|delete|backspace|home|end|arrowup|arrowdown|arrowleft|arrowright|f1|f2|[acdfklnopvwxyz]|,)';
  const combination = new RegExp(`^(?:${modifier}\\+)*${key}$`);

  test('every combination is written in the hotkey syntax and parses to one key', () => {
    for (const row of keyboardRows) {
      for (const text of [row.winKeys!, row.macKeys!]) {
        if (text === 'any' || text === '') continue;
        expect(text, row.name).toMatch(combination);
        const parts = text.split('+');
        const modifiers = parts.slice(0, -1);
        expect(new Set(modifiers).size, row.name).toBe(modifiers.length);
        const parsed = parseHotkey(text);
        expect(parsed.key, row.name).not.toBe('');
        expect([...parsed.modifiers].sort(), row.name).toEqual([...modifiers].sort());
      }
    }
  });

  test('only the text editor row and the update check carry no combination', () => {
    const special = keyboardRows.filter((row) => !combination.test(row.winKeys!) || !combination.test(row.macKeys!));
    expect(special.map((row) => [row.name, row.winKeys, row.macKeys])).toEqual([
      ['ChangeTextWithKeyboard', 'any', 'any'],
      ['CheckForUpdatesWithKeyboard', '', ''],
    ]);
    expect(parseHotkey(Triggers.CheckForUpdatesWithKeyboard.winKeys)).toMatchObject({ key: '', modifiers: [] });
  });

  test('the macOS keys are the others with ctrl as meta, but for three rows', () => {
    const exceptions = Object.fromEntries(
      keyboardRows
        .filter((row) => row.macKeys !== row.winKeys!.split('+').map((part) => (part === 'ctrl' ? 'meta' : part)).join('+'))
        .map((row) => [row.name, [row.winKeys, row.macKeys]]),
    );
    expect(exceptions).toEqual({
      RedoWithKeyboard: ['ctrl+y', 'meta+shift+z'],
      NavigateLeftFromEditWithKeyboard: ['alt+arrowleft', 'meta+arrowleft'],
      NavigateRightFromEditWithKeyboard: ['alt+arrowright', 'meta+arrowright'],
    });
    expect([Triggers.TrashMenuEmptyTrash.winKeys, Triggers.TrashMenuEmptyTrash.macKeys]).toEqual([
      'ctrl+delete',
      'meta+delete',
    ]);
    expect(Triggers.OpenSettingsDialogWithKeyboard.macKeys).toBe('meta+,');
  });

  test('mouse modifiers: ctrl is meta on macOS, shift is shift', () => {
    const withModifier = rows
      .filter((row) => row.type === 'Mouse' && (row.winModifier || row.macModifier))
      .map((row) => [row.name, row.winModifier, row.macModifier]);
    expect(withModifier).toEqual([
      ['AddToSelectionWithMouse', 'ctrl', 'meta'],
      ['ExtendSelectionWithMouse', 'shift', 'shift'],
      ['DuplicateSelectionWithDrag', 'ctrl', 'meta'],
    ]);
    for (const row of rows.filter((row) => row.type === 'Mouse')) {
      expect(row.macModifier).toBe(row.winModifier === 'ctrl' ? 'meta' : row.winModifier);
    }
  });
});

describe('contextual help lists', () => {
  test.each<[UIContext, string[]]>([
    [
      'none',
      [
        'CreateRootItemAndEnterEditWithKeyboard',
        'OpenSettingsDialogWithKeyboard',
        'OpenCommandMenuWithKeyboard',
        'OpenSearchDialogWithKeyboard',
        'OpenTemplateDialogWithKeyboard',
      ],
    ],
    [
      'nofile',
      [
        'OpenCommandMenuWithKeyboard',
        'NewFileWithKeyboard',
        'OpenFileWithKeyboard',
        'FilesDialogNavigateDown',
        'FilesDialogNavigateUp',
        'FilesDialogNavigateDownWithTab',
        'FilesDialogNavigateUpWithShiftTab',
        'FilesDialogSelect',
        'OpenTemplateDialogWithKeyboard',
      ],
    ],
    [
      'edition',
      [
        'UndoWithKeyboard',
        'RedoWithKeyboard',
        'IndentItemFromEditWithKeyboard',
        'UnindentItemFromEditWithKeyboard',
        'NavigateLeftFromEditWithKeyboard',
        'NavigateRightFromEditWithKeyboard',
        'CreateItemFromEditWithKeyboard',
        'CreateChildFromEditWithKeyboard',
        'ExitEditWithKeyboard',
      ],
    ],
    ['drag', ['DuplicateSelectionWithDrag', 'CancelDragWithEsc']],
    [
      'dialog-trashmenu',
      [
        'TrashMenuNavigateDown',
        'TrashMenuNavigateUp',
        'TrashMenuNavigateDownWithTab',
        'TrashMenuNavigateUpWithShiftTab',
        'TrashMenuToggleSelection',
        'TrashMenuRestore',
        'TrashMenuClose',
        'TrashMenuEmptyTrash',
      ],
    ],
    ['dialog-print', ['PrintDialogConfirm', 'PrintDialogClose']],
    ['dialog-stack', ['StackDialogClose']],
    ['dialog-settings', ['SettingsDialogClose']],
    ['dialog-contextmenu', []],
    ['dialog-confirm', []],
    ['local-stack', []],
  ])('in "%s"', (context, expected) => {
    expect(names(getContextualShortcuts(context))).toEqual(expected);
  });

  test('in "selection": 40 rows from the edit key to the template dialog', () => {
    const list = names(getContextualShortcuts('selection'));
    expect(list).toHaveLength(40);
    expect(list.slice(0, 6)).toEqual([
      'EnterEditWithKeyboard',
      'CreateItemWithKeyboard',
      'CreateChildWithKeyboard',
      'AddToSelectionWithMouse',
      'ExtendSelectionWithMouse',
      'SelectAllWithKeyboard',
    ]);
    expect(list.slice(-3)).toEqual(['NewFileWithKeyboard', 'OpenFileWithKeyboard', 'OpenTemplateDialogWithKeyboard']);
    // Keys that work but are not listed.
    expect(list).not.toContain('EnterEditWithKeyboardAlt');
    expect(list).not.toContain('ToggleHelpWithKeyboard');
    expect(list).not.toContain('CloseCurrentFileWithKeyboard');
  });

  test('plain mouse rows, automatic rows and unflagged rows are never listed', () => {
    expect(isContextualShortcut(Triggers.MoveSelectionWithDrag)).toBe(false); // flagged, but no modifier
    expect(isContextualShortcut(Triggers.StackSyncStatus)).toBe(false);
    expect(isContextualShortcut(Triggers.OpenRecentFileWithCli)).toBe(false);
    const listed = new Set(UI_CONTEXTS.flatMap((context) => names(getContextualShortcuts(context))));
    for (const row of rows) {
      if (row.type === 'Automatic' || !row.showInContextualHelp) expect(listed.has(row.name), row.name).toBe(false);
    }
  });

  test('rows that share a description keep their own names', () => {
    const byDescription = (text: string) => names(rows.filter((row) => row.description === text));
    expect(byDescription('Create a new item.')).toEqual(['CreateItemWithKeyboard', 'CreateItemFromEditWithKeyboard']);
    expect(byDescription('Create a child item.')).toEqual(['CreateChildWithKeyboard', 'CreateChildFromEditWithKeyboard']);
    expect(byDescription('Create a new item using side menu.')).toEqual(['CreateItemWithMenu', 'CreateItemWithColumnMenu']);
  });
});
