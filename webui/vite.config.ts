import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    // A script loaded later is asked for once, when it is imported: the
    // program's own address answers from memory, and the engine keeps no
    // copy of an answer to reuse, so an early hint fetched each script twice.
    modulePreload: false,
    // One style sheet, read before the first screen: a sheet that came with a
    // script loaded later would make the engine restyle and draw the window
    // again when it arrived.
    cssCodeSplit: false,
    rolldownOptions: {
      // Scripts in ASCII alone: the web view keeps a script holding any other
      // character as two bytes a character, for its parse and for the run.
      output: { charset: 'ascii' },
    },
  },
  test: {
    environment: 'node',
    // These limits only catch a test that hangs: no test's outcome depends on
    // how fast it runs (speed is measured by the benchmarks under bench/). On
    // a machine shared with builds and other suites a test's real work
    // (mounting a dialog in jsdom, composing pages, making tens of thousands
    // of identifiers) has been seen to take ten times as long as on an idle
    // one: two and a half minutes for the longest. Set here only, never per
    // file or per test.
    testTimeout: 300_000,
    hookTimeout: 300_000,
    include: ['**/*.test.ts', '**/*.test.tsx'],
    // Style sheets stay empty in the tests, except where a test reads one's
    // text (`import text from './x.css?raw'`) to check a rule.
    css: { include: [/\.css\?raw$/] },
    exclude: ['node_modules/**', 'dist/**'],
    // The command registry, composed and installed as the application does.
    setupFiles: ['./app/commands.ts'],
  },
});
