// Recursive task generation over a 23,430-item document (every top-level
// item in scope), against a bare depth-first walk that collects the same
// leaves with their breadcrumbs. Run from webui/: node stack/bench/run.mjs

import { generateDocument } from '../../document/bench/generate';
import { createTestStore } from '../../document/testing';
import { StackTaskService } from '../tasks/stack-task-service';

function median(fn: () => unknown, runs: number): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    fn();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

interface Raw {
  id: string;
  parent_id: string;
  position: string;
  text: string;
  finished: boolean;
}

/** Leaves depth first, children by position, at most `cap`, each with its ancestors' texts. */
function bareWalk(byParent: Map<string, Raw[]>, byId: Map<string, Raw>, roots: string[], cap: number) {
  const out: { id: string; text: string; breadcrumb: string[] }[] = [];
  const walk = (ids: string[]): boolean => {
    for (const id of ids) {
      if (out.length >= cap) return false;
      const children = byParent.get(id);
      if (!children || children.length === 0) {
        const item = byId.get(id)!;
        if (item.finished) continue;
        const crumbs: string[] = [];
        for (let p = byId.get(item.parent_id); p; p = byId.get(p.parent_id)) crumbs.unshift(p.text);
        out.push({ id, text: item.text, breadcrumb: crumbs });
        continue;
      }
      const sorted = children.slice().sort((a, b) => (a.position < b.position ? -1 : a.position > b.position ? 1 : 0));
      if (!walk(sorted.map((c) => c.id))) return false;
    }
    return true;
  };
  walk(roots);
  return out;
}

export function main(): void {
  const records = generateDocument(23_430) as unknown as Raw[];
  const store = createTestStore();
  store.pool.JSONToPool(JSON.stringify(records));
  const service = new StackTaskService(store);
  const roots = records.filter((r) => r.parent_id === 'root').map((r) => r.id);
  const byId = new Map(records.map((r) => [r.id, r]));
  const byParent = new Map<string, Raw[]>();
  for (const r of records) byParent.set(r.parent_id, [...(byParent.get(r.parent_id) ?? []), r]);
  const rootIds = roots.slice().sort((a, b) => (byId.get(a)!.position < byId.get(b)!.position ? -1 : 1));

  const request = { stackOption: 'individual_recursive', includeBreadcrumb: true, includeFinishedTasks: false, itemIds: roots };
  const tasks = service.generateStackTasks(request);
  const bare = bareWalk(byParent, byId, rootIds, 1000);
  if (tasks.length !== bare.length || tasks.some((t, i) => t.id !== bare[i].id)) {
    throw new Error(`the two walks differ: ${tasks.length} and ${bare.length} tasks`);
  }
  const generation = median(() => service.generateStackTasks(request), 31);
  const walk = median(() => bareWalk(byParent, byId, rootIds, 1000), 31);
  console.log(`items ${records.length}, tasks ${tasks.length}`);
  console.log(`generateStackTasks (recursive, breadcrumbs)  ${generation.toFixed(2)} ms`);
  console.log(`bare depth-first walk                       ${walk.toFixed(2)} ms`);
  console.log(`ratio                                       ${(generation / walk).toFixed(2)}`);
}
