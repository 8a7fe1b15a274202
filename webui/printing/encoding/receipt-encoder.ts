// Receipt-printer command bytes (ESC/POS, StarPRNT, Star Line). The one place
// that uses the command encoder: the drivers go through `ReceiptEncoder`.

import ReceiptPrinterEncoder from '@point-of-sale/receipt-printer-encoder';

/** The record a driver creates the encoder with; an option it does not set is absent. */
export interface EncoderOptions {
  printerModel: string;
  language?: string;
  codepageMapping?: string;
  columns?: number;
  feedBeforeCut?: number;
  /** The line end itself: "\n" or "\r\n". */
  newline?: string;
  imageMode?: string;
}

export interface EncoderBitmap {
  data: Uint8ClampedArray | Uint8Array;
  width: number;
  height: number;
}

/** Every model's line end but one: LF CR. */
const MODEL_DEFAULT_NEWLINE = '\n\r';

/**
 * The encoder's name for a code-page mapping. Bluetooth printers report two
 * names the encoder does not hold: "zjiang", its "zijang" list, and "default",
 * which stands for the printer model's own mapping. Other names pass as given.
 */
export function resolveCodepageMapping(name: string, printerModel: string): string {
  if (name === 'zjiang') return 'zijang';
  if (name !== 'default') return name;
  const model = modelCapabilities(printerModel);
  return model?.codepages ?? name;
}

function modelCapabilities(printerModel: string) {
  try {
    return new ReceiptPrinterEncoder({ printerModel }).printerCapabilities;
  } catch {
    // An unknown model: the encoder itself refuses it when it is created.
    return undefined;
  }
}

/** Model ids the encoder knows, with their names. */
export function encoderPrinterModels(): { id: string; name: string }[] {
  return ReceiptPrinterEncoder.printerModels;
}

const bytesOf = (text: string): number[] => Array.from(text, (c) => c.charCodeAt(0));

export class ReceiptEncoder {
  private readonly encoder: ReceiptPrinterEncoder;
  private readonly lineEnd: number[];

  /** Fails with the encoder's refusal ("Unknown printer model", "Unknown codepage mapping", …). */
  constructor(options: EncoderOptions) {
    const record: Record<string, unknown> = {};
    for (const [key, value] of Object.entries(options)) if (value !== undefined) record[key] = value;
    if (options.codepageMapping !== undefined) {
      record.codepageMapping = resolveCodepageMapping(options.codepageMapping, options.printerModel);
    }
    this.encoder = new ReceiptPrinterEncoder(record);
    const newline = options.newline ?? this.encoder.printerCapabilities?.newline ?? MODEL_DEFAULT_NEWLINE;
    this.lineEnd = bytesOf(newline);
  }

  initialize(): this {
    this.encoder.initialize();
    return this;
  }

  codepage(codepage: string): this {
    this.encoder.codepage(codepage);
    return this;
  }

  size(width: number, height?: number): this {
    this.encoder.size(width, height);
    return this;
  }

  line(text: string): this {
    this.encoder.line(text);
    return this;
  }

  newline(): this {
    this.encoder.newline();
    return this;
  }

  image(bitmap: EncoderBitmap, threshold = 128): this {
    // A plain record: the encoder recognises its input by its constructor.
    const input = { data: bitmap.data, width: bitmap.width, height: bitmap.height };
    this.encoder.image(input, bitmap.width, bitmap.height, 'threshold', threshold);
    return this;
  }

  cut(): this {
    this.encoder.cut();
    return this;
  }

  /**
   * All commands as one block: each line's bytes followed by the line end in
   * force, the driver's when it set one, else the model's. (The encoder's own
   * join knows only LF CR and LF.)
   */
  encode(): Uint8Array {
    const lines = this.encoder.encode('lines');
    let length = 0;
    for (const line of lines) {
      for (const command of line) length += command.payload?.length ?? 0;
      length += this.lineEnd.length;
    }
    const out = new Uint8Array(length);
    let at = 0;
    for (const line of lines) {
      for (const command of line) {
        if (!command.payload) continue;
        out.set(command.payload, at);
        at += command.payload.length;
      }
      out.set(this.lineEnd, at);
      at += this.lineEnd.length;
    }
    return out;
  }
}
