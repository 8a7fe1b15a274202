// Lays ticket bitmaps out on pages: a grid of two columns and 2, 4 or 8 rows,
// each ticket centred in its cell and shrunk to fit, never enlarged.

import type { PrintItem } from '../items/print-item';
import { DEFAULT_DPI } from '../render/image-config';
import { ensureTicketFonts } from '../render/fonts';
import type { SingleImageService } from '../render/single-image-service';
import { createImageData, createSurface, type Surface, type SurfaceContext } from '../render/surface';
import { wholePixels, type TicketImage } from '../render/ticket-renderer';

export interface PageConfig {
  tasksPerPage: string;
  pageFormat: string;
  dpi: number;
  marginMm?: number;
  columnGapMm?: number;
}

export interface PageImage {
  data: Uint8ClampedArray;
  width: number;
  height: number;
}

export interface PageSize {
  width: number;
  height: number;
}

const PAGE_SIZES: Record<string, PageSize> = {
  A4: { width: 210, height: 297 },
  A5: { width: 148, height: 210 },
  Letter: { width: 216, height: 279 },
  Legal: { width: 216, height: 356 },
};

const GRIDS: Record<string, { count: number; rows: number }> = {
  '2x2': { count: 4, rows: 2 },
  '2x4': { count: 8, rows: 4 },
  '2x8': { count: 16, rows: 8 },
};

const DEFAULT_MARGIN_MM = 10;
const DEFAULT_GAP_MM = 8;
const COLUMNS = 2;

export function getPageSize(format: string): PageSize | undefined {
  return Object.prototype.hasOwnProperty.call(PAGE_SIZES, format) ? { ...PAGE_SIZES[format] } : undefined;
}

const usable = (value: unknown, positive: boolean): value is number =>
  typeof value === 'number' && Number.isFinite(value) && (positive ? value > 0 : value >= 0);

/**
 * The page settings with unusable sizes replaced: a resolution that is not a
 * positive number takes 203, a margin or gap that is not a number or is
 * negative counts as absent.
 */
export function sanitizePageConfig(config: PageConfig): PageConfig {
  const clean: PageConfig = {
    tasksPerPage: config.tasksPerPage,
    pageFormat: config.pageFormat,
    dpi: usable(config.dpi, true) ? config.dpi : DEFAULT_DPI,
  };
  if (usable(config.marginMm, false)) clean.marginMm = config.marginMm;
  if (usable(config.columnGapMm, false)) clean.columnGapMm = config.columnGapMm;
  return clean;
}

export class PagesService {
  readonly pageConfig: PageConfig;

  constructor(
    readonly singleImageService: SingleImageService,
    pageConfig: PageConfig,
  ) {
    this.pageConfig = sanitizePageConfig(pageConfig);
  }

  getTasksPerPageCount(): number {
    return (GRIDS[this.pageConfig.tasksPerPage] ?? GRIDS['2x4']).count;
  }

  rowsPerPage(): number {
    return (GRIDS[this.pageConfig.tasksPerPage] ?? GRIDS['2x4']).rows;
  }

  getPageSize(format: string): PageSize | undefined {
    return getPageSize(format);
  }

  /** Renders every ticket, then composes the pages in order. */
  async convertToPages(items: PrintItem[]): Promise<PageImage[]> {
    const images = await this.singleImageService.convertToImages(items);
    const count = this.getTasksPerPageCount();
    const pages: PageImage[] = [];
    for (let at = 0; at < images.length; at += count) pages.push(this.composePage(images.slice(at, at + count)));
    return pages;
  }

  /**
   * The pages one at a time: each page's tickets are rendered and composed
   * only when the page is asked for, and its surface is released when the
   * next one is, so that one page and its tickets are held at a time.
   */
  async *walkPages(items: PrintItem[]): AsyncGenerator<Surface, void, undefined> {
    await ensureTicketFonts();
    const count = this.getTasksPerPageCount();
    for (let at = 0; at < items.length; at += count) {
      const images = items.slice(at, at + count).map((item) => this.singleImageService.convertOne(item));
      const page = this.composePageSurface(images);
      try {
        yield page;
      } finally {
        page.release();
      }
    }
  }

  composePage(images: TicketImage[]): PageImage {
    const page = this.composePageSurface(images);
    try {
      const context = page.context();
      if (!context) throw new Error('Could not get context');
      const { data } = context.getImageData(0, 0, page.width, page.height);
      return { data, width: page.width, height: page.height };
    } finally {
      page.release();
    }
  }

  /** A page's size in pixels; fails on a page format it does not know. */
  pagePixels(): PageSize {
    const { pageFormat, dpi } = this.pageConfig;
    const size = getPageSize(pageFormat);
    if (!size) throw new Error('Unknown page format: ' + String(pageFormat));
    return { width: wholePixels(size.width, dpi), height: wholePixels(size.height, dpi) };
  }

  /** The page drawn on a surface of its own, which the caller releases. */
  composePageSurface(images: TicketImage[]): Surface {
    const { width, height } = this.pagePixels();
    const page = createSurface(width, height);
    try {
      const context = page.context();
      if (!context) throw new Error('Could not create 2d context');
      this.drawPage(context, images);
      return page;
    } catch (error) {
      page.release();
      throw error;
    }
  }

  /**
   * Draws the page on a context of the page's size (`pagePixels`): white,
   * and the tickets in their cells, row by row.
   */
  drawPage(context: SurfaceContext, images: TicketImage[]): void {
    const { width: PW, height: PH } = this.pagePixels();
    const dpi = this.pageConfig.dpi;
    const M = wholePixels(this.pageConfig.marginMm ?? DEFAULT_MARGIN_MM, dpi);
    const G = wholePixels(this.pageConfig.columnGapMm ?? DEFAULT_GAP_MM, dpi);
    const rows = this.rowsPerPage();
    const CW = Math.floor((PW - 2 * M - G) / COLUMNS);
    const CH = Math.floor((PH - 2 * M - G * (rows - 1)) / rows);
    context.globalAlpha = 1;
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, PW, PH);
    for (let k = 0; k < images.length; k++) {
      const column = k % COLUMNS;
      const row = Math.floor(k / COLUMNS);
      if (row >= rows) break;
      const cellX = M + column * (CW + G);
      const cellY = M + row * (CH + G);
      this.drawTicket(context, images[k], cellX, cellY, CW, CH);
    }
  }

  private drawTicket(
    context: SurfaceContext,
    image: TicketImage,
    cellX: number,
    cellY: number,
    CW: number,
    CH: number,
  ): void {
    const width = Math.max(image.width, 1);
    const height = Math.max(image.height, 1);
    const scale = Math.min(CW / width, CH / height, 1);
    const drawnWidth = Math.floor(width * scale);
    const drawnHeight = Math.floor(height * scale);
    const x = cellX + Math.floor((CW - drawnWidth) / 2);
    const y = cellY + Math.floor((CH - drawnHeight) / 2);
    if (image.width < 1 || image.height < 1 || drawnWidth < 1 || drawnHeight < 1) return;
    const pixels = createImageData(image.data, image.width, image.height);
    if (scale === 1) {
      context.putImageData(pixels, x, y);
      return;
    }
    const scratch = createSurface(image.width, image.height);
    try {
      const scratchContext = scratch.context();
      if (!scratchContext) throw new Error('Could not create 2d context');
      scratchContext.putImageData(pixels, 0, 0);
      context.imageSmoothingEnabled = true;
      context.drawImage(scratch.image, x, y, drawnWidth, drawnHeight);
    } finally {
      scratch.release();
    }
  }
}
