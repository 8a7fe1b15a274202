// The composition of the command registry: every feature's command entries,
// joined with the causes that no entry owns into the one trigger table, and
// installed for the bindings, the menus and the help. Nothing below this room
// lists the features' entries.

import { CommandRegistry, installCommandRegistry, type CommandEntry, type EntryTriggerName } from '../document/command-registry';
import { DOCUMENT_ENTRIES } from '../document/entries';
import type { Trigger } from '../document/trigger';
import { BASE_TRIGGER_ROWS, type BaseTriggerName } from '../document/triggers/table';
import { printingEntries } from '../printing/dialog/entries';
import { stackEntries } from '../stack/dialog/entries';
import { updateEntries } from '../updates/entries';
import { dialogEntries } from '../view/menus/entries';

const ENTRIES = [...DOCUMENT_ENTRIES, ...printingEntries, ...stackEntries, ...updateEntries, ...dialogEntries] as const;

/** The name of every row of the trigger table. */
export type TriggerName = BaseTriggerName | EntryTriggerName<(typeof ENTRIES)[number]>;

export const COMMAND_ENTRIES: readonly CommandEntry[] = ENTRIES;

export const commands = new CommandRegistry(BASE_TRIGGER_ROWS, COMMAND_ENTRIES);
installCommandRegistry(commands);

/** Every trigger by name, enumerated in table order. Never changes. */
export const Triggers = commands.triggers as Readonly<Record<TriggerName, Trigger>>;
