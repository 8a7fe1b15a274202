// The command classes that the column view and the key bindings create, by
// class name: the one place that says where each comes from.

import { runInAction } from 'mobx';
import type { Command, CommandParams } from '../../document/command';
import type { RootStore } from '../../document/root-store';
import type { Trigger } from '../../document/trigger';
import * as commands from '../../document/commands';
import { CloseCurrentFileCommand, NewFileCommand, OpenFileCommand } from '../../document/file-store';
import { OpenPrintDialogCommand } from '../../printing/dialog/print-commands';
import { OpenStackDialogCommand } from '../../stack/dialog/open-stack-dialog-command';
import { CheckForUpdatesCommand } from '../../updates/check-command';
import { OpenSettingsDialogCommand } from '../menus/dialog-commands';

export type CommandClass = new (trigger: Trigger, params?: never, source?: string) => Command<CommandParams>;

/** Every command class that the views and the bindings create. */
export const VIEW_COMMAND_NAMES = [
  'SelectAllCommand',
  'UndoCommand',
  'RedoCommand',
  'SelectFirstCommand',
  'SelectLastCommand',
  'DeleteCommand',
  'ToggleFinishedCommand',
  'NavigateDownCommand',
  'NavigateUpCommand',
  'NavigateRightCommand',
  'NavigateLeftCommand',
  'ExtendSelectionDownCommand',
  'ExtendSelectionUpCommand',
  'CancelDragCommand',
  'MoveSelectionUpCommand',
  'MoveSelectionDownCommand',
  'MoveSelectionFirstCommand',
  'MoveSelectionLastCommand',
  'EnterEditCommand',
  'CreateRootItemCommand',
  'CreateItemCommand',
  'CreateChildCommand',
  'DuplicateSelectionCommand',
  'CopyCommand',
  'PasteCommand',
  'CutCommand',
  'OpenPrintDialogCommand',
  'OpenStackDialogCommand',
  'ToggleHelpCommand',
  'OpenSettingsDialogCommand',
  'OpenCommandMenuCommand',
  'OpenSearchDialogCommand',
  'NewFileCommand',
  'OpenFileCommand',
  'CloseCurrentFileCommand',
  'CheckForUpdatesCommand',
  'IndentCommand',
  'UnindentCommand',
  'NavigateLeftFromEditCommand',
  'NavigateRightFromEditCommand',
  'ExitEditCommand',
  'ChangeTextCommand',
  'ChangeFinishedCommand',
  'ChangeEditCaretUpCommand',
  'ChangeEditCaretDownCommand',
  'TrashFinishedItemsInColumnCommand',
  'SortFinishedItemsInColumnCommand',
] as const;

export type ViewCommandName = (typeof VIEW_COMMAND_NAMES)[number];

const catalog: Readonly<Record<ViewCommandName, CommandClass>> = {
  SelectAllCommand: commands.SelectAllCommand,
  UndoCommand: commands.UndoCommand,
  RedoCommand: commands.RedoCommand,
  SelectFirstCommand: commands.SelectFirstCommand,
  SelectLastCommand: commands.SelectLastCommand,
  DeleteCommand: commands.DeleteCommand,
  ToggleFinishedCommand: commands.ToggleFinishedCommand,
  NavigateDownCommand: commands.NavigateDownCommand,
  NavigateUpCommand: commands.NavigateUpCommand,
  NavigateRightCommand: commands.NavigateRightCommand,
  NavigateLeftCommand: commands.NavigateLeftCommand,
  ExtendSelectionDownCommand: commands.ExtendSelectionDownCommand,
  ExtendSelectionUpCommand: commands.ExtendSelectionUpCommand,
  CancelDragCommand: commands.CancelDragCommand,
  MoveSelectionUpCommand: commands.MoveSelectionUpCommand,
  MoveSelectionDownCommand: commands.MoveSelectionDownCommand,
  MoveSelectionFirstCommand: commands.MoveSelectionFirstCommand,
  MoveSelectionLastCommand: commands.MoveSelectionLastCommand,
  EnterEditCommand: commands.EnterEditCommand,
  CreateRootItemCommand: commands.CreateRootItemCommand,
  CreateItemCommand: commands.CreateItemCommand,
  CreateChildCommand: commands.CreateChildCommand,
  DuplicateSelectionCommand: commands.DuplicateSelectionCommand,
  CopyCommand: commands.CopyCommand,
  PasteCommand: commands.PasteCommand,
  CutCommand: commands.CutCommand,
  OpenPrintDialogCommand,
  OpenStackDialogCommand,
  ToggleHelpCommand: commands.ToggleHelpCommand,
  OpenSettingsDialogCommand,
  OpenCommandMenuCommand: commands.OpenCommandMenuCommand,
  OpenSearchDialogCommand: commands.OpenSearchDialogCommand,
  NewFileCommand,
  OpenFileCommand,
  CloseCurrentFileCommand,
  CheckForUpdatesCommand,
  IndentCommand: commands.IndentCommand,
  UnindentCommand: commands.UnindentCommand,
  NavigateLeftFromEditCommand: commands.NavigateLeftFromEditCommand,
  NavigateRightFromEditCommand: commands.NavigateRightFromEditCommand,
  ExitEditCommand: commands.ExitEditCommand,
  ChangeTextCommand: commands.ChangeTextCommand,
  ChangeFinishedCommand: commands.ChangeFinishedCommand,
  ChangeEditCaretUpCommand: commands.ChangeEditCaretUpCommand,
  ChangeEditCaretDownCommand: commands.ChangeEditCaretDownCommand,
  TrashFinishedItemsInColumnCommand: commands.TrashFinishedItemsInColumnCommand,
  SortFinishedItemsInColumnCommand: commands.SortFinishedItemsInColumnCommand,
};

/** The command class of that name. */
export function findCommand(name: ViewCommandName): CommandClass {
  return catalog[name];
}

/** A new command of that class, made with the trigger and params. */
export function createCommand(
  name: ViewCommandName,
  trigger: Trigger,
  params?: Record<string, unknown>,
): Command<CommandParams> {
  const Class = catalog[name];
  return params === undefined ? new Class(trigger) : new Class(trigger, params as never);
}

/** Creates the command and hands it to the executor, which asks the command whether it may run. */
export function runCommand(
  store: RootStore,
  name: ViewCommandName,
  trigger: Trigger,
  params?: Record<string, unknown>,
  source?: string,
): void {
  const command = createCommand(name, trigger, params);
  runInAction(() => store.commands.executeCommand(command, source));
}

/** Whether a command would be accepted now (its own test of the state). */
export function commandAccepts(store: RootStore, command: Command<CommandParams>): boolean {
  return runInAction(() => command.canExecute(store));
}
