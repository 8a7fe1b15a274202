// Renders a list of tickets one by one, in order; a ticket that fails to
// render gets the error image in its place, so the list keeps one image per
// ticket.

import type { PrintItem } from '../items/print-item';
import { sanitizeImageConfig, type ImageConfig } from './image-config';
import { ensureTicketFonts } from './fonts';
import { createSurface } from './surface';
import { renderTicketImageNow, type TicketImage } from './ticket-renderer';

export const FALLBACK_WIDTH = 200;
export const FALLBACK_HEIGHT = 100;

export class SingleImageService {
  readonly imageConfig: ImageConfig;

  constructor(imageConfig: ImageConfig) {
    this.imageConfig = sanitizeImageConfig(imageConfig);
  }

  async convertToImages(items: PrintItem[]): Promise<TicketImage[]> {
    await ensureTicketFonts();
    const images: TicketImage[] = [];
    for (const item of items) images.push(this.convertOne(item));
    return images;
  }

  /** One ticket, or the error image when it cannot be rendered (fonts must be loaded). */
  convertOne(item: PrintItem): TicketImage {
    try {
      return renderTicketImageNow(item, this.imageConfig);
    } catch (error) {
      console.error('Failed to generate image for item ' + item.id + ':', error);
      return this.createFallbackImage();
    }
  }

  /** A 200 × 100 white image saying "Error generating image"; never made black and white. */
  createFallbackImage(): TicketImage {
    const surface = createSurface(FALLBACK_WIDTH, FALLBACK_HEIGHT);
    try {
      const context = surface.context();
      if (!context) throw new Error('Could not create 2d context');
      context.fillStyle = '#ffffff';
      context.fillRect(0, 0, FALLBACK_WIDTH, FALLBACK_HEIGHT);
      context.fillStyle = '#000000';
      context.font = '12px Arial';
      context.textAlign = 'center';
      context.textBaseline = 'alphabetic';
      context.fillText('Error generating image', FALLBACK_WIDTH / 2, 50);
      const data = context.getImageData(0, 0, FALLBACK_WIDTH, FALLBACK_HEIGHT).data;
      return { data, width: FALLBACK_WIDTH, height: FALLBACK_HEIGHT };
    } finally {
      surface.release();
    }
  }
}
