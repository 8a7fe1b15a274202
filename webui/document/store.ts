// What the document core needs of the root store and of its neighbouring parts
// (interface state, file and settings). The root store implements these.

import type { Autosave } from './autosave';
import type { CommandExecutor } from './command';
import type { History } from './history';
import type { Pool } from './pool';
import type { TransactionManager } from './transactions';

export interface DocumentUIState {
  /** Selected item ids (observable list); replaced in place by the state restore. */
  readonly selection: string[];
  /** Opened item ids, top level first (observable list). */
  readonly path: string[];
  readonly editingItemId: string | null;
  columnOffset: number;
  readonly totalColumns: number;
  readonly maxDisplayedColumns: number;
  setEditingItemId(id: string | null): void;
  openFolder(id: string): void;
  selectedItem(id: string | string[]): void;
}

/** The document on disk changed underneath the open one: what is there now. */
export interface DiskConflict {
  kind: 'changed' | 'deleted';
  /** The version now on disk; null when the file is gone. */
  version: string | null;
}

export interface DocumentFileState {
  currentFile: string | null;
  lastUpdateDate: Date | null;
  /** Where the open document is written: the file it was read from, links resolved. */
  readonly target: string | null;
  /** The version of that file as last read or written; null when not known. */
  readonly diskVersion: string | null;
  /** Set while another program's change or removal of the file waits for the user's answer. */
  readonly conflict: DiskConflict | null;
  /** Why the last save failed; null once a save succeeds. */
  readonly saveProblem: string | null;
  /** The open document was written; `version` is the file's new version when known. */
  recordWrite(version: string | null): void;
  recordSaveProblem(reason: string): void;
  /** Another program changed or removed the file (null: answered). */
  recordConflict(conflict: DiskConflict | null): void;
}

export interface DocumentConfiguration {
  get(key: 'progressionMode'): unknown;
}

export interface DocumentRootStore {
  readonly pool: Pool;
  readonly ui: DocumentUIState;
  readonly commands: CommandExecutor;
  readonly transactions: TransactionManager;
  readonly history: History;
  readonly autosave: Autosave;
  readonly file: DocumentFileState;
  readonly configuration: DocumentConfiguration;
}
