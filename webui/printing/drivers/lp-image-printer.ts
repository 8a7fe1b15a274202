// A system printer fed with one PNG file per ticket, with the ticket's size in
// whole millimetres, one native call after the other.

import { native } from '../../host/commands';
import type { PrintItem } from '../items/print-item';
import type { ImageConfig } from '../render/image-config';
import { SingleImageService } from '../render/single-image-service';
import { bitmapToFile } from './bitmap-files';
import { driverFailure } from './failure';
import type { PrintDriver } from './receipt-drivers';

export interface LpImageConfig {
  printerId: string;
  /** A black bottom row, so that the spooler keeps the bottom margin. */
  preventTrim: boolean;
  imageConfig: ImageConfig;
}

const MM_PER_INCH = 25.4;

export class LpImagePrinter implements PrintDriver {
  private readonly images: SingleImageService;

  constructor(readonly config: LpImageConfig) {
    this.images = new SingleImageService({
      ...config.imageConfig,
      enforceMultipleOf8: true,
      preventTrim: config.preventTrim,
    });
  }

  imageDataToPng(pixels: Uint8ClampedArray, width: number, height: number): Promise<Uint8Array> {
    return bitmapToFile(pixels, width, height, 'image/png', {
      noContext: 'Could not create 2d context for PNG conversion',
      noFile: 'Failed to create PNG blob',
    });
  }

  async print(printItems: PrintItem[]): Promise<void> {
    try {
      const images = await this.images.convertToImages(printItems);
      const dpi = this.images.imageConfig.dpi;
      for (const image of images) {
        const png = await this.imageDataToPng(image.data, image.width, image.height);
        const widthMm = Math.ceil(image.widthMm ?? (image.width / dpi) * MM_PER_INCH);
        const heightMm = Math.ceil(image.heightMm ?? (image.height / dpi) * MM_PER_INCH);
        await native.printImageToPrinter(this.config.printerId, png, widthMm, heightMm);
      }
    } catch (error) {
      throw driverFailure('LpImagePrinter', error);
    }
  }
}
