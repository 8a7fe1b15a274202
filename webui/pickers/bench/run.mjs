// Runs the filter and trash benchmark through Vite's module loader.
// From webui/: node pickers/bench/run.mjs
import { createServer } from 'vite';

const server = await createServer({ appType: 'custom', logLevel: 'error', server: { middlewareMode: true } });
try {
  const bench = await server.ssrLoadModule('/pickers/bench/filter-bench.ts');
  bench.main();
} finally {
  await server.close();
}
