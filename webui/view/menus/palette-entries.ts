// The fixed list of the command menu's command entries, in the order in
// which they are shown before anything is typed. Keys and contexts of most
// entries are those of a trigger, taken once when the list is built.

import type { Command } from '../../document/command';
import type { UIContext } from '../../document/contexts';
import {
  ClearRecentFilesCommand,
  CloseCurrentFileCommand,
  NewFileCommand,
  OpenFileCommand,
} from '../../document/file-store';
import type { RootStore } from '../../document/root-store';
import type { Trigger } from '../../document/trigger';
import { Triggers } from '../../document/triggers';
import { getPlatformKeys, getTriggerContexts } from '../hotkeys';
import {
  CancelDragCommand,
  CheckForUpdatesCommand,
  CreateChildCommand,
  CreateItemCommand,
  DeleteCommand,
  DuplicateSelectionCommand,
  EnterEditCommand,
  MoveSelectionDownCommand,
  MoveSelectionFirstCommand,
  MoveSelectionLastCommand,
  MoveSelectionUpCommand,
  OpenPrintDialogCommand,
  OpenStackDialogCommand,
  RemoveEmptyItemsCommand,
  SelectAllCommand,
  SelectFirstCommand,
  SelectLastCommand,
  SortFinishedItemsCommand,
  SortFinishedItemsInColumnCommand,
  ToggleColumnHeadersCommand,
  ToggleConnectorsCommand,
  ToggleFinishedCommand,
  ToggleFooterCommand,
  ToggleHelpCommand,
  TrashFinishedItemsCommand,
  TrashFinishedItemsInColumnCommand,
} from '../app/links';
import { OpenSettingsDialogCommand, OpenTemplateDialogCommand, OpenTrashMenuCommand } from './dialog-commands';
import { openSupportPage } from './support';

export interface CommandMenuEntry {
  id: string;
  label: string;
  /** A key combination shown as key caps, or empty. */
  keys: string;
  icon: string;
  /** The application contexts in which the entry is listed. */
  contexts: readonly UIContext[];
  action: (store: RootStore) => void;
}

function run(store: RootStore, command: Command): void {
  store.commands.executeCommand(command);
}

function keysOf(trigger: Trigger): string {
  return getPlatformKeys(trigger) ?? '';
}

function contextsOf(trigger: Trigger): UIContext[] {
  return getTriggerContexts(trigger) as UIContext[];
}

/** An entry whose keys and contexts are those of its trigger. */
function byTrigger(
  id: string,
  label: string,
  icon: string,
  trigger: Trigger,
  action: (store: RootStore) => void,
): CommandMenuEntry {
  return { id, label, keys: keysOf(trigger), icon, contexts: contextsOf(trigger), action };
}

function entry(
  id: string,
  label: string,
  icon: string,
  contexts: UIContext[],
  action: (store: RootStore) => void,
): CommandMenuEntry {
  return { id, label, keys: '', icon, contexts, action };
}

/** The column id of the first column ("root"). */
function firstColumnId(store: RootStore): string | undefined {
  return store.columns.allColumns[0]?.columnId;
}

/** The column that shows the first selected item, when it is on screen. */
function selectionColumnId(store: RootStore): string | undefined {
  const first = store.ui.selection[0];
  if (first === undefined) return undefined;
  return store.columns.getColumnByChildId(first)?.columnId;
}

function buildEntries(): CommandMenuEntry[] {
  const T = Triggers;
  return [
    byTrigger('select-first', 'Select First Item', 'angles-up', T.SelectFirstWithKeyboard, (s) =>
      run(s, new SelectFirstCommand(T.SelectFirstWithKeyboard)),
    ),
    byTrigger('select-last', 'Select Last Item', 'angles-down', T.SelectLastWithKeyboard, (s) =>
      run(s, new SelectLastCommand(T.SelectLastWithKeyboard)),
    ),
    byTrigger('select-all', 'Select All', 'list-check', T.SelectAllWithKeyboard, (s) =>
      run(s, new SelectAllCommand(T.SelectAllWithKeyboard)),
    ),
    byTrigger('enter-edit', 'Edit Item', 'pen', T.EnterEditWithKeyboard, (s) =>
      run(s, new EnterEditCommand(T.EnterEditWithKeyboard, { trigger: 'ENTER_SELECTED_ITEM' })),
    ),
    byTrigger('create-item', 'Create New Item', 'plus', T.CreateItemWithKeyboard, (s) =>
      run(s, new CreateItemCommand(T.CreateItemWithKeyboard, {})),
    ),
    byTrigger('create-child', 'Create Child Item', 'plus-circle', T.CreateChildWithKeyboard, (s) =>
      run(s, new CreateChildCommand(T.CreateChildWithKeyboard, {})),
    ),
    byTrigger('toggle-status', 'Toggle Status', 'check-circle', T.ToggleFinishedWithKeyboard, (s) =>
      run(s, new ToggleFinishedCommand(T.ToggleFinishedWithKeyboard)),
    ),
    byTrigger('duplicate', 'Duplicate', 'clone', T.DuplicateSelectionWithKeyboard, (s) =>
      run(s, new DuplicateSelectionCommand(T.DuplicateSelectionWithKeyboard)),
    ),
    byTrigger('delete', 'Delete', 'trash', T.DeleteWithKeyboard, (s) => run(s, new DeleteCommand(T.DeleteWithKeyboard))),
    entry('move-to', 'Move To ...', 'arrow-right-arrow-left', ['selection'], (s) => s.ui.setMoveMenu({ isOpen: true })),
    byTrigger('move-up', 'Move Up', 'arrow-up', T.MoveSelectionUpWithKeyboard, (s) =>
      run(s, new MoveSelectionUpCommand(T.MoveSelectionUpWithKeyboard)),
    ),
    byTrigger('move-down', 'Move Down', 'arrow-down', T.MoveSelectionDownWithKeyboard, (s) =>
      run(s, new MoveSelectionDownCommand(T.MoveSelectionDownWithKeyboard)),
    ),
    byTrigger('move-first', 'Move to First Position', 'angles-up', T.MoveSelectionFirstWithKeyboard, (s) =>
      run(s, new MoveSelectionFirstCommand(T.MoveSelectionFirstWithKeyboard)),
    ),
    byTrigger('move-last', 'Move to Last Position', 'angles-down', T.MoveSelectionLastWithKeyboard, (s) =>
      run(s, new MoveSelectionLastCommand(T.MoveSelectionLastWithKeyboard)),
    ),
    byTrigger('open-settings', 'Settings', 'gear', T.OpenSettingsDialogWithKeyboard, (s) =>
      run(s, new OpenSettingsDialogCommand(T.OpenSettingsDialogWithKeyboard)),
    ),
    entry('open-trash', 'Open Trash', 'trash-undo', ['selection', 'none'], (s) =>
      run(s, new OpenTrashMenuCommand(T.OpenTrashMenu)),
    ),
    byTrigger('toggle-help', 'Toggle Help', 'question-circle', T.ToggleHelpWithKeyboard, (s) =>
      run(s, new ToggleHelpCommand(T.ToggleHelpWithKeyboard)),
    ),
    byTrigger('cancel-drag', 'Cancel Drag', 'xmark', T.CancelDragWithEsc, (s) =>
      run(s, new CancelDragCommand(T.CancelDragWithEsc)),
    ),
    entry('print-first-column', 'Print First Column', 'print', ['selection', 'none'], (s) => {
      const parentId = firstColumnId(s);
      if (parentId !== undefined) run(s, new OpenPrintDialogCommand(T.OpenPrintDialogWithKeyboard, { parentId }));
    }),
    byTrigger('print-current-selection', 'Print Current Selection', 'print', T.OpenPrintDialogWithKeyboard, (s) =>
      run(s, new OpenPrintDialogCommand(T.OpenPrintDialogWithKeyboard, { forceSelection: true })),
    ),
    byTrigger('print-current-column', 'Print Current Column', 'print', T.OpenPrintDialogWithKeyboard, (s) => {
      const parentId = selectionColumnId(s);
      if (parentId !== undefined) run(s, new OpenPrintDialogCommand(T.OpenPrintDialogWithKeyboard, { parentId }));
    }),
    entry('launch-stack-first-column', 'Launch Stack First Column', 'layer-group', ['selection', 'none'], (s) => {
      const parentId = firstColumnId(s);
      if (parentId !== undefined) run(s, new OpenStackDialogCommand(T.OpenStackDialogWithKeyboard, { parentId }));
    }),
    byTrigger('launch-stack-current-selection', 'Launch Stack Current Selection', 'layer-group', T.OpenStackDialogWithKeyboard, (s) =>
      run(s, new OpenStackDialogCommand(T.OpenStackDialogWithKeyboard, { forceSelection: true })),
    ),
    byTrigger('launch-stack-current-column', 'Launch Stack Current Column', 'layer-group', T.OpenStackDialogWithKeyboard, (s) => {
      const parentId = selectionColumnId(s);
      if (parentId !== undefined) run(s, new OpenStackDialogCommand(T.OpenStackDialogWithKeyboard, { parentId }));
    }),
    byTrigger('new-file', 'New File', 'file', T.NewFileWithKeyboard, (s) => run(s, new NewFileCommand(T.NewFileWithKeyboard))),
    byTrigger('new-from-template', 'New from Template', 'file-plus', T.OpenTemplateDialogWithKeyboard, (s) =>
      run(s, new OpenTemplateDialogCommand(T.OpenTemplateDialogWithKeyboard)),
    ),
    byTrigger('open-file', 'Open File', 'folder-open', T.OpenFileWithKeyboard, (s) =>
      run(s, new OpenFileCommand(T.OpenFileWithKeyboard, {})),
    ),
    byTrigger('close-file', 'Close File', 'xmark', T.CloseCurrentFileWithKeyboard, (s) =>
      run(s, new CloseCurrentFileCommand(T.CloseCurrentFileWithKeyboard)),
    ),
    entry('clear-recent-files', 'Clear Recent Files', 'trash-can-list', ['none', 'nofile', 'selection'], (s) =>
      run(s, new ClearRecentFilesCommand(T.ClearRecentFiles)),
    ),
    entry('remove-empty-items', 'Remove Empty Items', 'broom', ['selection', 'none'], (s) =>
      run(s, new RemoveEmptyItemsCommand(T.RemoveEmptyItems)),
    ),
    entry('trash-finished-items', 'Delete Finished Items (All Data)', 'check-double', ['selection', 'none'], (s) =>
      run(s, new TrashFinishedItemsCommand(T.TrashFinishedItems)),
    ),
    entry('trash-finished-items-column', 'Delete Finished Items (Current Column)', 'check-double', ['selection'], (s) => {
      const columnId = selectionColumnId(s);
      if (columnId !== undefined) run(s, new TrashFinishedItemsInColumnCommand(T.TrashFinishedItems, { columnId }));
    }),
    entry('sort-finished-items', 'Sort Finished Items (All Data)', 'sort', ['selection', 'none'], (s) =>
      run(s, new SortFinishedItemsCommand(T.SortFinishedItems)),
    ),
    entry('sort-finished-items-column', 'Sort Finished Items (Current Column)', 'sort', ['selection'], (s) => {
      const columnId = selectionColumnId(s);
      if (columnId !== undefined) run(s, new SortFinishedItemsInColumnCommand(T.SortFinishedItems, { columnId }));
    }),
    entry('toggle-column-headers', 'Toggle Column Headers', 'table-columns', ['selection', 'none'], (s) =>
      run(s, new ToggleColumnHeadersCommand(T.ToggleColumnHeaders)),
    ),
    entry('toggle-connectors', 'Toggle Connectors', 'link-slash', ['selection', 'none'], (s) =>
      run(s, new ToggleConnectorsCommand(T.ToggleConnectors)),
    ),
    entry('toggle-footer', 'Toggle Footer', 'window-minimize', ['selection', 'none'], (s) =>
      run(s, new ToggleFooterCommand(T.ToggleFooter)),
    ),
    byTrigger('check-for-updates', 'Check for Updates', 'download', T.CheckForUpdatesWithKeyboard, (s) =>
      run(s, new CheckForUpdatesCommand(T.CheckForUpdatesWithKeyboard)),
    ),
    entry('help-support', 'Help & Support', 'life-ring', ['selection', 'none'], () => void openSupportPage()),
  ];
}

export const COMMAND_MENU_ENTRIES: readonly CommandMenuEntry[] = Object.freeze(buildEntries());
