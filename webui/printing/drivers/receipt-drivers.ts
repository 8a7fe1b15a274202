// The four receipt-printer drivers: text lines at character sizes, or one
// bitmap per ticket, sent in one native call to a printer on the system's
// spooler (`print`) or to the connected Bluetooth printer (`print_bluetooth`).

import { native } from '../../host/commands';
import { bluetoothEncoderOptions, usbEncoderOptions, type AdvancedSettings } from '../encoding/options';
import { printableText } from '../encoding/printable-text';
import type { EncoderOptions, ReceiptEncoder } from '../encoding/receipt-encoder';
import type { PrintItem } from '../items/print-item';
import type { ImageConfig } from '../render/image-config';
import { SingleImageService } from '../render/single-image-service';
import { driverFailure } from './failure';

/** Character sizes of the text drivers, 1 to 3 (the encoder takes 1 to 8). */
export interface DirectFontSizes {
  breadcrumbSize: number;
  titleSize: number;
  checklistSize: number;
}

export const DEFAULT_DIRECT_FONT_SIZES: Readonly<DirectFontSizes> = { breadcrumbSize: 1, titleSize: 3, checklistSize: 2 };

export interface PrintDriver {
  print(printItems: PrintItem[]): Promise<void>;
}

/** The text commands of the tickets, in order, after the initialize commands. */
export function writeTextTickets(encoder: ReceiptEncoder, items: PrintItem[], sizes: DirectFontSizes): void {
  encoder.initialize().codepage('auto');
  for (const item of items) {
    encoder.size(sizes.breadcrumbSize);
    for (const entry of item.breadcrumb) encoder.line(printableText(entry) + ' >');
    encoder.size(sizes.titleSize, sizes.titleSize);
    encoder.line(printableText(item.title));
    encoder.size(1, 1);
    encoder.newline();
    for (const entry of item.checklist) {
      encoder.size(sizes.checklistSize);
      encoder.line('[ ] ' + printableText(entry));
      encoder.size(1);
      encoder.newline();
    }
    encoder.newline();
    encoder.size(1);
    encoder.cut();
  }
}

/** One image and a cut per bitmap, after the initialize commands. */
function writeImageTickets(encoder: ReceiptEncoder, images: { data: Uint8ClampedArray; width: number; height: number }[]) {
  encoder.initialize().codepage('auto');
  for (const image of images) {
    encoder.image(image, 128);
    encoder.cut();
  }
}

/** The command encoder, loaded with its printer tables when the first receipt is printed. */
async function newEncoder(options: EncoderOptions): Promise<ReceiptEncoder> {
  const { ReceiptEncoder } = await import('../encoding/receipt-encoder');
  return new ReceiptEncoder(options);
}

function imageService(imageConfig: ImageConfig): SingleImageService {
  return new SingleImageService({ ...imageConfig, enforceMultipleOf8: true });
}

export interface ReceiptDirectConfig {
  printerId: string;
  model: string;
  fontSizes: DirectFontSizes;
  advanced?: AdvancedSettings;
}

export class ReceiptDirectPrinter implements PrintDriver {
  constructor(readonly config: ReceiptDirectConfig) {}

  async print(printItems: PrintItem[]): Promise<void> {
    try {
      const encoder = await newEncoder(usbEncoderOptions(this.config.model, this.config.advanced));
      writeTextTickets(encoder, printItems, this.config.fontSizes);
      await native.print(this.config.printerId, encoder.encode());
    } catch (error) {
      throw driverFailure('ReceiptDirectPrinter', error);
    }
  }
}

export interface ReceiptImageConfig {
  printerId: string;
  model: string;
  imageConfig: ImageConfig;
  advanced?: AdvancedSettings;
}

export class ReceiptImagePrinter implements PrintDriver {
  constructor(readonly config: ReceiptImageConfig) {}

  async print(printItems: PrintItem[]): Promise<void> {
    try {
      const images = await imageService(this.config.imageConfig).convertToImages(printItems);
      const encoder = await newEncoder(usbEncoderOptions(this.config.model, this.config.advanced));
      writeImageTickets(encoder, images);
      await native.print(this.config.printerId, encoder.encode());
    } catch (error) {
      throw driverFailure('ReceiptImagePrinter', error);
    }
  }
}

export interface BluetoothDirectConfig {
  model: string;
  language: string;
  codepageMapping: string;
  fontSizes: DirectFontSizes;
  advanced?: AdvancedSettings;
}

export class BluetoothDirectPrinter implements PrintDriver {
  constructor(readonly config: BluetoothDirectConfig) {}

  async print(printItems: PrintItem[]): Promise<void> {
    try {
      const { model, language, codepageMapping, advanced } = this.config;
      const encoder = await newEncoder(bluetoothEncoderOptions(model, language, codepageMapping, advanced));
      writeTextTickets(encoder, printItems, this.config.fontSizes);
      await native.printBluetooth(encoder.encode());
    } catch (error) {
      throw driverFailure('BluetoothDirectPrinter', error);
    }
  }
}

export interface BluetoothImageConfig {
  model: string;
  language: string;
  codepageMapping: string;
  imageConfig: ImageConfig;
  advanced?: AdvancedSettings;
}

export class BluetoothImagePrinter implements PrintDriver {
  constructor(readonly config: BluetoothImageConfig) {}

  async print(printItems: PrintItem[]): Promise<void> {
    try {
      const images = await imageService(this.config.imageConfig).convertToImages(printItems);
      const { model, language, codepageMapping, advanced } = this.config;
      const encoder = await newEncoder(bluetoothEncoderOptions(model, language, codepageMapping, advanced));
      writeImageTickets(encoder, images);
      await native.printBluetooth(encoder.encode());
    } catch (error) {
      throw driverFailure('BluetoothImagePrinter', error);
    }
  }
}
