// What the preview shows for a printing mode, and producing it: one entry per
// ticket, or one per composed PDF page.

import type { PrintItem } from '../../items/print-item';
import { PagesService } from '../../pages/pages-service';
import type { ImageConfig } from '../../render/image-config';
import { SingleImageService } from '../../render/single-image-service';
import type { Surface } from '../../render/surface';
import type { PrintConfig, PreviewPage } from '../types';
import { packPixels } from './pixel-runs';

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

/** A page kept as runs of equal pixels: a small part of its bitmap's size. */
function packedPage(surface: Surface, index: number): PreviewPage {
  const context = surface.context();
  if (!context) throw new Error('Could not read the preview page');
  const { data } = context.getImageData(0, 0, surface.width, surface.height);
  return { id: `page-${index}`, image: { kind: 'runs', runs: packPixels(data) }, dimensions: { width: surface.width, height: surface.height } };
}

/** How often a production in progress shows the pages made so far. */
const ANNOUNCE_MS = 250;

/** Gives the interface thread back for a moment, so that a frame can show what is ready. */
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * The preview entries of the tickets under the configuration. Pages are
 * composed one at a time, and `onPages` hears of the pages ready so far
 * after the first one and then every quarter of a second, so that they can
 * be shown while the rest are made.
 */
export async function producePreview(
  items: PrintItem[],
  config: PrintConfig,
  onPages?: (ready: PreviewPage[]) => void,
): Promise<PreviewPage[]> {
  if (config.mode === 'single_images' && config.imageConfig) {
    const images = await new SingleImageService(config.imageConfig).convertToImages(items);
    return images.map((image, index) => ({
      id: `image-${index}`,
      image: { kind: 'rgba', data: image.data },
      dimensions: { width: image.width, height: image.height },
    }));
  }
  if (config.mode === 'pages' && config.imageConfig && config.pageConfig) {
    const service = new PagesService(new SingleImageService(config.imageConfig), config.pageConfig);
    // A long print would hold a full-size bitmap for every page: each page
    // is packed as soon as it is composed and its surface released.
    const pages: PreviewPage[] = [];
    let announced = -Infinity;
    for await (const surface of service.walkPages(items)) {
      pages.push(packedPage(surface, pages.length));
      // The first page at once, then the pages made since at most every
      // ANNOUNCE_MS: each announcement costs a render and a frame.
      if (onPages && performance.now() - announced >= ANNOUNCE_MS) {
        onPages(pages.slice());
        await nextTask();
        announced = performance.now();
      }
    }
    return pages;
  }
  return [];
}
