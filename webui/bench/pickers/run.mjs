// Runs the picker benchmark through Vite's module loader, with a jsdom
// document in place of the page's for the rendered trash dialog.
//
// From webui/: node bench/pickers/run.mjs
//   TYPINGS=n, TRASH_RUNS=n: repetitions (TRASH_RUNS=0 leaves the trash out).
//   Exit status 1 when a goal is missed.
//   DOCUMENTS_DIR=dir: also writes the two documents there (active.vel,
//   trash.vel) for the in-app part.
// The builds of React and MobX that the program ships, not their development builds.
process.env.NODE_ENV = 'production';
import { writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';
import { JSDOM } from 'jsdom';
import { createServer } from 'vite';

const dom = new JSDOM('<!doctype html><html><body></body></html>', { pretendToBeVisual: true, url: 'http://localhost/' });
for (const key of Object.getOwnPropertyNames(dom.window)) {
  if (key in globalThis || key.startsWith('_')) continue;
  Object.defineProperty(globalThis, key, { configurable: true, writable: true, value: dom.window[key] });
}
for (const key of ['window', 'self', 'document', 'navigator']) {
  const value = key === 'window' || key === 'self' ? dom.window : dom.window[key];
  Object.defineProperty(globalThis, key, { configurable: true, writable: true, value });
}

const server = await createServer({ appType: 'custom', logLevel: 'error', server: { middlewareMode: true } });
let missed = false;
try {
  const bench = await server.ssrLoadModule('/bench/pickers/filters-bench.ts');
  const target = process.env.DOCUMENTS_DIR;
  const load = loadavg().map((value) => value.toFixed(2)).join(' ');
  console.log(`node ${process.version}, ${cpus().length} cores (${cpus()[0]?.model.trim() ?? 'unknown'}), load average ${load}`);
  const verdicts = await bench.main({
    typings: Number(process.env.TYPINGS ?? 30),
    trashRuns: Number(process.env.TRASH_RUNS ?? 7),
    save: target ? (name, records) => writeFileSync(join(target, name + '.vel'), JSON.stringify(records)) : undefined,
  });
  missed = verdicts.some((verdict) => !verdict.met);
} finally {
  await server.close();
  dom.window.close();
}
process.exit(missed ? 1 : 0);
