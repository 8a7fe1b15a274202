// What the document core needs of the root store and of its neighbouring parts
// (interface state, file and settings). The root store implements these.

import type { CommandExecutor } from './command';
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

export interface DocumentFileState {
  currentFile: string | null;
  lastUpdateDate: Date | null;
}

export interface DocumentConfiguration {
  get(key: 'progressionMode'): unknown;
}

export interface DocumentRootStore {
  readonly pool: Pool;
  readonly ui: DocumentUIState;
  readonly commands: CommandExecutor;
  readonly transactions: TransactionManager;
  readonly file: DocumentFileState;
  readonly configuration: DocumentConfiguration;
}
