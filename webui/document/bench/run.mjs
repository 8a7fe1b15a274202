// Runs the TypeScript benchmark through Vite's module loader.
import { createServer } from 'vite';

const server = await createServer({ appType: 'custom', logLevel: 'error', server: { middlewareMode: true } });
try {
  const bench = await server.ssrLoadModule('/document/bench/' + (process.argv[2] ?? 'load-bench') + '.ts');
  await bench.main();
} finally {
  await server.close();
}
