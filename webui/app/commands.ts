// The composition of the command registry: every feature's command entries,
// joined with the causes that no entry owns into the one trigger table, and
// installed for the bindings, the menus and the help. Nothing below this room
// lists the features' entries.

import { clipboardEntries } from '../document/commands/clipboard/entries';
import { deletingEntries } from '../document/commands/deleting/entries';
import { editingEntries } from '../document/commands/editing/entries';
import { historyEntries } from '../document/commands/history/entries';
import { movingEntries } from '../document/commands/moving/entries';
import { selectionEntries } from '../document/commands/selection/entries';
import { sortingEntries } from '../document/commands/sorting/entries';
import { viewEntries } from '../document/commands/view/entries';
import { CommandRegistry, installCommandRegistry, type CommandEntry } from '../document/command-registry';
import { fileEntries } from '../document/file-entries';
import type { Trigger } from '../document/trigger';
import { BASE_TRIGGER_ROWS, type BaseTriggerName } from '../document/triggers/table';
import { printingEntries } from '../printing/dialog/entries';
import { stackEntries } from '../stack/dialog/entries';
import { updateEntries } from '../updates/entries';
import { dialogEntries } from '../view/menus/entries';

const ENTRIES = [
  ...selectionEntries,
  ...historyEntries,
  ...deletingEntries,
  ...editingEntries,
  ...clipboardEntries,
  ...movingEntries,
  ...sortingEntries,
  ...viewEntries,
  ...fileEntries,
  ...printingEntries,
  ...stackEntries,
  ...updateEntries,
  ...dialogEntries,
] as const;

type KeyName<E> = E extends { readonly keys: readonly (infer K)[] } ? (K extends { trigger: { name: infer N } } ? N : never) : never;

/** The name of every row of the trigger table. */
export type TriggerName = BaseTriggerName | KeyName<(typeof ENTRIES)[number]>;

export const COMMAND_ENTRIES: readonly CommandEntry[] = ENTRIES;

export const commands = new CommandRegistry(BASE_TRIGGER_ROWS, COMMAND_ENTRIES);
installCommandRegistry(commands);

/** Every trigger by name, enumerated in table order. Never changes. */
export const Triggers = commands.triggers as Readonly<Record<TriggerName, Trigger>>;
