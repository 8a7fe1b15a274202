// The command entries of the document core and the triggers that they and the
// fixed table name, by name. The composition root adds the features' entries
// to these; the document's own tests reach their triggers here.

import { clipboardEntries } from './commands/clipboard/entries';
import { deletingEntries } from './commands/deleting/entries';
import { editingEntries } from './commands/editing/entries';
import { historyEntries } from './commands/history/entries';
import { movingEntries } from './commands/moving/entries';
import { selectionEntries } from './commands/selection/entries';
import { sortingEntries } from './commands/sorting/entries';
import { viewEntries } from './commands/view/entries';
import { triggersByName, type EntryTriggerName } from './command-registry';
import { fileEntries } from './file-entries';
import type { Trigger } from './trigger';
import { BASE_TRIGGER_ROWS, type BaseTriggerName } from './triggers/table';

export const DOCUMENT_ENTRIES = [
  ...selectionEntries,
  ...historyEntries,
  ...deletingEntries,
  ...editingEntries,
  ...clipboardEntries,
  ...movingEntries,
  ...sortingEntries,
  ...viewEntries,
  ...fileEntries,
] as const;

export type DocumentTriggerName = BaseTriggerName | EntryTriggerName<(typeof DOCUMENT_ENTRIES)[number]>;

/** The fixed table's triggers and those of the document's entries, by name. */
export const DocumentTriggers = triggersByName(BASE_TRIGGER_ROWS, DOCUMENT_ENTRIES) as Readonly<Record<DocumentTriggerName, Trigger>>;
