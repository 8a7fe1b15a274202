// The ticket font. Geist Mono ships in weights 400 and 500; the engine
// emboldens for the title's 700. Text is measured only once the page's font
// set has loaded both, so that the layout never uses a fallback font's widths.
import '@fontsource/geist-mono/400.css';
import '@fontsource/geist-mono/500.css';

export const TICKET_FONT_FAMILY = 'Geist Mono, monospace';

let ready: Promise<void> | undefined;

/** Resolves once the ticket font can be measured; at once where the page has no font set. */
export function ensureTicketFonts(): Promise<void> {
  if (ready) return ready;
  const fonts = typeof document !== 'undefined' ? document.fonts : undefined;
  if (!fonts || typeof fonts.load !== 'function') return Promise.resolve();
  ready = Promise.all([fonts.load('400 16px "Geist Mono"'), fonts.load('700 16px "Geist Mono"')]).then(
    () => undefined,
    (error) => {
      // A font that cannot load leaves the fallback; try again next time.
      ready = undefined;
      console.error('Failed to load the ticket font:', error);
    },
  );
  return ready;
}
