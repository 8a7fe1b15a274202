// The document core's store: it creates and holds the parts of the document
// and of the interface state, and each part reaches the others through it.
// The composition root extends it with the features' parts. Its own fields
// never change after construction; the parts' fields are the observable state.

import { Autosave } from './autosave';
import { Columns } from './columns';
import { CommandExecutor } from './command';
import { FileStore } from './file-store';
import { History } from './history';
import { Pool } from './pool';
import { ConfigurationStore } from './settings/store';
import type { DocumentRootStore } from './store';
import { TransactionManager } from './transactions';
import { UIStore } from './ui-store';

export class RootStore implements DocumentRootStore {
  readonly pool: Pool;
  readonly columns: Columns;
  readonly ui: UIStore;
  readonly commands: CommandExecutor;
  readonly transactions: TransactionManager;
  readonly history: History;
  readonly autosave: Autosave;
  readonly file: FileStore;
  readonly configuration: ConfigurationStore;

  /** Creates the parts in this order; no part reads another while it is being made. */
  constructor() {
    this.pool = new Pool(this);
    this.columns = new Columns(this);
    this.ui = new UIStore(this);
    this.commands = new CommandExecutor(this);
    this.transactions = new TransactionManager(this);
    // Both listen to the transactions' commits.
    this.history = new History(this);
    this.autosave = new Autosave(this);
    this.file = new FileStore(this);
    // Starts loading the settings; until then every setting reads as its default.
    this.configuration = new ConfigurationStore(this);
  }
}
