// Generates realistic documents for the benchmarks: a few top-level folders,
// nesting four to five levels deep, sentences of varied length, a share of
// finished tasks, and keys and ids as the program makes them.

import { createItemId } from '../identifiers';
import { generatePositions } from '../positions';
import type { PlainItem } from '../document-file';

const WORDS =
  'buy call check draft email fix plan review send write milk report invoice garden meeting slides budget ticket printer label paint order book trip dentist taxes kitchen shelf notes client release test deploy'.split(
    ' ',
  );

function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 0x100000000;
  };
}

export function generateDocument(size: number, seed = 42): PlainItem[] {
  const rand = random(seed);
  const items: PlainItem[] = [];
  const base = Date.UTC(2024, 0, 1);
  const sentence = () => {
    const words = 2 + Math.floor(rand() * 10);
    const out: string[] = [];
    for (let i = 0; i < words; i++) out.push(WORDS[Math.floor(rand() * WORDS.length)]);
    return out.join(' ');
  };
  const time = () => new Date(base + Math.floor(rand() * 3.15e10)).toISOString();
  // Breadth first: every item gets a share of the remaining budget as children.
  const queue: { id: string; depth: number }[] = [{ id: 'root', depth: 0 }];
  while (items.length < size && queue.length) {
    const parent = queue.shift()!;
    const wanted = parent.depth === 0 ? Math.max(5, Math.round(size / 400)) : 2 + Math.floor(rand() * 9);
    const count = Math.min(wanted, size - items.length);
    const keys = generatePositions(count);
    for (let i = 0; i < count; i++) {
      const finished = rand() < 0.3;
      const record: PlainItem = {
        id: createItemId(),
        parent_id: parent.id,
        position: keys[i],
        text: sentence(),
        finished,
        finishedAt: finished ? time() : null,
        createdAt: time(),
        updatedAt: time(),
      };
      items.push(record);
      if (parent.depth < 5) queue.push({ id: record.id, depth: parent.depth + 1 });
    }
  }
  return items;
}
