// The parts of the receipt-printer command encoder (3.0.3) that printing uses.
declare module '@point-of-sale/receipt-printer-encoder' {
  export interface EncodedCommand {
    type: string;
    payload: number[];
  }

  export interface PrinterCapabilities {
    language?: string;
    codepages?: string;
    newline?: string;
    fonts?: Record<string, { size: string; columns: number }>;
    cutter?: { feed?: number };
    images?: { mode?: string };
  }

  export default class ReceiptPrinterEncoder {
    constructor(options?: Record<string, unknown>);
    static readonly printerModels: { id: string; name: string }[];
    readonly columns: number;
    readonly language: string;
    readonly printerCapabilities: PrinterCapabilities;
    initialize(): this;
    codepage(codepage: string): this;
    size(width: number, height?: number): this;
    text(value: string): this;
    line(value: string): this;
    newline(value?: number): this;
    image(
      input: { data: Uint8ClampedArray | Uint8Array; width: number; height: number },
      width: number,
      height: number,
      algorithm?: string,
      threshold?: number,
    ): this;
    cut(value?: string): this;
    encode(format: 'lines'): EncodedCommand[][];
    encode(format?: 'array'): Uint8Array;
  }
}
