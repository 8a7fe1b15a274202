// Only when the shell has started the page for automation (WebDriver), the
// printing services are reachable from the page's scripts, for end-to-end
// tests; otherwise nothing is exposed.

import { PrintDataService, type PrintDataStore } from './items/print-data-service';
import { PagesService } from './pages/pages-service';
import { ensureTicketFonts } from './render/fonts';
import { SingleImageService } from './render/single-image-service';
import { renderTicketImage, wrapText } from './render/ticket-renderer';
import { PrintService } from './service/print-service';
import { buildPdfFileName } from './drivers/files-printer';

export interface PrintingAutomation {
  PrintDataService: typeof PrintDataService;
  PrintService: typeof PrintService;
  SingleImageService: typeof SingleImageService;
  PagesService: typeof PagesService;
  renderTicketImage: typeof renderTicketImage;
  wrapText: typeof wrapText;
  ensureTicketFonts: typeof ensureTicketFonts;
  buildPdfFileName: typeof buildPdfFileName;
  /** The root store, once the interface has one. */
  store?: PrintDataStore;
}

declare global {
  interface Window {
    __VELLANES_PRINTING__?: PrintingAutomation;
  }
}

export function isAutomated(): boolean {
  return typeof navigator !== 'undefined' && navigator.webdriver === true;
}

/** Exposes the printing services as `window.__VELLANES_PRINTING__` when the page is automated. */
export function exposePrintingForAutomation(store?: PrintDataStore): void {
  if (!isAutomated() || typeof window === 'undefined') return;
  const existing = window.__VELLANES_PRINTING__;
  if (existing) {
    if (store) existing.store = store;
    return;
  }
  window.__VELLANES_PRINTING__ = {
    PrintDataService,
    PrintService,
    SingleImageService,
    PagesService,
    renderTicketImage,
    wrapText,
    ensureTicketFonts,
    buildPdfFileName,
    store,
  };
}

exposePrintingForAutomation();
