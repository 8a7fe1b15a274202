// Generated documents for the benchmarks: records in the program's file
// format, with ids of the stored form and order keys of the real scheme.
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { root } from '../tests/e2e/harness.mjs';

const { generateNKeysBetween } = await import(pathToFileURL(join(root, 'webui/node_modules/fractional-indexing/src/index.js')).href);

const WORDS =
  'buy call check draft email fix plan review send write milk report invoice garden meeting slides budget ticket printer label paint order book trip dentist taxes kitchen shelf notes client release test deploy'.split(' ');
const STAMP = '2024-05-01T10:00:00.000Z';

function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 0x100000000;
  };
}

/** A maker of records: `children(parent, count)` appends `count` new children of `parent` and gives them. */
export function documentMaker(seed = 7, prefix = 'b') {
  const rand = random(seed);
  const items = [];
  const sentence = () => Array.from({ length: 2 + Math.floor(rand() * 8) }, () => WORDS[Math.floor(rand() * WORDS.length)]).join(' ');
  const children = (parent, count) =>
    generateNKeysBetween(null, null, count).map((position) => {
      const record = {
        id: prefix + items.length.toString(36).padStart(23, '0'),
        parent_id: parent,
        position,
        text: sentence(),
        finished: false,
        finishedAt: null,
        createdAt: STAMP,
        updatedAt: STAMP,
      };
      items.push(record);
      return record;
    });
  return { items, children };
}

/**
 * `total` items as a tree of five children under every folder, filled level
 * by level: the first four children of each are folders, the fifth a task;
 * every column has 5 rows.
 */
export function deepTree(total) {
  const { items, children } = documentMaker(11);
  const queue = ['root'];
  while (items.length < total && queue.length) {
    const parent = queue.shift();
    const made = children(parent, Math.min(5, total - items.length));
    for (const record of made.slice(0, 4)) queue.push(record.id);
  }
  return { items, shape: `deep tree (${depthOf(items)} levels, 5 rows a column)`, longest: 5 };
}

function depthOf(items) {
  const parents = new Map(items.map((item) => [item.id, item.parent_id]));
  let depth = 0;
  for (let id = items[items.length - 1].id; id !== 'root'; id = parents.get(id)) depth++;
  return depth;
}

/**
 * `total` items with one column of total / 10 rows: one top-level folder
 * holds the rows; every other row is a folder of about 18 tasks, the others
 * are tasks.
 */
export function oneColumn(total) {
  const { items, children } = documentMaker(13);
  const [folder] = children('root', 1);
  folder.text = 'Column';
  const rows = children(folder.id, Math.max(2, Math.floor(total / 10)));
  const folders = rows.filter((_, i) => i % 2 === 0);
  const rest = total - items.length;
  folders.forEach((row, i) => {
    const count = Math.floor(((i + 1) * rest) / folders.length) - Math.floor((i * rest) / folders.length);
    if (count > 0) children(row.id, count);
  });
  return { items, shape: `one column of ${rows.length.toLocaleString('en')} rows`, longest: rows.length };
}

/** The document of a keys benchmark's shape: "deep" (deepTree), else one column (oneColumn). */
export function documentOfShape(shape, total) {
  return shape === 'deep' ? deepTree(total) : oneColumn(total);
}
