// One JSON message per ticket, carrying its PNG in Base64 and its paper size,
// all published in one native call.

import { native, type MqttAuth } from '../../host/commands';
import type { PrintItem } from '../items/print-item';
import type { ImageConfig } from '../render/image-config';
import { SingleImageService } from '../render/single-image-service';
import type { TicketImage } from '../render/ticket-renderer';
import { bitmapToFile, bytesToBase64 } from './bitmap-files';
import { driverFailure } from './failure';
import type { PrintDriver } from './receipt-drivers';

export const DEFAULT_MQTT_TEMPLATE = [
  '{',
  '  "data_type": "png",',
  '  "data_base64": "${image_base64}",',
  '  "paper_type": 0,',
  '  "paper_width_mm": ${paper_width_mm},',
  '  "paper_height_mm": ${paper_height_mm},',
  '  "cut_paper": 1',
  '}',
].join('\n');

const PLACEHOLDERS = ['image_base64', 'paper_width_mm', 'paper_height_mm', 'timestamp'] as const;
type Placeholder = (typeof PLACEHOLDERS)[number];

export interface MqttConfig {
  brokerUrl: string;
  topic: string;
  qos: number;
  retain: boolean;
  /** Absent: the template's default text. */
  jsonTemplate?: string;
  /** Absent: no credentials are sent. An empty password is read from the credential store. */
  auth?: { username: string; password: string };
  imageConfig: ImageConfig;
}

const MM_PER_INCH = 25.4;
const DELAY_MS = 100;

/** The shortest decimal text that reads back as the same number (58, 25.02463054187192). */
export function numberText(value: number): string {
  return String(value);
}

export class MqttPrinter implements PrintDriver {
  private readonly images: SingleImageService;
  /** The clock of the "${timestamp}" placeholder. */
  now: () => number = () => Date.now();

  constructor(readonly config: MqttConfig) {
    this.images = new SingleImageService({ ...config.imageConfig, enforceMultipleOf8: false });
  }

  getDefaultTemplate(): string {
    return DEFAULT_MQTT_TEMPLATE;
  }

  /** The template with every placeholder of `values` replaced, as plain text. */
  buildMessageFromTemplate(values: Partial<Record<Placeholder, string>>): string {
    let message = this.config.jsonTemplate ?? DEFAULT_MQTT_TEMPLATE;
    for (const key of PLACEHOLDERS) {
      const value = values[key];
      if (value === undefined) continue;
      message = message.split('${' + key + '}').join(value);
    }
    return message;
  }

  async buildMessageForImage(image: TicketImage): Promise<string> {
    const png = await bitmapToFile(image.data, image.width, image.height, 'image/png', {
      noContext: 'Could not create 2d context',
      noFile: 'Failed to create PNG blob',
    });
    const dpi = image.dpi ?? this.images.imageConfig.dpi;
    const paperWidthMm = image.widthMm ?? (image.width * MM_PER_INCH) / dpi;
    const paperHeightMm = image.heightMm ?? (image.height * MM_PER_INCH) / dpi;
    console.log('Paper dimensions:', {
      paperWidthMm,
      paperHeightMm,
      imageWidth: image.width,
      imageHeight: image.height,
      dpi,
    });
    const timestamp = this.now();
    return this.buildMessageFromTemplate({
      image_base64: bytesToBase64(png),
      paper_width_mm: numberText(paperWidthMm),
      paper_height_mm: numberText(paperHeightMm),
      timestamp: numberText(Math.trunc(timestamp)),
    });
  }

  private async credentials(): Promise<MqttAuth | undefined> {
    const auth = this.config.auth;
    if (!auth) return undefined;
    const password = auth.password !== '' ? auth.password : ((await native.getMqttPassword()) ?? '');
    return { username: auth.username, password };
  }

  async print(printItems: PrintItem[]): Promise<void> {
    try {
      const auth = await this.credentials();
      const images = await this.images.convertToImages(printItems);
      const messages: string[] = [];
      for (const image of images) messages.push(await this.buildMessageForImage(image));
      const { brokerUrl, topic, qos, retain } = this.config;
      await native.sendMqttMessagesBatch({
        brokerUrl,
        topic,
        messages,
        qos,
        retain,
        ...(auth ? { auth } : {}),
        delayMs: DELAY_MS,
      });
      console.log(`Successfully sent ${messages.length} messages via MQTT`);
    } catch (error) {
      throw driverFailure('MqttPrinter', error);
    }
  }
}
