// Documents for the printing tests, loaded into the document core's pool.

import { documentText, id, record } from '../../document/test-fixtures';
import { createTestStore, type TestStore } from '../../document/testing';
import type { PlainItem } from '../../document/document-file';

export { id };

/** A record whose text differs from its name: [name, parent name or "root"/"trash", position, text, finished]. */
export type Row = [name: string, parent: string, position: string, text: string, finished?: boolean];

export function storeWith(rows: Row[]): TestStore {
  const store = createTestStore();
  const records: PlainItem[] = rows.map(([name, parent, position, text, finished]) =>
    record(name, parent, position, { text, finished: finished === true, finishedAt: finished ? '2024-05-02T08:30:00.000Z' : null }),
  );
  store.pool.JSONToPool(documentText(records));
  return store;
}
