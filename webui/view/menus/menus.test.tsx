// @vitest-environment jsdom
import { runInAction } from 'mobx';
import { act, type ReactNode } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import type { Command } from '../../document/command';
import type { AppContext } from '../../document/contexts';
import { NewFileCommand, OpenFileCommand } from '../../document/file-store';
import { StoreContext } from '../../document/store-context';
import type { DialogPart, DialogRecord } from '../../document/dialog-part';
import { createTestStore, standInDialog, type TestStore } from '../../document/testing';
import { documentText, id, record } from '../../document/test-fixtures';
import { commandRegistry } from '../../document/command-registry';
import { DocumentTriggers as Triggers } from '../../document/entries';
import { installFakeHost, type FakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';
import { HotkeysProvider } from '../hotkeys';
import { PasteCommand } from '../../document/commands/clipboard/clipboard-commands';
import { DeleteCommand } from '../../document/commands/deleting/delete-commands';
import { CreateChildCommand, CreateItemCommand, EnterEditCommand } from '../../document/commands/editing/editing-commands';
import {
  commandMenuEntries,
  CommandMenu,
  ContextMenu,
  FileMenu,
  FilesDialog,
  OpenSettingsDialogCommand,
  OpenTemplateDialogCommand,
  OpenTrashMenuCommand,
  VersionLabel,
  loadAppInfo,
  columnEntries,
  itemEntries,
  printFromMenu,
  type ContextMenuEntry,
} from '.';
import { mountPoint, unmountPoint } from '../mount-testing';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// root: a (aone, atwo), b, sorting hat; a nested empty folder "e" under b
const DOCUMENT = [
  record('a', 'root', 'a0'),
  record('b', 'root', 'a1'),
  record('hat', 'root', 'a2', { text: 'sorting hat' }),
  record('aone', 'a', 'a0', { text: 'resort booking' }),
  record('atwo', 'a', 'a1'),
];

let fake: FakeHost;
let store: TestStore;
/** The template dialog, which the files dialog gives way to. */
let template: DialogPart<DialogRecord>;
let container: HTMLDivElement;
let root: Root;
let executed: Command[];
let errors: MockInstance;
let warnings: MockInstance;
const read = <T,>(fn: () => T): T => runInAction(fn);
const change = (fn: () => void) => act(() => runInAction(fn));
const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  warnings = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  fake = installFakeHost();
  fake.handle('plugin:app|version', () => '0.8.6');
  fake.handle('plugin:app|name', () => 'Vellanes');
  fake.handle('plugin:window|set_focus', () => null);
  fake.handle('plugin:opener|open_url', () => null);
  store = createTestStore('/docs/list.vel');
  runInAction(() => store.pool.JSONToPool(documentText(DOCUMENT)));
  template = standInDialog(store, 'dialog-templatemenu');
  standInDialog(store, 'dialog-trashmenu');
  executed = [];
  const execute = store.commands.executeCommand.bind(store.commands);
  vi.spyOn(store.commands, 'executeCommand').mockImplementation((command, source) => {
    executed.push(command);
    execute(command, source);
  });
  ({ container, root } = mountPoint());
});

afterEach(async () => {
  expect(warnings.mock.calls.filter((call) => /mobx/i.test(String(call[0])))).toEqual([]);
  await unmountPoint({ container, root });
  document.body.innerHTML = '';
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
});

function render(node: ReactNode) {
  act(() =>
    root.render(
      <StoreContext.Provider value={store}>
        <HotkeysProvider>{node}</HotkeysProvider>
      </StoreContext.Provider>,
    ),
  );
}

// The print dialog's command, as the feature's entry in the installed registry makes it.
const OpenPrintDialogCommand = commandRegistry().command('open-print-dialog', Triggers.OpenPrintDialogWithMouse)
  .constructor as abstract new (...args: never[]) => Command;
const ofClass = (klass: abstract new (...args: never[]) => Command) => executed.filter((command) => command instanceof klass);

// ---------------------------------------------------------------- context menu

function labels(entries: ContextMenuEntry[]): unknown[] {
  return entries.map((entry) =>
    entry.kind === 'separator' ? '-' : entry.kind === 'submenu' ? { [entry.label]: labels(entry.entries) } : entry.label,
  );
}

function search(entries: ContextMenuEntry[], label: string): Exclude<ContextMenuEntry, { kind: 'separator' }> | undefined {
  for (const entry of entries) {
    if (entry.kind === 'separator') continue;
    if (entry.label === label) return entry;
    const inner = entry.kind === 'submenu' ? search(entry.entries, label) : undefined;
    if (inner) return inner;
  }
  return undefined;
}

function find(entries: ContextMenuEntry[], label: string) {
  const found = search(entries, label);
  if (!found || found.kind !== 'item') throw new Error(`no entry ${label}`);
  return found;
}

describe('context menu', () => {
  const openOn = (itemId: string | null, columnId: string | null = 'root') =>
    change(() => store.ui.updateContextMenu({ isOpen: true, columnId, itemId, x: 300, y: 200 }));
  const hover = () => read(() => [store.ui.contextHoverType, store.ui.contextHoverTargetItemId]);

  test('an item gets the item entries, the empty column space the column entries', () => {
    expect(labels(itemEntries(store, id('b'), 'root'))).toEqual([
      'Edit',
      '-',
      { Create: ['Create Below', 'Create Child'] },
      '-',
      'Copy',
      'Cut',
      'Paste',
      '-',
      'Duplicate',
      '-',
      { Move: ['Move to Top', 'Move Up', 'Move Down', 'Move to Bottom'] },
      '-',
      'Print',
      'Stack',
      '-',
      'Delete',
    ]);
    expect(labels(columnEntries(store, 'root'))).toEqual(['Create New Item', '-', 'Print', '-', 'Paste']);
  });

  test('draws the open menu at the pointer with the entries of its target, and nothing when closed', async () => {
    render(<ContextMenu />);
    expect(document.querySelector('.context-menu')).toBeNull();
    openOn(id('b'));
    await settle();
    const popup = document.querySelector<HTMLElement>('.context-menu')!;
    expect(popup.style.width).toBe('250px');
    const shown = [...popup.querySelectorAll('.context-menu__label')].map((entry) => entry.textContent?.trim());
    expect(shown[0]).toBe('Edit');
    expect(shown).toContain('Delete');
    expect(popup.querySelector('[role="menuitem"]')!.querySelector('.shortcut-keys')).toBeNull();
    const items = [...popup.querySelectorAll('[role="menuitem"]')];
    expect(items.at(-1)!.querySelector('.shortcut-keys')).not.toBeNull();
    expect(fake.callsOf('plugin:window|set_focus')).toHaveLength(1);
    change(() => store.ui.closeContextMenu());
    openOn(null);
    await settle();
    const column = [...document.querySelectorAll('.context-menu .context-menu__label')].map((e) => e.textContent?.trim());
    expect(column).toEqual(['Create New Item', 'Print', 'Paste']);
  });

  test('a press on an entry runs it and closes the menu; Escape closes it too', async () => {
    change(() => store.ui.selectedItem(id('a')));
    render(<ContextMenu />);
    openOn(id('b'));
    await settle();
    const entry = (label: string) =>
      [...document.querySelectorAll<HTMLElement>('.context-menu [role="menuitem"]')].find(
        (item) => item.querySelector('.context-menu__label')?.textContent?.trim() === label,
      )!;
    act(() => entry('Delete').dispatchEvent(new MouseEvent('mouseenter', { bubbles: false })));
    act(() => entry('Delete').click());
    await settle();
    expect(ofClass(DeleteCommand)).toHaveLength(1);
    expect(read(() => store.ui.contextMenu.isOpen)).toBe(false);
    expect(hover()).toEqual([null, null]);

    openOn(id('b'));
    await settle();
    act(() => {
      document.querySelector('.context-menu')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    await settle();
    expect(read(() => store.ui.contextMenu.isOpen)).toBe(false);
  });

  test('"Edit" edits the right-clicked item one turn after closing; "Delete" acts on the selection at once', async () => {
    change(() => store.ui.selectedItem(id('a')));
    openOn(id('b'));
    const entries = itemEntries(store, id('b'), 'root');

    find(entries, 'Edit').onMouseEnter();
    expect(hover()).toEqual(['context-selection-mouseposition', id('b')]);
    find(entries, 'Delete').onMouseEnter();
    expect(hover()).toEqual(['context-delete', null]);
    find(entries, 'Delete').onClick();
    expect(hover()).toEqual([null, null]);
    const deletes = ofClass(DeleteCommand);
    expect(deletes).toHaveLength(1);
    expect(deletes[0].trigger).toBe(Triggers.DeleteWithKeyboard);

    find(entries, 'Edit').onClick();
    expect(read(() => store.ui.contextMenu.isOpen)).toBe(false);
    expect(ofClass(EnterEditCommand)).toHaveLength(0);
    await settle();
    const [edit] = ofClass(EnterEditCommand);
    expect(edit.trigger).toBe(Triggers.EnterEditWithMouse);
    expect(edit.params).toEqual({ trigger: 'ENTER_SELECTED_ITEM', itemId: id('b') });
  });

  test('"Create Child" previews the end of the item\'s column, or the column head when that column is not shown', async () => {
    change(() => store.ui.selectedItem(id('a')));
    openOn(id('a'));
    const onA = itemEntries(store, id('a'), 'root');
    find(onA, 'Create Child').onMouseEnter();
    expect(hover()).toEqual(['context-indicator-after', id('atwo')]);
    openOn(id('b'));
    const onB = itemEntries(store, id('b'), 'root');
    find(onB, 'Create Child').onMouseEnter();
    expect(hover()).toEqual(['context-column-indicator', id('b')]);
    find(onB, 'Create Child').onClick();
    await settle();
    const [child] = ofClass(CreateChildCommand);
    expect(child.trigger).toBe(Triggers.CreateItemWithColumnMenu);
    expect(child.params).toEqual({ parentId: id('b') });
    expect(read(() => [...store.ui.path])).toContain(id('b'));
  });

  test('the column entries create after the last item, or the first child of an empty column; "Paste" goes after the last item', async () => {
    openOn(null);
    const rootEntries = columnEntries(store, 'root');
    find(rootEntries, 'Create New Item').onMouseEnter();
    expect(hover()).toEqual(['context-indicator-after', id('hat')]);
    find(rootEntries, 'Paste').onClick();
    expect(ofClass(PasteCommand)[0].params).toEqual({ columnId: 'root', afterItemId: id('hat') });
    find(rootEntries, 'Create New Item').onClick();
    await settle();
    expect(ofClass(CreateItemCommand)[0].params).toEqual({ afterItemId: id('hat') });

    change(() => store.ui.selectedItem(id('b')));
    openOn(null, id('b'));
    const empty = columnEntries(store, id('b'));
    find(empty, 'Create New Item').onMouseEnter();
    expect(hover()).toEqual(['context-column-indicator', id('b')]);
    find(empty, 'Paste').onClick();
    expect(ofClass(PasteCommand)[1].params).toEqual({ columnId: id('b') });
    find(empty, 'Create New Item').onClick();
    await settle();
    expect(ofClass(CreateChildCommand)[0].params).toEqual({ parentId: id('b') });
    find(empty, 'Print').onMouseEnter();
    expect(hover()).toEqual(['context-column', null]);
    find(empty, 'Print').onClick();
    await settle();
    expect(ofClass(OpenPrintDialogCommand)[0].params).toEqual({ parentId: id('b') });
  });
});

// ---------------------------------------------------------------- command menu

describe('command menu', () => {
  const listed = (context: AppContext) => commandMenuEntries().filter((e) => e.contexts.includes(context)).map((e) => e.id);
  const rows = () => [...document.querySelectorAll<HTMLElement>('[data-index]')];
  const rowNames = () => rows().map((row) => row.getAttribute('aria-label'));
  const headers = () => [...document.querySelectorAll('.w-section-header')].map((h) => h.textContent);
  const input = () => document.querySelector<HTMLInputElement>('.w-search-input__field')!;
  const highlightedRow = () => document.querySelector('.command-menu__row--highlighted')?.getAttribute('data-index');

  function type(text: string) {
    act(() => {
      const field = input();
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      setter.call(field, text);
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
  }
  function key(name: string, shiftKey = false) {
    act(() => {
      input().dispatchEvent(new KeyboardEvent('keydown', { key: name, shiftKey, bubbles: true, cancelable: true }));
    });
  }
  async function open() {
    render(<CommandMenu />);
    change(() => store.ui.setCommandMenu({ isOpen: true }));
    await settle();
  }

  test('lists the entries of the application context', () => {
    expect(commandMenuEntries()).toHaveLength(39);
    expect(listed('selection')).toHaveLength(38);
    expect(listed('selection')).not.toContain('cancel-drag');
    expect(listed('none')).toEqual([
      'open-settings',
      'open-trash',
      'toggle-help',
      'print-first-column',
      'launch-stack-first-column',
      'new-from-template',
      'close-file',
      'clear-recent-files',
      'remove-empty-items',
      'trash-finished-items',
      'sort-finished-items',
      'toggle-column-headers',
      'toggle-connectors',
      'toggle-footer',
      'check-for-updates',
      'help-support',
    ]);
    expect(listed('nofile')).toEqual(['new-file', 'new-from-template', 'open-file', 'clear-recent-files']);
    const keys = Object.fromEntries(commandMenuEntries().map((entry) => [entry.id, entry.keys]));
    expect([keys['check-for-updates'], keys['open-trash'], keys['move-to'], keys['select-all']]).toEqual(['', '', '', 'ctrl+a']);
  });

  test('without a document: the four file commands, then the recent files under their header', async () => {
    runInAction(() => {
      store.file.setCurrentFile(null);
      store.configuration.set('recentFiles', ['/docs/one.vel', '/docs/two.vel']);
    });
    await open();
    expect(rowNames()).toEqual(['New File', 'New from Template', 'Open File', 'Clear Recent Files', '/docs/one.vel', '/docs/two.vel']);
    expect(headers()).toEqual(['Commands', 'Recent Files']);
    type('   ');
    expect(rowNames()).toEqual(['/docs/one.vel', '/docs/two.vel']);
    expect(headers()).toEqual([]);
  });

  test('"sort" ranks the sort commands first with "Sort" marked, then the tasks that contain it', async () => {
    change(() => store.ui.selectedItem(id('b')));
    await open();
    expect(rows()).toHaveLength(38);
    type('sort');
    expect(rowNames()).toEqual([
      'Sort Finished Items (All Data)',
      'Sort Finished Items (Current Column)',
      'sorting hat',
      'resort booking',
    ]);
    expect(headers()).toEqual(['Commands', 'Tasks']);
    const marks = [...rows()[0].querySelectorAll('mark')].map((mark) => mark.textContent);
    expect(marks).toEqual(['Sort']);
    expect([...rows()[3].querySelectorAll('mark')].map((mark) => mark.textContent)).toEqual(['sort']);
    type('booking');
    expect(rowNames()).toEqual(['resort booking']);
    expect(headers()).toEqual([]);
  });

  test('opened again after the context changed while it was closed, it lists the new context\'s entries', async () => {
    change(() => store.ui.selectedItem(id('b')));
    await open();
    expect(rows()).toHaveLength(38);
    change(() => store.ui.setCommandMenu({ isOpen: false }));
    await settle();
    change(() => store.ui.selectedItem([]));
    change(() => store.ui.setCommandMenu({ isOpen: true }));
    await settle();
    expect(rows()).toHaveLength(16);
  });

  test('at most 100 tasks are listed', async () => {
    const many = Array.from({ length: 250 }, (_, i) =>
      record(`t${i}x`, 'root', `a${String(i).padStart(3, '0')}`, { text: `shopping ${i}` }),
    );
    runInAction(() => store.pool.JSONToPool(documentText(many)));
    await open();
    type('shopping');
    expect(rows()).toHaveLength(100);
  });

  test('the keys move the highlight without wrapping; typing goes back to the first row; Enter runs the highlighted command after closing', async () => {
    change(() => store.ui.selectedItem(id('b')));
    await open();
    type('settings');
    expect(rowNames()).toEqual(['Settings']);
    key('ArrowUp');
    expect(highlightedRow()).toBe('0');
    key('ArrowDown');
    key('Tab');
    expect(highlightedRow()).toBe('0');
    type('move');
    key('ArrowDown');
    key('Tab');
    expect(highlightedRow()).toBe('2');
    key('Tab', true);
    expect(highlightedRow()).toBe('1');
    type('settings');
    expect(highlightedRow()).toBe('0');
    key('Enter');
    expect(read(() => store.ui.commandMenu.isOpen)).toBe(false);
    expect(ofClass(OpenSettingsDialogCommand)).toHaveLength(0);
    await settle();
    expect(ofClass(OpenSettingsDialogCommand)).toHaveLength(1);
    expect(read(() => ({ ...store.ui.settingsDialog }))).toEqual({ isOpen: true, activeTab: 'general' });
  });

  test('Enter on an empty list does nothing; choosing a task selects it and opens its path', async () => {
    await open();
    type('no such thing at all');
    expect(document.querySelector('.w-empty-state')!.textContent).toContain('No results found');
    key('Enter');
    expect(read(() => store.ui.commandMenu.isOpen)).toBe(true);
    type('resort');
    act(() => rows()[0].click());
    await settle();
    expect(read(() => [...store.ui.selection])).toEqual([id('aone')]);
    expect(read(() => [...store.ui.path])).toEqual([id('a'), id('aone')]);
  });

  test('choosing a recent file opens it', async () => {
    fake.files.set('/docs/other.vel', documentText([record('x', 'root', 'a0')]));
    runInAction(() => store.configuration.set('recentFiles', ['/docs/other.vel']));
    await open();
    type('other');
    act(() => rows()[0].click());
    await settle();
    await settle();
    const [opened] = ofClass(OpenFileCommand);
    expect(opened.trigger).toBe(Triggers.OpenFileWithMouse);
    expect(opened.params).toEqual({ path: '/docs/other.vel' });
    expect(read(() => store.file.currentFile)).toBe('/docs/other.vel');
  });
});

// ---------------------------------------------------------------- main menu commands

describe('main menu and dialog openers', () => {
  test('the main menu lists its entries with the keys of their keyboard triggers; a choice runs its command', async () => {
    render(<FileMenu />);
    const trigger = container.querySelector<HTMLElement>('.menu-icon-trigger')!;
    await act(async () => {
      trigger.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
      trigger.click();
      await vi.advanceTimersByTimeAsync(0);
    });
    const entries = [...document.querySelectorAll<HTMLElement>('.file-menu .menu-item')];
    const shown = entries.map((entry) => [
      entry.querySelector('.menu-item__text')!.textContent,
      [...entry.querySelectorAll('.key-cap')].map((cap) => cap.textContent).join(' '),
    ]);
    expect(shown).toEqual([
      ['New File', 'Ctrl N'],
      ['New from Template', 'Ctrl Shift N'],
      ['Open File', 'Ctrl O'],
      ['Close File', 'Ctrl Shift W'],
      ['Print', 'Ctrl P'],
      ['Trash', ''],
      ['Settings', 'Ctrl ,'],
      ['Check for Updates', ''],
      ['Help & Support', ''],
    ]);
    expect(document.querySelectorAll('.file-menu .file-menu__separator')).toHaveLength(2);
    await act(async () => {
      entries[5].click();
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(ofClass(OpenTrashMenuCommand)).toHaveLength(1);
    expect(read(() => store.ui.isModalOpen('dialog-trashmenu'))).toBe(true);
  });

  test('"Print" opens on the column of the first selected item, or with empty parameters', () => {
    expect(read(() => printFromMenu(store))!.params).toEqual({});
    change(() => store.ui.selectedItem([id('aone'), id('atwo')]));
    const command = read(() => printFromMenu(store))!;
    expect(command).toBeInstanceOf(OpenPrintDialogCommand);
    expect(command.trigger).toBe(Triggers.OpenPrintDialogWithMouse);
    expect(command.params).toEqual({ parentId: id('a') });
  });

  test.each([
    ['settings', () => new OpenSettingsDialogCommand(Triggers.OpenSettingsDialogWithMouse), () => store.ui.settingsDialog.isOpen, ['none', 'selection', 'dialog-contextmenu']],
    ['template', () => new OpenTemplateDialogCommand(Triggers.OpenTemplateDialogWithMouse), () => store.ui.isModalOpen('dialog-templatemenu'), ['none', 'selection', 'nofile']],
    ['trash', () => new OpenTrashMenuCommand(Triggers.OpenTrashMenu), () => store.ui.isModalOpen('dialog-trashmenu'), ['none', 'selection', 'dialog-contextmenu']],
  ] as const)('the %s opener runs in its contexts only and records no undo step', (_name, make, isOpen, contexts) => {
    const accepted = (['none', 'selection', 'nofile', 'edition', 'dialog-contextmenu'] as const).filter((context) => {
      const probe = createTestStore(context === 'nofile' ? null : '/docs/list.vel');
      runInAction(() => {
        probe.pool.JSONToPool(documentText(DOCUMENT));
        if (context === 'selection') probe.ui.selectedItem(id('a'));
        if (context === 'edition') probe.ui.setEditingItemId(id('a'));
        if (context === 'dialog-contextmenu') probe.ui.updateContextMenu({ isOpen: true, columnId: 'root', itemId: null, x: 0, y: 0 });
      });
      return read(() => make().canExecute(probe));
    });
    expect(accepted).toEqual(contexts);
    runInAction(() => store.commands.executeCommand(make()));
    expect(read(isOpen)).toBe(true);
    expect(read(() => store.history.canUndo)).toBe(false);
  });

  test('"Settings" opens the dialog on the tab it showed last', () => {
    runInAction(() => store.ui.setSettingsDialog({ isOpen: false, activeTab: 'printing' }));
    runInAction(() => store.commands.executeCommand(new OpenSettingsDialogCommand(Triggers.OpenSettingsDialogWithMouse)));
    expect(read(() => ({ ...store.ui.settingsDialog }))).toEqual({ isOpen: true, activeTab: 'printing' });
  });
});

// ---------------------------------------------------------------- files dialog

describe('files dialog', () => {
  const buttons = () => [...container.querySelectorAll<HTMLElement>('.files-dialog__entry')];
  const texts = () => buttons().map((button) => button.textContent);
  const highlighted = () => buttons().findIndex((button) => button.classList.contains('files-dialog__entry--highlighted'));
  const area = () => container.querySelector<HTMLElement>('.files-dialog__area')!;
  const key = (name: string, shiftKey = false) => {
    const event = new KeyboardEvent('keydown', { key: name, shiftKey, bubbles: true, cancelable: true });
    act(() => {
      area().dispatchEvent(event);
    });
    return event.defaultPrevented;
  };

  beforeEach(() => {
    runInAction(() => store.file.setCurrentFile(null));
  });

  test('with no recent files: exactly the three actions; the first arrow highlights "New File"; no wrapping', async () => {
    render(<FilesDialog />);
    expect(texts()).toEqual(['New File', 'New from Template', 'Open File']);
    expect(container.textContent).not.toContain('Recent Files');
    expect(highlighted()).toBe(-1);
    expect(key('Enter')).toBe(true);
    expect(executed).toEqual([]);
    expect(key('ArrowUp')).toBe(true);
    expect(highlighted()).toBe(0);
    key('ArrowUp');
    expect(highlighted()).toBe(0);
    key('Tab');
    key('ArrowDown');
    key('ArrowDown');
    expect(highlighted()).toBe(2);
    key('Tab', true);
    expect(highlighted()).toBe(1);
    expect(key('a')).toBe(false);
  });

  test('the area takes the focus 100 ms after showing, and again 100 ms after the template dialog closes', async () => {
    render(<FilesDialog />);
    expect(document.activeElement).not.toBe(area());
    act(() => vi.advanceTimersByTime(100));
    expect(document.activeElement).toBe(area());
    key('ArrowDown');
    key('ArrowDown');
    act(() => (document.activeElement as HTMLElement).blur());
    change(() => store.ui.openModal('dialog-templatemenu'));
    expect(container.querySelector('.files-dialog')).toBeNull();
    change(() => template.set({ isOpen: false }));
    expect(highlighted()).toBe(1);
    act(() => vi.advanceTimersByTime(99));
    expect(document.activeElement).not.toBe(area());
    act(() => vi.advanceTimersByTime(1));
    expect(document.activeElement).toBe(area());
  });

  test('"New File" by keyboard asks for a path and opens the new empty document', async () => {
    fake.dialogAnswers.save.push('/docs/new.vel');
    render(<FilesDialog />);
    key('ArrowDown');
    key('Enter');
    expect(ofClass(NewFileCommand)[0].trigger).toBe(Triggers.NewFileWithMouse);
    await settle();
    await settle();
    expect(fake.files.get('/docs/new.vel')).toBe('[]');
    expect(read(() => store.file.currentFile)).toBe('/docs/new.vel');
    expect(read(() => [...store.configuration.get('recentFiles')])).toEqual(['/docs/new.vel']);
  });

  test('recent files: name over the shortened folder; open by click; "Clear Recent Files" by keyboard moves the highlight to "Open File"', async () => {
    const deep = '/home/someone/Documents/projects/2024/lists/groceries.vel';
    fake.files.set(deep, documentText([record('x', 'root', 'a0')]));
    runInAction(() => store.configuration.set('recentFiles', [deep, '/docs/two.vel']));
    render(<FilesDialog />);
    expect(texts().slice(0, 4)).toEqual(['New File', 'New from Template', 'Open File', 'Clear Recent Files']);
    expect(container.textContent).toContain('Recent Files');
    const file = buttons()[4];
    expect(file.querySelector('.files-dialog__file-name')!.textContent).toBe('groceries.vel');
    expect(file.querySelector('.files-dialog__file-folder')!.textContent).toBe('/home/.../lists');

    for (let i = 0; i < 6; i++) key('ArrowDown');
    expect(highlighted()).toBe(5);
    key('ArrowUp');
    key('ArrowUp');
    expect(highlighted()).toBe(3);
    key('Enter');
    expect(texts()).toEqual(['New File', 'New from Template', 'Open File']);
    await settle();
    expect(highlighted()).toBe(2);

    runInAction(() => store.configuration.set('recentFiles', [deep]));
    await settle();
    act(() => buttons()[4].click());
    await settle();
    await settle();
    expect(ofClass(OpenFileCommand).at(-1)!.params).toEqual({ path: deep });
    expect(read(() => store.file.currentFile)).toBe(deep);
  });

  test('a recent file that cannot be read leaves no document open and stays listed', async () => {
    runInAction(() => store.configuration.set('recentFiles', ['/docs/gone.vel']));
    render(<FilesDialog />);
    act(() => buttons()[4].click());
    await settle();
    await settle();
    expect(read(() => store.file.currentFile)).toBeNull();
    expect(read(() => [...store.configuration.get('recentFiles')])).toEqual(['/docs/gone.vel']);
    expect(errors).toHaveBeenCalled();
  });
});

describe('version label', () => {
  test('shows "Chargement..." until both answers are in, then name, version and platform', async () => {
    fake.hold('plugin:app|name');
    render(<VersionLabel showPrefix showName />);
    await settle();
    expect(container.textContent).toBe('Chargement...');
    fake.release('plugin:app|name');
    await settle();
    expect(container.textContent).toBe('Vellanes v0.8.6 linux');
    render(<VersionLabel showPrefix={false} />);
    await settle();
    expect(container.textContent).toBe('0.8.6 linux');
  });

  test('a label mounted after the answers were asked for shows them in its first frame; a failed request is asked again', async () => {
    fake.failCommand('plugin:app|version', 'not yet', 1);
    await loadAppInfo().catch(() => undefined);
    render(<VersionLabel />);
    expect(container.textContent).toBe('Chargement...');
    await settle();
    expect(container.textContent).toBe('v0.8.6 linux');
    await loadAppInfo();
    render(<VersionLabel showPrefix showName />);
    expect(container.textContent).toBe('Vellanes v0.8.6 linux');
    expect(fake.callsOf('plugin:app|version')).toHaveLength(2);
  });

  test('a failed request shows "Inconnue" and "Application"', async () => {
    fake.failCommand('plugin:app|version', 'no app service');
    render(<VersionLabel showName />);
    await settle();
    expect(container.textContent).toBe('Application vInconnue linux');
    expect(errors).toHaveBeenCalledWith("Erreur lors de la récupération des informations de l'application:", 'no app service');
  });
});
