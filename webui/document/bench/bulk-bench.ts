// Bulk work in the document model alone: New from Template "Stress Test",
// duplicate and paste of a 10,000-item folder, each with its commit and undo.
// From webui/: node document/bench/run.mjs bulk-bench
import { runInAction } from 'mobx';
import { createTestStore } from '../testing';
import { Triggers } from '../triggers';
import { findTemplate } from '../../templates/templates';
import { DuplicateSelectionCommand } from '../commands/editing/duplicate';
import { PasteCommand } from '../commands/clipboard/clipboard-commands';
import { generatePositions } from '../positions';
import { createItemId } from '../identifiers';
import type { PlainItem } from '../document-file';
import { clearPool } from '../trigger';

const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function bigDocument(): PlainItem[] {
  const stamp = '2024-05-01T10:00:00.000Z';
  const out: PlainItem[] = [];
  const add = (parent: string, position: string, text: string) => {
    const id = createItemId();
    out.push({ id, parent_id: parent, position, text, finished: false, finishedAt: null, createdAt: stamp, updatedAt: stamp });
    return id;
  };
  const top = generatePositions(3);
  const big = add('root', top[0], 'Big');
  add('root', top[1], 'Paste here');
  add('root', top[2], 'Other');
  const folders = generatePositions(9);
  for (let f = 0; f < 9; f++) {
    const folder = add(big, folders[f], 'folder ' + f);
    const keys = generatePositions(1110);
    for (let i = 0; i < 1110; i++) add(folder, keys[i], 'task ' + i);
  }
  return out;
}

export async function main(): Promise<void> {
  console.info = () => undefined;
  const print = console.log.bind(console);
  const store = createTestStore('/bench.vel');
  const records = bigDocument();
  runInAction(() => store.pool.JSONToPool(JSON.stringify(records)));
  const bigId = records[0].id;
  const target = records[1].id;
  for (let run = 0; run < 3; run++) {
    runInAction(() => store.ui.selectedItem(bigId));
    let t = performance.now();
    store.commands.executeCommand(new DuplicateSelectionCommand(Triggers.DuplicateSelectionWithKeyboard));
    const dup = performance.now() - t;
    await flush();
    t = performance.now();
    store.transactions.undo();
    const undo = performance.now() - t;
    await flush();
    print(`duplicate ${dup.toFixed(0)} ms, undo ${undo.toFixed(0)} ms, items ${store.pool.items.length}`);
  }
  const { setHost } = await import('../../host/host');
  const { FakeHost } = await import('../../host/fake-host');
  const fake = new FakeHost();
  const lines: string[] = ['- [ ] Big'];
  for (let f = 0; f < 9; f++) {
    lines.push('  - [ ] folder ' + f);
    for (let i = 0; i < 1110; i++) lines.push('    - [ ] task ' + i);
  }
  fake.clipboard = lines.join('\n');
  setHost(fake);
  for (let run = 0; run < 3; run++) {
    runInAction(() => store.ui.selectedItem(target));
    const t = performance.now();
    store.commands.executeCommand(new PasteCommand(Triggers.PasteWithKeyboard));
    await store.transactions.whenIdle();
    await flush();
    await store.transactions.whenIdle();
    const paste = performance.now() - t;
    store.transactions.undo();
    await flush();
    print(`paste ${paste.toFixed(0)} ms, items ${store.pool.items.length}`);
  }
  setHost(undefined);
  for (let run = 0; run < 3; run++) {
    const t = performance.now();
    const template = findTemplate('stress-test')!;
    const generated = template.generate();
    const t1 = performance.now();
    const { ui, columns, file, pool, transactions } = store;
    transactions.transaction(() => { ui.selection.clear(); ui.path.clear(); columns.clearCache(); file.setCurrentFile(null); pool.clear(); }, clearPool, 'file');
    const t2 = performance.now();
    runInAction(() => { transactions.clearHistory(); pool.JSONToPool(JSON.stringify(generated)); });
    const t3 = performance.now();
    const content = runInAction(() => pool.poolToJSON());
    const t4 = performance.now();
    print(`template ${(t4 - t).toFixed(0)} ms: generate ${(t1 - t).toFixed(0)}, clear ${(t2 - t1).toFixed(0)}, load ${(t3 - t2).toFixed(0)}, write ${(t4 - t3).toFixed(0)} (${content.length} chars)`);
  }
}
