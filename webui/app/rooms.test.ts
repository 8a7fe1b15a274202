// The interface is built in rooms stacked in floors: the composition root on
// top, then the features, the view, the document core, and the host at the
// ground. An import may only run to a lower floor (or stay in its room), so
// that a room can be read, tested and changed knowing only what is below it.
// This test reads every import of the interface's sources, tests included,
// and fails on an import that runs upward or sideways, and on a circle of
// imports between rooms or between files.

import { describe, expect, test } from 'vitest';

/** The rooms, floor by floor from the top. Rooms of one floor may not import each other. */
const FLOORS: readonly (readonly string[])[] = [
  ['bench'],
  ['app'],
  ['file-guard', 'help', 'pickers', 'printing', 'settings-tabs', 'stack', 'templates', 'trash', 'updates'],
  ['view'],
  ['document'],
  ['host', 'styles'],
];

/** Sideways imports between rooms of one floor that are allowed, as [from, to]. There are none. */
const SIDEWAYS: readonly (readonly [string, string])[] = [];


export interface Import {
  from: string;
  to: string;
  /** `import type` and `export type`: no module is loaded at run time. */
  typeOnly: boolean;
}

/** The relative import specifiers of a source text, with whether each is type-only. */
export function importsOf(text: string): { specifier: string; typeOnly: boolean }[] {
  const code = text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '');
  const found: { specifier: string; typeOnly: boolean }[] = [];
  const patterns = [
    /\b(import|export)(\s+type\b)?[^'";]*?\bfrom\s*['"]([^'"]+)['"]/g,
    /\bimport\s*['"]([^'"]+)['"]/g,
    /\b(?:import|vi\.mock|vi\.doMock|require)\s*\(\s*['"]([^'"]+)['"]/g,
  ];
  for (const match of code.matchAll(patterns[0])) found.push({ specifier: match[3], typeOnly: match[2] !== undefined });
  for (const match of code.matchAll(patterns[1])) found.push({ specifier: match[1], typeOnly: false });
  for (const match of code.matchAll(patterns[2])) found.push({ specifier: match[1], typeOnly: false });
  return found.filter((entry) => entry.specifier.startsWith('.'));
}

/** The path of `specifier` seen from the folder `folder`, `..` and `.` resolved; `../` is kept where it leaves the root. */
function joined(folder: string, specifier: string): string {
  const parts: string[] = folder === '' ? [] : folder.split('/');
  for (const part of specifier.split('/')) {
    if (part === '.' || part === '') continue;
    if (part === '..' && parts.length > 0 && parts[parts.length - 1] !== '..') parts.pop();
    else parts.push(part);
  }
  return parts.join('/');
}

const CANDIDATES = ['', '.ts', '.tsx', '.mts', '.mjs', '.js', '/index.ts', '/index.tsx'];

/** The imports between the files of a tree (paths relative to its root, `/`-separated). */
export function importGraph(files: ReadonlyMap<string, string>): Import[] {
  const imports: Import[] = [];
  for (const [path, text] of files) {
    for (const { specifier, typeOnly } of importsOf(text)) {
      const target = joined(path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '', specifier);
      if (target.startsWith('../')) continue; // outside the interface's tree
      const to = CANDIDATES.map((suffix) => target + suffix).find((candidate) => files.has(candidate)) ?? target;
      imports.push({ from: path, to, typeOnly });
    }
  }
  return imports;
}

/** The room of a file: its top folder; the files at the root belong to the composition root. */
export function roomOf(path: string): string {
  const slash = path.indexOf('/');
  return slash < 0 ? 'app' : path.slice(0, slash);
}

function floorOf(room: string): number {
  return FLOORS.findIndex((floor) => floor.includes(room));
}

/** The components of a directed graph that hold a circle: more than one node, or a node naming itself. */
export function circles(edges: readonly (readonly [string, string])[]): string[][] {
  const next = new Map<string, string[]>();
  for (const [from, to] of edges) {
    if (!next.has(from)) next.set(from, []);
    if (!next.has(to)) next.set(to, []);
    next.get(from)!.push(to);
  }
  // Tarjan's strongly connected components, without recursion.
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const onStack = new Set<string>();
  const stack: string[] = [];
  const found: string[][] = [];
  let counter = 0;
  for (const start of next.keys()) {
    if (index.has(start)) continue;
    const work: [string, number][] = [[start, 0]];
    index.set(start, counter);
    low.set(start, counter++);
    stack.push(start);
    onStack.add(start);
    while (work.length > 0) {
      const frame = work[work.length - 1];
      const [node, at] = frame;
      const targets = next.get(node)!;
      if (at < targets.length) {
        frame[1]++;
        const target = targets[at];
        if (!index.has(target)) {
          index.set(target, counter);
          low.set(target, counter++);
          stack.push(target);
          onStack.add(target);
          work.push([target, 0]);
        } else if (onStack.has(target)) {
          low.set(node, Math.min(low.get(node)!, index.get(target)!));
        }
        continue;
      }
      work.pop();
      if (work.length > 0) {
        const parent = work[work.length - 1][0];
        low.set(parent, Math.min(low.get(parent)!, low.get(node)!));
      }
      if (low.get(node) === index.get(node)) {
        const component: string[] = [];
        let member: string;
        do {
          member = stack.pop()!;
          onStack.delete(member);
          component.push(member);
        } while (member !== node);
        if (component.length > 1 || targets.includes(node)) found.push(component.sort());
      }
    }
  }
  return found;
}

/** Every fault of a tree's imports, one line each. */
export function importFaults(files: ReadonlyMap<string, string>): string[] {
  const faults: string[] = [];
  const imports = importGraph(files);
  for (const path of files.keys()) {
    const room = roomOf(path);
    if (floorOf(room) < 0) faults.push(`${path}: the room ${room} stands on no floor`);
  }
  const roomEdges: [string, string][] = [];
  for (const { from, to } of imports) {
    const a = roomOf(from);
    const b = roomOf(to);
    if (a === b) continue;
    roomEdges.push([a, b]);
    const [floorA, floorB] = [floorOf(a), floorOf(b)];
    if (floorA < 0 || floorB < 0) continue;
    if (floorB < floorA) faults.push(`${from} imports ${to}: upward from ${a} to ${b}`);
    else if (floorB === floorA && !SIDEWAYS.some(([x, y]) => x === a && y === b)) {
      faults.push(`${from} imports ${to}: sideways from ${a} to ${b}`);
    }
  }
  for (const component of circles(roomEdges)) faults.push(`the rooms ${component.join(', ')} import each other`);
  // A circle of type-only imports loads nothing, so only imports that run count here.
  const fileEdges = imports.filter((entry) => !entry.typeOnly).map((entry): [string, string] => [entry.from, entry.to]);
  for (const component of circles(fileEdges)) faults.push(`the files ${component.join(', ')} import each other`);
  return faults;
}

/** Every source of the interface, tests and benchmarks included, by its path from the interface's folder. */
function readTree(): Map<string, string> {
  const sources = import.meta.glob<string>(['../**/*.{ts,tsx,mts,mjs,js}', '!../node_modules/**', '!../dist/**', '!../public/**'], {
    query: '?raw',
    import: 'default',
    eager: true,
  });
  // Vite names the files of this test's own folder from here ("./x.ts"), the others from above ("../room/x.ts").
  const fromRoot = (path: string) => (path.startsWith('./') ? 'app/' + path.slice('./'.length) : path.slice('../'.length));
  return new Map(Object.entries(sources).map(([path, text]) => [fromRoot(path), text]));
}

describe('the imports of the interface', () => {
  test('run downward only, and close no circle', () => {
    const files = readTree();
    expect(files.size).toBeGreaterThan(100);
    expect(importFaults(files)).toEqual([]);
  });
});

describe('the import check', () => {
  const tree = (entries: Record<string, string>) => new Map(Object.entries(entries));

  test.each([
    [
      'an upward import',
      { 'document/a.ts': "import { b } from '../view/b';", 'view/b.ts': 'export const b = 1;' },
      ['document/a.ts imports view/b.ts: upward from document to view'],
    ],
    [
      'an upward type-only import, across lines, in a test',
      { 'host/a.test.ts': "import type {\n  B,\n} from '../document/b';", 'document/b.ts': 'export type B = 1;' },
      ['host/a.test.ts imports document/b.ts: upward from host to document'],
    ],
    [
      'a lazy import and a mock of a higher room',
      { 'view/a.ts': "vi.mock('../stack/s');\nconst m = await import('../app/m');", 'stack/s.ts': '', 'app/m.ts': '' },
      ['view/a.ts imports stack/s.ts: upward from view to stack', 'view/a.ts imports app/m.ts: upward from view to app'],
    ],
    [
      'a re-export from a folder index',
      { 'document/a.ts': "export * from '../printing';", 'printing/index.ts': '' },
      ['document/a.ts imports printing/index.ts: upward from document to printing'],
    ],
    [
      'two features that import each other',
      { 'trash/a.ts': "import '../pickers/b';", 'pickers/b.ts': "import '../trash/a';" },
      [
        'trash/a.ts imports pickers/b.ts: sideways from trash to pickers',
        'pickers/b.ts imports trash/a.ts: sideways from pickers to trash',
        'the rooms pickers, trash import each other',
        'the files pickers/b.ts, trash/a.ts import each other',
      ],
    ],
    [
      'a circle of three files in one room',
      { 'view/a.ts': "import './b';", 'view/b.ts': "import { c } from './c';", 'view/c.ts': "export { a } from './a';" },
      ['the files view/a.ts, view/b.ts, view/c.ts import each other'],
    ],
    [
      'a room on no floor',
      { 'gadgets/a.ts': "import '../host/h';", 'host/h.ts': '' },
      ['gadgets/a.ts: the room gadgets stands on no floor'],
    ],
  ])('finds %s', (_name, entries, faults) => {
    expect(importFaults(tree(entries))).toEqual(faults);
  });

  test('passes imports that run downward, type-only circles, comments and imports outside the tree', () => {
    const files = tree({
      'main.tsx': "import { App } from './app/App';",
      'app/App.tsx': "import { S } from '../stack/s';\nimport { V } from '../view/v';",
      'stack/s.ts': "import { V } from '../view/v';\nimport { h } from '../host/h';",
      'view/v.ts': "import type { D } from '../document/d';\n// import { S } from '../stack/s';\n/* import '../app/App'; */",
      'document/d.ts': "import type { E } from './e';\nimport { h } from '../host/h';",
      'document/e.ts': "import type { D } from './d';",
      'host/h.ts': "import { fake } from '../../tests/fakes/h.mjs';",
    });
    expect(importFaults(files)).toEqual([]);
  });
});
