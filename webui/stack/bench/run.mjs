// Runs the stack's TypeScript benchmark through Vite's module loader.
//   cd webui && node stack/bench/run.mjs
import { createServer } from 'vite';

const server = await createServer({ appType: 'custom', logLevel: 'error', server: { middlewareMode: true } });
try {
  const bench = await server.ssrLoadModule('/stack/bench/' + (process.argv[2] ?? 'tasks-bench') + '.ts');
  bench.main();
} finally {
  await server.close();
}
