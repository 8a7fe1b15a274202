// What the preview shows for a printing mode, and producing it: one entry per
// ticket, or one per PDF page.

import type { PrintItem } from '../../items/print-item';
import { PagesService } from '../../pages/pages-service';
import type { ImageConfig } from '../../render/image-config';
import { SingleImageService } from '../../render/single-image-service';
import { ensureTicketFonts } from '../../render/fonts';
import type { SurfaceContext } from '../../render/surface';
import type { PrintConfig, PreviewPage } from '../types';

export interface PreviewInputs {
  mode: unknown;
  tasksPerPage: unknown;
  pageFormat: unknown;
  preventTrim: unknown;
  /** The image settings of the current mode with defaults filled in. */
  image: ImageConfig;
}

const isSet = (value: unknown): value is string => typeof value === 'string' && value !== '';

/** The preview configuration of a printing mode. */
export function previewConfigOf({ mode, tasksPerPage, pageFormat, preventTrim, image }: PreviewInputs): PrintConfig {
  const imageConfig: ImageConfig = {
    dpi: image.dpi,
    widthMm: image.widthMm,
    paddingLeftMm: image.paddingLeftMm,
    paddingRightMm: image.paddingRightMm,
    paddingTopMm: image.paddingTopMm,
    paddingBottomMm: image.paddingBottomMm,
    fonts: { ...image.fonts },
    forceBinaryColors: false,
  };
  switch (mode) {
    case 'files':
      if (!isSet(tasksPerPage) || !isSet(pageFormat)) return { mode: 'none' };
      return {
        mode: 'pages',
        imageConfig,
        pageConfig: { tasksPerPage, pageFormat, dpi: image.dpi, marginMm: 10, columnGapMm: 8 },
      };
    case 'receipt_printer':
    case 'mqtt':
      return { mode: 'single_images', imageConfig };
    case 'lp_printer':
      return {
        mode: 'single_images',
        imageConfig: { ...imageConfig, preventTrim: typeof preventTrim === 'boolean' ? preventTrim : true },
      };
    default:
      return { mode: 'none' };
  }
}

/**
 * The preview entries of the tickets under the configuration. Ticket images
 * are rendered here. A page is not: its entry draws it, tickets and all,
 * straight onto the canvas that shows it, each time that canvas is made, so
 * that the preview holds no page's pixels and shows the first page as soon
 * as the entries exist.
 */
export async function producePreview(items: PrintItem[], config: PrintConfig): Promise<PreviewPage[]> {
  if (config.mode === 'single_images' && config.imageConfig) {
    const images = await new SingleImageService(config.imageConfig).convertToImages(items);
    return images.map((image, index) => ({
      id: `image-${index}`,
      image: { kind: 'rgba', data: image.data },
      dimensions: { width: image.width, height: image.height },
    }));
  }
  if (config.mode === 'pages' && config.imageConfig && config.pageConfig) {
    const tickets = new SingleImageService(config.imageConfig);
    const service = new PagesService(tickets, config.pageConfig);
    await ensureTicketFonts();
    const dimensions = service.pagePixels();
    const count = service.getTasksPerPageCount();
    const pages: PreviewPage[] = [];
    for (let at = 0; at < items.length; at += count) {
      const own = items.slice(at, at + count);
      const draw = (context: SurfaceContext) => service.drawPage(context, own.map((item) => tickets.convertOne(item)));
      pages.push({ id: `page-${pages.length}`, image: { kind: 'drawn', draw }, dimensions });
    }
    return pages;
  }
  return [];
}
