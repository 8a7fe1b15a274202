// Bulk work in the document model, through the commands the keys run (no
// view): New from Template "Stress Test" (23,430 items) over a document of
// 10,000 items, duplicate and paste of a 10,000-item folder, each followed by
// its undo (timed apart). Prints the fastest and the median of RUNS runs.
// From webui/: node document/bench/run.mjs ../../bench/bulk-bench
import { runInAction } from 'mobx';
import { FakeHost } from '../host/fake-host';
import { setHost } from '../host/host';
import { NewFromTemplateCommand } from '../templates/new-from-template';
import { PasteCommand } from '../document/commands/clipboard/clipboard-commands';
import { DuplicateSelectionCommand } from '../document/commands/editing/duplicate';
import type { PlainItem } from '../document/document-file';
import { createItemId } from '../document/identifiers';
import { generatePositions } from '../document/positions';
import { createTestStore } from '../document/testing';
import { Triggers } from '../app/commands';
import { templateDialogOf } from '../templates/dialog-part';

const RUNS = Number((globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env.RUNS ?? 5);
const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** A folder "Big" of 9 folders of 1,110 tasks, then two small top-level items. */
function document(): PlainItem[] {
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

function checklist(): string {
  const lines: string[] = ['- [ ] Big'];
  for (let f = 0; f < 9; f++) {
    lines.push('  - [ ] folder ' + f);
    for (let i = 0; i < 1110; i++) lines.push('    - [ ] task ' + i);
  }
  return lines.join('\n');
}

async function timed(run: () => Promise<void> | void): Promise<number> {
  const start = performance.now();
  await run();
  return performance.now() - start;
}

const summary = (list: number[]) => {
  const sorted = [...list].sort((a, b) => a - b);
  return `fastest ${sorted[0].toFixed(0)} ms, median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms`;
};

export async function main(): Promise<void> {
  console.info = () => undefined;
  console.warn = () => undefined;
  const print = console.log.bind(console);
  const fake = new FakeHost();
  setHost(fake);
  const text = JSON.stringify(document());
  const store = createTestStore('/bench.vel');
  const records = JSON.parse(text) as PlainItem[];
  const [big, target] = records;
  const figures: Record<string, number[]> = { duplicate: [], 'undo of duplicate': [], paste: [], 'undo of paste': [], template: [] };
  const settled = async () => {
    await store.transactions.whenIdle();
    await flush();
  };
  for (let run = 0; run < RUNS; run++) {
    runInAction(() => {
      store.file.setCurrentFile('/bench.vel');
      store.pool.JSONToPool(text);
    });
    runInAction(() => store.ui.selectedItem(big.id));
    figures.duplicate.push(await timed(() => {
      store.commands.executeCommand(new DuplicateSelectionCommand(Triggers.DuplicateSelectionWithKeyboard));
    }));
    await settled();
    figures['undo of duplicate'].push(await timed(() => store.history.undo()));
    await settled();
    fake.clipboard = checklist();
    runInAction(() => store.ui.selectedItem(target.id));
    figures.paste.push(await timed(async () => {
      store.commands.executeCommand(new PasteCommand(Triggers.PasteWithKeyboard));
      await settled();
      await store.transactions.whenIdle();
    }));
    figures['undo of paste'].push(await timed(() => store.history.undo()));
    await settled();
    fake.dialogAnswers.save.push('/stress.vel');
    runInAction(() => templateDialogOf(store).set({ isOpen: true }));
    figures.template.push(await timed(async () => {
      store.commands.executeCommand(new NewFromTemplateCommand(Triggers.NewFromTemplateWithMouse, { templateId: 'stress-test' }));
      while (runInAction(() => store.file.currentFile) !== '/stress.vel') await flush();
    }));
    if (runInAction(() => store.pool.items.length) !== 23430) throw new Error('the template made ' + runInAction(() => store.pool.items.length) + ' items');
  }
  for (const [name, list] of Object.entries(figures)) print(`${name.padEnd(18)} ${summary(list)} of ${list.length}`);
  setHost(undefined);
}
