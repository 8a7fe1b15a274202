import { observable, runInAction } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { UI_CONTEXTS, type UIContext } from './contexts';
import type { DialogPart, DialogRecord } from './dialog-part';
import { createTestStore, standInDialog, type TestStore } from './testing';
import { documentText, id, sampleDocument } from './test-fixtures';
import type { DragRecord, UIStore } from './ui-store';

let store: TestStore;
/** Stand-ins for the features' dialogs, in the features' order. */
let dialogs: Record<'print' | 'stack' | 'move' | 'trash' | 'search' | 'template', DialogPart<DialogRecord>>;
/** Whether the modal context that the tests register as a feature's applies. */
const localStack = observable.box(false);
let warn: MockInstance;
const ui = (): UIStore => store.ui;
const read = <T>(fn: () => T): T => runInAction(fn);
const act = (fn: () => void) => runInAction(fn);

beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  store = createTestStore('/docs/list.vel');
  act(() => {
    localStack.set(false);
    store.ui.registerModal({ context: 'local-stack', rank: 10, isOpen: () => localStack.get() });
    dialogs = {
      print: standInDialog(store, 'dialog-print', 50),
      stack: standInDialog(store, 'dialog-stack', 60),
      move: standInDialog(store, 'dialog-movemenu', 80),
      trash: standInDialog(store, 'dialog-trashmenu', 90),
      search: standInDialog(store, 'dialog-searchmenu', 100),
      template: standInDialog(store, 'dialog-templatemenu', 110),
    };
    store.pool.JSONToPool(documentText(sampleDocument()));
  });
});

afterEach(() => {
  const strictWarnings = warn.mock.calls.filter((call) => /mobx/i.test(String(call[0])));
  vi.useRealTimers();
  vi.restoreAllMocks();
  expect(strictWarnings).toEqual([]);
});

function drag(status: 'start' | 'drag', itemId = id('aone')): DragRecord {
  return {
    status,
    isCopy: false,
    itemId,
    mouseDownX: 0,
    mouseDownY: 0,
    cloneOffsetX: 0,
    cloneOffsetY: 0,
    cloneWidth: 100,
    cloneHeight: 20,
    selection: read(() => [...ui().selection]),
  };
}

describe('interface context', () => {
  const open = (setter: keyof UIStore) => () => act(() => (ui()[setter] as (r: object) => void)({ isOpen: true }));
  const openDialog = (name: keyof typeof dialogs) => () => act(() => dialogs[name].set({ isOpen: true }));
  const cases: [UIContext, () => void][] = [
    ['none', () => undefined],
    ['selection', () => act(() => ui().selectedItem(id('a')))],
    ['edition', () => act(() => ui().setEditingItemId(id('aone')))],
    ['drag', () => act(() => {
      ui().selectedItem(id('aone'));
      ui().setEditingItemId(id('aone'));
      ui().setDragging(drag('start'));
      ui().setDragging(drag('drag'));
    })],
    ['nofile', () => act(() => {
      store.file.setCurrentFile(null);
      ui().setEditingItemId(id('aone'));
    })],
    ['local-stack', () => act(() => {
      // A modal context that a feature registers outranks the core's own.
      localStack.set(true);
      ui().updateContextMenu({ isOpen: true, columnId: 'root', itemId: null, x: 1, y: 2 });
      ui().setSettingsDialog({ isOpen: true });
    })],
    ['dialog-contextmenu', () => act(() => {
      ui().setEditingItemId(id('aone'));
      ui().updateContextMenu({ isOpen: true, columnId: 'root', itemId: null, x: 1, y: 2 });
      ui().setSettingsDialog({ isOpen: true });
    })],
    ['dialog-confirm', () => act(() => {
      ui().setConfirmDialog({ isOpen: true });
      dialogs.trash.set({ isOpen: true });
    })],
    ['dialog-settings', open('setSettingsDialog')],
    ['dialog-print', openDialog('print')],
    ['dialog-stack', openDialog('stack')],
    ['dialog-commandmenu', open('setCommandMenu')],
    ['dialog-movemenu', openDialog('move')],
    ['dialog-trashmenu', openDialog('trash')],
    ['dialog-searchmenu', openDialog('search')],
    ['dialog-templatemenu', () => act(() => {
      store.file.setCurrentFile(null);
      dialogs.template.set({ isOpen: true });
    })],
  ];

  test('the cases cover all sixteen contexts', () => {
    expect(new Set(cases.map(([context]) => context))).toEqual(new Set(UI_CONTEXTS));
    expect(UI_CONTEXTS).toHaveLength(16);
  });

  test.each(cases)('%s', (expected, arrange) => {
    arrange();
    expect(read(() => ui().context)).toBe(expected);
  });

  test('a dialog over no document gives the dialog, the command menu sees the application context', () => {
    act(() => {
      ui().selectedItem(id('b'));
      ui().setCommandMenu({ isOpen: true });
    });
    expect(read(() => [ui().context, ui().appContext, ui().modalContext])).toEqual([
      'dialog-commandmenu',
      'selection',
      'dialog-commandmenu',
    ]);
    act(() => ui().setCommandMenu({ isOpen: false }));
    expect(read(() => [ui().context, ui().modalContext])).toEqual(['selection', null]);
  });

  test('a modal context registered after the context was read takes effect; a context is registered once, and no two share a rank', () => {
    const stale = createTestStore('/docs/list.vel');
    const running = observable.box(false);
    expect(read(() => stale.ui.context)).toBe('none');
    act(() => stale.ui.registerModal({ context: 'local-stack', rank: 10, isOpen: () => running.get() }));
    act(() => running.set(true));
    expect(read(() => stale.ui.context)).toBe('local-stack');
    expect(() => act(() => stale.ui.registerModal({ context: 'local-stack', rank: 11, isOpen: () => false }))).toThrow('registered twice');
    expect(() => act(() => stale.ui.registerModal({ context: 'dialog-print', rank: 10, isOpen: () => false }))).toThrow(
      'The modal contexts local-stack and dialog-print share the rank 10',
    );
  });

  test('a drag that is only armed is no drag', () => {
    act(() => {
      ui().selectedItem(id('aone'));
      ui().setDragging(drag('start'));
    });
    expect(read(() => ui().context)).toBe('selection');
  });
});

describe('column layout', () => {
  test.each([
    [1000, 2, 500],
    [1049, 2, 524.5],
    [1050, 3, 350],
    [2100, 6, 350],
  ])('a container of %i px shows %i columns of %f px', (width, columns, columnWidth) => {
    act(() => ui().setContainerSize(width, 700));
    expect(read(() => [ui().maxDisplayedColumns, ui().actualColumnWidth])).toEqual([columns, columnWidth]);
  });

  test('a window narrower than one column still shows one column, as wide as the window', () => {
    act(() => {
      ui().setContainerSize(300, 700);
      ui().selectedItem(id('atwox')); // columns: root, a, atwo, atwox
    });
    expect(read(() => [ui().maxDisplayedColumns, ui().actualColumnWidth, ui().shouldShowHelpMenu])).toEqual([1, 300, false]);
    // The column holding the selected item is the one in view.
    expect(read(() => [ui().totalColumns, ui().columnOffset, ui().selectedColumnIndex])).toEqual([4, 2, 2]);
    expect(read(() => ui().columnOffset < ui().totalColumns)).toBe(true);
  });

  test('before the first size report a column is the minimum width', () => {
    expect(read(() => [ui().maxDisplayedColumns, ui().actualColumnWidth])).toEqual([1, 350]);
  });

  // T columns: the root column and one per opened item.
  const openPath = (names: string[], select: boolean) =>
    act(() => {
      if (select) ui().selectedItem(id(names[names.length - 1]));
      else {
        ui().selection.clear();
        ui().path.replace(names.map(id));
      }
    });

  test.each([
    ['4 columns, 3 fit: offset 1', ['a', 'atwo', 'atwox'], false, 1050, 1],
    ['4 columns, 1 fits, a selection: offset 2', ['a', 'atwo', 'atwox'], true, 400, 2],
    ['4 columns, 1 fits, no selection: offset 3', ['a', 'atwo', 'atwox'], false, 400, 3],
    ['2 columns, 3 fit: offset 0', ['b'], true, 1050, 0],
  ])('%s', (_label, names, select, width, offset) => {
    act(() => ui().setContainerSize(width, 700));
    openPath(names as string[], select as boolean);
    act(() => ui().adjustColumnOffset());
    expect(read(() => ui().columnOffset)).toBe(offset);
  });

  test('the offset follows a change of the fitting columns only', () => {
    act(() => {
      ui().setContainerSize(1050, 700);
      ui().selectedItem(id('atwox'));
    });
    expect(read(() => ui().columnOffset)).toBe(1);
    act(() => {
      ui().columnOffset = 0;
      ui().setContainerSize(1050, 300); // height only
      ui().setContainerSize(1100, 300); // still 3 columns
    });
    expect(read(() => ui().columnOffset)).toBe(0);
    act(() => ui().setContainerSize(700, 300));
    expect(read(() => ui().columnOffset)).toBe(2);
  });

  test('resize flags: a change of 5 px sets none, of 6 px both, falling after 100 ms and 1000 ms more', () => {
    vi.useFakeTimers();
    act(() => ui().setContainerSize(1000, 700));
    vi.advanceTimersByTime(1100);
    expect(read(() => [ui().isResizing, ui().disableTransitions])).toEqual([false, false]);

    act(() => ui().setContainerSize(1005, 700));
    expect(read(() => [ui().isResizing, ui().disableTransitions])).toEqual([false, false]);

    act(() => ui().setContainerSize(1011, 700));
    expect(read(() => [ui().isResizing, ui().disableTransitions])).toEqual([true, true]);
    vi.advanceTimersByTime(99);
    expect(read(() => ui().isResizing)).toBe(true);
    vi.advanceTimersByTime(1);
    expect(read(() => [ui().isResizing, ui().disableTransitions])).toEqual([false, true]);
    // A new change while settling starts over.
    act(() => ui().setContainerSize(1100, 700));
    vi.advanceTimersByTime(1099);
    expect(read(() => [ui().isResizing, ui().disableTransitions])).toEqual([false, true]);
    vi.advanceTimersByTime(1);
    expect(read(() => [ui().isResizing, ui().disableTransitions, ui().resizeTimeout, ui().transitionTimeout])).toEqual([
      false,
      false,
      null,
      null,
    ]);
  });
});

describe('selection and path', () => {
  test('selecting an item opens its path, top level first', () => {
    act(() => ui().selectedItem(id('a')));
    expect(read(() => [...ui().path])).toEqual([id('a')]);
    act(() => ui().selectedItem(id('atwox')));
    expect(read(() => [...ui().path])).toEqual([id('a'), id('atwo'), id('atwox')]);
    expect(read(() => [...ui().selection])).toEqual([id('atwox')]);
  });

  test('a list of siblings replaces the selection in its order and opens the first', () => {
    act(() => ui().selectedItem([id('atwo'), id('aone')]));
    expect(read(() => [[...ui().selection], [...ui().path]])).toEqual([[id('atwo'), id('aone')], [id('a'), id('atwo')]]);
  });

  test.each([
    [
      'another parent',
      [id('aone'), id('bone')],
      `All items must have the same parent_id. Expected "${id('a')}" but got "${id('b')}" for item "${id('bone')}"`,
    ],
    ['an unknown first id', [id('nope'), id('aone')], `Item with id "${id('nope')}" not found`],
    ['an unknown later id', [id('aone'), id('nope')], `Item with id "${id('nope')}" not found`],
  ])('a list with %s throws and changes nothing', (_label, ids, message) => {
    act(() => ui().selectedItem(id('b')));
    act(() => ui().setContainerSize(350, 700));
    const before = read(() => [[...ui().selection], [...ui().path], ui().columnOffset]);
    expect(() => act(() => ui().selectedItem(ids))).toThrow(message);
    expect(read(() => [[...ui().selection], [...ui().path], ui().columnOffset])).toEqual(before);
  });

  test('an empty list empties the selection and keeps the path', () => {
    act(() => ui().selectedItem(id('atwo')));
    act(() => ui().selectedItem([]));
    expect(read(() => [ui().selection.length, [...ui().path], ui().context])).toEqual([0, [id('a'), id('atwo')], 'none']);
  });

  test('openFolder of an unknown id empties the path', () => {
    act(() => ui().openFolder(id('atwo')));
    act(() => ui().openFolder(id('nope')));
    expect(read(() => ui().path.length)).toBe(0);
  });

  test.each([
    ['an item of another column', id('bone'), [id('aone')]],
    ['an already selected item', id('aone'), [id('aone')]],
    ['a sibling', id('atwo'), [id('aone'), id('atwo')]],
  ])('addItemToSelection of %s', (_label, added, expected) => {
    act(() => ui().selectedItem(id('aone')));
    act(() => ui().addItemToSelection(added));
    expect(read(() => [...ui().selection])).toEqual(expected);
  });

  test('addItemToSelection into an empty selection changes nothing', () => {
    act(() => ui().addItemsToSelection([id('a'), id('b')]));
    expect(read(() => ui().selection.length)).toBe(0);
  });

  test('editing an item selects it alone and opens its path; ending the edit keeps the selection', () => {
    act(() => ui().selectedItem([id('aone'), id('atwo')]));
    act(() => ui().setEditingItemId(id('bone')));
    expect(read(() => [[...ui().selection], [...ui().path], ui().context])).toEqual([[id('bone')], [id('b'), id('bone')], 'edition']);
    act(() => ui().setEditingItemId(null));
    expect(read(() => [[...ui().selection], ui().context])).toEqual([[id('bone')], 'selection']);
  });
});

describe('drag', () => {
  test('draggingParents runs from the parent to the marker while the drag runs', () => {
    act(() => {
      ui().selectedItem(id('atwox'));
      ui().setDragging(drag('start', id('atwox')));
    });
    expect(read(() => [...ui().draggingParents])).toEqual([]);
    act(() => ui().setDragging(drag('drag', id('atwox'))));
    expect(read(() => [...ui().draggingParents])).toEqual([id('atwo'), id('a'), 'root']);
    act(() => ui().setDragging(null));
    expect(read(() => ui().draggingParents.length)).toBe(0);

    act(() => {
      ui().selectedItem(id('b'));
      ui().setDragging(drag('start', id('b')));
      ui().setDragging(drag('drag', id('b')));
    });
    expect(read(() => [...ui().draggingParents])).toEqual(['root']);
  });

  test.each([
    ['over a selected row: invalid', 'atwox', 'before', false],
    ['"in" on the parent: invalid', 'atwo', 'in', false],
    ['"in" on the grandparent: invalid', 'a', 'in', false],
    ['"before" the parent: valid', 'atwo', 'before', true],
    ['"after" the grandparent: valid', 'a', 'after', true],
    ['"in" on another item: valid', 'b', 'in', true],
  ])('a drop %s', (_label, hovered, kind, valid) => {
    act(() => {
      ui().selectedItem(id('atwox'));
      ui().setDragging(drag('start', id('atwox')));
      ui().setHoveredItemId(id(hovered as string), kind as 'before' | 'after' | 'in');
    });
    expect(read(() => ui().isValidDrop())).toBe(valid);
  });

  test('no drop without a drag record or a hovered item', () => {
    act(() => ui().selectedItem(id('atwox')));
    act(() => ui().setHoveredItemId(id('b'), 'in'));
    expect(read(() => ui().isValidDrop())).toBe(false);
    act(() => {
      ui().setDragging(drag('start', id('atwox')));
      ui().setHoveredItemId(null, null);
    });
    expect(read(() => ui().isValidDrop())).toBe(false);
  });
});

describe('context menu and dialogs', () => {
  test('closing the context menu clears its column, item and position; a hover with one argument has no target', () => {
    act(() => {
      ui().updateContextMenu({ isOpen: true, columnId: id('a'), itemId: id('aone'), x: 10, y: 20 });
      ui().updateContextHover('context-delete', id('aone'));
    });
    act(() => {
      ui().closeContextMenu();
      ui().updateContextHover('context-column');
    });
    expect(read(() => ({ ...ui().contextMenu }))).toEqual({ isOpen: false, columnId: null, itemId: null, x: 0, y: 0 });
    expect(read(() => [ui().contextHoverType, ui().contextHoverTargetItemId])).toEqual(['context-column', null]);
  });

  test('replacing setters drop the keys not given; merging ones keep them', () => {
    const move = dialogs.move as unknown as DialogPart<DialogRecord & { mode?: string }>;
    act(() => move.set({ isOpen: true, mode: 'restore' }));
    act(() => move.set({ isOpen: false }));
    act(() => move.set({ isOpen: true }));
    expect(read(() => ({ ...move.state }))).toEqual({ isOpen: true });

    act(() => ui().setSettingsDialog({ isOpen: true, activeTab: 'printing' }));
    act(() => ui().setSettingsDialog({ isOpen: false }));
    act(() => ui().setSettingsDialog({ isOpen: true }));
    expect(read(() => ({ ...ui().settingsDialog }))).toEqual({ isOpen: true, activeTab: 'printing' });
    act(() => ui().setSettingsActiveTab('interface'));
    expect(read(() => ui().settingsDialog.activeTab)).toBe('interface');

    act(() => {
      ui().setSettingsDialog({ isOpen: false });
      ui().openModal('dialog-movemenu', { mode: 'restore' });
    });
    expect(read(() => [{ ...move.state }, ui().context, ui().isModalOpen('dialog-movemenu')])).toEqual([
      { isOpen: true, mode: 'restore' },
      'dialog-movemenu',
      true,
    ]);
    expect(() => act(() => ui().openModal('local-stack'))).toThrow('No dialog is registered for the modal context local-stack');
  });
});
