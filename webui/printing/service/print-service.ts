// Runs one print: picks the output driver of the printing mode, gives it its
// configuration from a plain copy of the printing settings, and waits until
// it has delivered every ticket.

import type { AdvancedSettings } from '../encoding/options';
import type { PrintItem } from '../items/print-item';
import { buildImageConfig } from '../render/image-config';
import { FilesPrinter } from '../drivers/files-printer';
import { LpImagePrinter } from '../drivers/lp-image-printer';
import { MqttPrinter } from '../drivers/mqtt-printer';
import {
  BluetoothDirectPrinter,
  BluetoothImagePrinter,
  DEFAULT_DIRECT_FONT_SIZES,
  ReceiptDirectPrinter,
  ReceiptImagePrinter,
  type DirectFontSizes,
  type PrintDriver,
} from '../drivers/receipt-drivers';
import type { PrintingSettings, StoredDirectSettings } from './printing-settings';

export interface PrintServiceOptions {
  /** The clock of PDF file names. */
  now?: () => Date;
}

function isRecord<T>(value: T | null | undefined): value is T {
  return value !== null && typeof value === 'object';
}
const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const textOr = (value: unknown, fallback: string): string => (typeof value === 'string' && value !== '' ? value : fallback);

function directFontSizes(direct: StoredDirectSettings | null | undefined): DirectFontSizes {
  const fonts: Record<string, unknown> = isRecord(direct) && isRecord(direct.fonts) ? direct.fonts : {};
  // An absent size takes its default; so does one that is not a number at all,
  // which the encoder would take for a font name. Numbers go to the encoder,
  // which refuses those outside 1 to 8.
  const size = (value: unknown, fallback: number) => (typeof value === 'number' ? value : fallback);
  return {
    breadcrumbSize: size(fonts.breadcrumbSize, DEFAULT_DIRECT_FONT_SIZES.breadcrumbSize),
    titleSize: size(fonts.titleSize, DEFAULT_DIRECT_FONT_SIZES.titleSize),
    checklistSize: size(fonts.checklistSize, DEFAULT_DIRECT_FONT_SIZES.checklistSize),
  };
}

const advancedOf = (value: AdvancedSettings | null | undefined): AdvancedSettings | undefined =>
  isRecord(value) ? value : undefined;

export class PrintService {
  constructor(
    readonly store?: unknown,
    private readonly options: PrintServiceOptions = {},
  ) {}

  async printWithConfig(printItems: PrintItem[], printing: PrintingSettings): Promise<void> {
    const driver = this.createDriver(printing);
    await driver.print(printItems);
  }

  /** The driver of the printing mode with its configuration; fails with the dispatch texts. */
  createDriver(printing: PrintingSettings): PrintDriver {
    const mode = printing?.mode;
    switch (mode) {
      case 'receipt_printer': {
        const receipt = isRecord(printing.receipt) ? printing.receipt : undefined;
        if (receipt?.printType === 'direct') {
          return new ReceiptDirectPrinter({
            printerId: text(receipt.printerId),
            model: text(receipt.model),
            fontSizes: directFontSizes(receipt.direct),
            advanced: advancedOf(receipt.advanced),
          });
        }
        if (receipt?.printType === 'image') {
          return new ReceiptImagePrinter({
            printerId: text(receipt.printerId),
            model: text(receipt.model),
            imageConfig: buildImageConfig(receipt.image, { forceBinaryColors: true }),
            advanced: advancedOf(receipt.advanced),
          });
        }
        throw new Error('Receipt printer configuration is missing');
      }
      case 'bluetooth_printer': {
        const bluetooth = printing.bluetooth;
        if (!isRecord(bluetooth)) throw new Error('Bluetooth printer configuration is missing');
        const common = {
          model: text(bluetooth.model),
          language: textOr(bluetooth.language, 'esc-pos'),
          codepageMapping: textOr(bluetooth.codepageMapping, 'default'),
          advanced: advancedOf(bluetooth.advanced),
        };
        if (bluetooth.printType === 'direct') {
          return new BluetoothDirectPrinter({ ...common, fontSizes: directFontSizes(bluetooth.direct) });
        }
        if (bluetooth.printType === 'image') {
          return new BluetoothImagePrinter({
            ...common,
            imageConfig: buildImageConfig(bluetooth.image, { forceBinaryColors: true }),
          });
        }
        throw new Error('Bluetooth printer print type not configured');
      }
      case 'lp_printer': {
        const lp = printing.lp;
        if (!isRecord(lp)) throw new Error('LP printer configuration is missing');
        return new LpImagePrinter({
          printerId: text(lp.printerId),
          preventTrim: typeof lp.preventTrim === 'boolean' ? lp.preventTrim : true,
          imageConfig: buildImageConfig(lp.image, { forceBinaryColors: true }),
        });
      }
      case 'mqtt': {
        const mqtt = printing.mqtt;
        if (!isRecord(mqtt)) throw new Error('MQTT configuration is missing');
        const auth = isRecord(mqtt.auth) ? { username: text(mqtt.auth.username), password: text(mqtt.auth.password) } : undefined;
        return new MqttPrinter({
          brokerUrl: mqtt.brokerUrl as string,
          topic: mqtt.topic as string,
          qos: mqtt.qos as number,
          retain: mqtt.retain as boolean,
          jsonTemplate: typeof mqtt.jsonTemplate === 'string' ? mqtt.jsonTemplate : undefined,
          auth,
          imageConfig: buildImageConfig(mqtt.image, { forceBinaryColors: true }),
        });
      }
      case 'files': {
        const files = printing.files;
        if (!isRecord(files)) throw new Error('Files configuration is missing');
        return new FilesPrinter({
          outputDirectory: files.outputDirectory,
          openAfterExport: files.openAfterExport,
          pageFormat: files.pageFormat as string,
          tasksPerPage: files.tasksPerPage as string,
          image: isRecord(files.image) ? files.image : undefined,
          mode: 'pages',
          now: this.options.now,
        });
      }
      default:
        throw new Error(`Unknown print mode: ${String(mode)}`);
    }
  }
}
