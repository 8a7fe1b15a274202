// Runs the command benchmark through Vite's module loader.
// From webui/: node document/commands/bench/run.mjs
import { createServer } from 'vite';

const server = await createServer({ appType: 'custom', logLevel: 'error', server: { middlewareMode: true } });
try {
  const bench = await server.ssrLoadModule('/document/commands/bench/' + (process.argv[2] ?? 'commands-bench') + '.ts');
  await bench.main();
} finally {
  await server.close();
}
