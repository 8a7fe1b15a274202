// The interface's printing code in the program's page, for end-to-end tests
// and benchmarks. When the program's own interface exposes it (the page is
// automated), that is used; otherwise the printing code is bundled here, fonts
// included, and loaded into the page.
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { root, waitFor } from './harness.mjs';

const webui = join(root, 'webui');
let bundled;

/**
 * Interface code from `entry` as one classic script (global `name`) and its
 * style sheet, fonts inlined, for loading into the program's page. `options`
 * add Vite plugins, definitions and packages to keep single.
 */
export async function bundleForPage(entry, name, { plugins = [], define, dedupe } = {}) {
  const { build } = await import(pathToFileURL(join(webui, 'node_modules/vite/dist/node/index.js')).href);
  const result = await build({
    root: webui,
    configFile: false,
    logLevel: 'error',
    plugins,
    define,
    resolve: dedupe ? { dedupe } : undefined,
    build: {
      write: false,
      minify: false,
      assetsInlineLimit: 64 * 1024 * 1024,
      cssCodeSplit: false,
      lib: { entry, formats: ['iife'], name },
      rollupOptions: { external: ['html2canvas', 'dompurify', 'canvg'] },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]).flatMap((r) => r.output);
  const js = outputs.find((o) => o.type === 'chunk').code;
  const css = outputs
    .filter((o) => o.type === 'asset' && o.fileName.endsWith('.css'))
    .map((o) => (typeof o.source === 'string' ? o.source : Buffer.from(o.source).toString('utf8')))
    .join('\n');
  return { js, css };
}

/** The printing code as one classic script and its style sheet (the ticket font). */
export async function printingBundle() {
  bundled ??= await bundleForPage(join(webui, 'printing/automation.ts'), 'VellanesPrinting');
  return bundled;
}

/** Makes `window.__VELLANES_PRINTING__` available in the page and waits for the ticket font. */
export async function loadPrinting(session) {
  const present = await session.execute('return !!window.__VELLANES_PRINTING__;');
  if (!present) {
    const { js, css } = await printingBundle();
    await session.execute(
      `const style = document.createElement('style'); style.textContent = arguments[0]; document.head.appendChild(style);`,
      [css],
    );
    await session.execute(js);
  }
  await waitFor(() => session.execute('return !!window.__VELLANES_PRINTING__;'), { what: 'the printing global' });
  await session.evaluate(`async () => { await window.__VELLANES_PRINTING__.ensureTicketFonts(); }`);
}

/**
 * Page-side helpers, as source to put in front of page functions: a pool from
 * rows [id, parent, position, text, finished], a print service with a frozen
 * clock, and RGBA readers.
 */
export const PAGE_HELPERS = `
  const P = window.__VELLANES_PRINTING__;
  const poolOf = (rows) => {
    const items = rows.map(([id, parent_id, position, text, finished]) => ({ id, parent_id, position, text, finished: !!finished }));
    const byId = new Map(items.map((i) => [i.id, i]));
    return {
      getItemById: (id) => byId.get(id),
      getItemsByParentId: (id) => items.filter((i) => i.parent_id === id).sort((a, b) => (a.position < b.position ? -1 : a.position > b.position ? 1 : 0)),
    };
  };
  const at = (image, x, y) => Array.from(image.data.subarray((y * image.width + x) * 4, (y * image.width + x) * 4 + 4));
`;

/**
 * The byte block that the printing code sends for a receipt print, worked
 * out here in Node on the recording fake host: what the page must have sent.
 */
export async function receiptBlockInNode(settings, items) {
  const { createServer } = await import(pathToFileURL(join(webui, 'node_modules/vite/dist/node/index.js')).href);
  const server = await createServer({ root: webui, configFile: false, appType: 'custom', logLevel: 'error', server: { middlewareMode: true, hmr: false, ws: false } });
  try {
    const { installPrintingHost, removePrintingHost } = await server.ssrLoadModule('/printing/testing/host.ts');
    const { PrintService } = await server.ssrLoadModule('/printing/service/print-service.ts');
    const fake = installPrintingHost();
    try {
      await new PrintService().printWithConfig(items, settings);
      const command = settings.mode === 'bluetooth_printer' ? 'print_bluetooth' : 'print';
      return [...fake.printed(command)[0]];
    } finally {
      removePrintingHost();
    }
  } finally {
    await server.close();
  }
}
