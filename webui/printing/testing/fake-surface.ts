// A software drawing surface for tests in Node, where there is no canvas. It
// keeps real RGBA pixels so that sizes, fills, copies and colour rules can be
// checked; text is drawn as one box per character (advance 0.6 em, from 0.2
// to 0.9 em below the top) and recorded, so the layout can be checked too.

import {
  setSurfaceFactory,
  type PixelData,
  type Surface,
  type SurfaceContext,
} from '../render/surface';
import { base64ToBytes, encodePng } from './png';

export interface TextCall {
  text: string;
  x: number;
  y: number;
  font: string;
  alpha: number;
  align: CanvasTextAlign;
  baseline: CanvasTextBaseline;
}

export interface RectCall {
  x: number;
  y: number;
  w: number;
  h: number;
}

export const ADVANCE_EM = 0.6;

export function sameBytes(a: ArrayLike<number>, b: ArrayLike<number>): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

export function fontSize(font: string): number {
  const match = /([\d.]+)px/.exec(font);
  if (!match) throw new Error('no size in font ' + font);
  return Number(match[1]);
}

function parseColour(value: unknown): [number, number, number] {
  if (typeof value !== 'string') throw new Error('colour ' + String(value));
  const hex = /^#([0-9a-f]{6})$/i.exec(value);
  if (hex) {
    const n = parseInt(hex[1], 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }
  if (value === 'black') return [0, 0, 0];
  if (value === 'white') return [255, 255, 255];
  throw new Error('colour ' + value);
}

// An 8 × 8 baseline JPEG; `encode` writes the surface's size into its frame
// header, which is all that PDF writers and `pdfimages -list` read.
const TINY_JPEG =
  '/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgMCAgMDAwMEAwMEBQgFBQQEBQoHBwYIDAoMDAsKCwsNDhIQDQ4RDgsLEBYQERMUFRUVDA8XGBYUGBIUFRT/wAALCAAIAAgBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAACf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AVN//2Q==';

let jpegSerial = 0;

/** The tiny JPEG with the given frame size and a comment that makes each one different. */
export function jpegOfSize(width: number, height: number): Uint8Array {
  const tiny = base64ToBytes(TINY_JPEG);
  const serial = ++jpegSerial;
  const comment = [0xff, 0xfe, 0x00, 0x06, serial >>> 24, (serial >>> 16) & 255, (serial >>> 8) & 255, serial & 255];
  const jpeg = new Uint8Array(tiny.length + comment.length);
  // After the JFIF header, which readers look for first.
  const at = 4 + ((tiny[4] << 8) | tiny[5]);
  jpeg.set(tiny.subarray(0, at));
  jpeg.set(comment, at);
  jpeg.set(tiny.subarray(at), at + comment.length);
  for (let i = 0; i + 8 < jpeg.length; i++) {
    if (jpeg[i] === 0xff && jpeg[i + 1] === 0xc0) {
      jpeg[i + 5] = height >> 8;
      jpeg[i + 6] = height & 255;
      jpeg[i + 7] = width >> 8;
      jpeg[i + 8] = width & 255;
      return jpeg;
    }
  }
  throw new Error('no frame header');
}

export class FakeSurface implements Surface {
  pixels: Uint8ClampedArray;
  readonly texts: TextCall[] = [];
  readonly strokes: RectCall[] = [];
  released = false;
  private readonly ctx: FakeContext;

  constructor(
    readonly width: number,
    readonly height: number,
    private readonly surfaces: FakeSurfaces,
  ) {
    this.pixels = new Uint8ClampedArray(width * height * 4);
    this.ctx = new FakeContext(this);
  }

  get image(): unknown {
    return this;
  }

  context(): SurfaceContext | null {
    return this.surfaces.refuse(this) ? null : this.ctx;
  }

  async encode(type: 'image/png' | 'image/jpeg'): Promise<Uint8Array | null> {
    this.surfaces.events.push(`encode ${type} ${this.width}x${this.height}`);
    if (this.surfaces.encodeFails) return null;
    if (type === 'image/jpeg') return jpegOfSize(this.width, this.height);
    return encodePng(this.pixels, this.width, this.height);
  }

  release(): void {
    if (!this.released) this.surfaces.dropped(this);
    this.released = true;
  }

  readOut(): void {
    this.surfaces.events.push(`read ${this.width}x${this.height}`);
  }

  pixel(x: number, y: number): [number, number, number, number] {
    const i = (y * this.width + x) * 4;
    return [this.pixels[i], this.pixels[i + 1], this.pixels[i + 2], this.pixels[i + 3]];
  }
}

class FakeContext implements SurfaceContext {
  font = '10px sans-serif';
  fillStyle: string | CanvasGradient | CanvasPattern = '#000000';
  strokeStyle: string | CanvasGradient | CanvasPattern = '#000000';
  lineWidth = 1;
  globalAlpha = 1;
  textBaseline: CanvasTextBaseline = 'alphabetic';
  textAlign: CanvasTextAlign = 'start';
  imageSmoothingEnabled = true;

  constructor(private readonly surface: FakeSurface) {}

  private blend(px: number, py: number, rgb: [number, number, number], alpha: number): void {
    const s = this.surface;
    if (px < 0 || py < 0 || px >= s.width || py >= s.height) return;
    const i = (py * s.width + px) * 4;
    for (let c = 0; c < 3; c++) s.pixels[i + c] = Math.round(rgb[c] * alpha + s.pixels[i + c] * (1 - alpha));
    s.pixels[i + 3] = Math.round(255 * alpha + s.pixels[i + 3] * (1 - alpha));
  }

  /** Fills the pixels whose centres lie inside the box. */
  private fillBox(x: number, y: number, w: number, h: number, rgb: [number, number, number], alpha: number): void {
    const x0 = Math.max(0, Math.ceil(x - 0.5));
    const x1 = Math.min(this.surface.width, Math.ceil(x + w - 0.5));
    const y0 = Math.max(0, Math.ceil(y - 0.5));
    const y1 = Math.min(this.surface.height, Math.ceil(y + h - 0.5));
    if (alpha === 1) {
      const s = this.surface;
      const words = new Uint32Array(s.pixels.buffer, s.pixels.byteOffset, s.width * s.height);
      const word = new Uint32Array(Uint8Array.of(rgb[0], rgb[1], rgb[2], 255).buffer)[0];
      for (let py = y0; py < y1; py++) words.fill(word, py * s.width + x0, py * s.width + x1);
      return;
    }
    for (let py = y0; py < y1; py++) for (let px = x0; px < x1; px++) this.blend(px, py, rgb, alpha);
  }

  fillRect(x: number, y: number, w: number, h: number): void {
    this.fillBox(x, y, w, h, parseColour(this.fillStyle), this.globalAlpha);
  }

  strokeRect(x: number, y: number, w: number, h: number): void {
    this.surface.strokes.push({ x, y, w, h });
    const rgb = parseColour(this.strokeStyle);
    const half = this.lineWidth / 2;
    this.fillBox(x - half, y - half, w + 2 * half, 2 * half, rgb, this.globalAlpha);
    this.fillBox(x - half, y + h - half, w + 2 * half, 2 * half, rgb, this.globalAlpha);
    this.fillBox(x - half, y + half, 2 * half, h - 2 * half, rgb, this.globalAlpha);
    this.fillBox(x + w - half, y + half, 2 * half, h - 2 * half, rgb, this.globalAlpha);
  }

  fillText(text: string, x: number, y: number): void {
    this.surface.texts.push({ text, x, y, font: this.font, alpha: this.globalAlpha, align: this.textAlign, baseline: this.textBaseline });
    const size = fontSize(this.font);
    const rgb = parseColour(this.fillStyle);
    let left = x;
    if (this.textAlign === 'center') left -= this.measureText(text).width / 2;
    const top = this.textBaseline === 'top' ? y : y - 0.8 * size;
    let at = left;
    for (const ch of text) {
      if (ch !== ' ') this.fillBox(at, top + 0.2 * size, ADVANCE_EM * size, 0.7 * size, rgb, this.globalAlpha);
      at += ADVANCE_EM * size;
    }
  }

  measureText(text: string): { width: number } {
    return { width: [...text].length * ADVANCE_EM * fontSize(this.font) };
  }

  getImageData(x: number, y: number, w: number, h: number): PixelData {
    const s = this.surface;
    s.readOut();
    const data = new Uint8ClampedArray(w * h * 4);
    for (let row = 0; row < h; row++) {
      const from = ((y + row) * s.width + x) * 4;
      data.set(s.pixels.subarray(from, from + w * 4), row * w * 4);
    }
    return { data, width: w, height: h };
  }

  putImageData(image: ImageData, x: number, y: number): void {
    const s = this.surface;
    for (let row = 0; row < image.height; row++) {
      const py = y + row;
      if (py < 0 || py >= s.height) continue;
      for (let col = 0; col < image.width; col++) {
        const px = x + col;
        if (px < 0 || px >= s.width) continue;
        const from = (row * image.width + col) * 4;
        s.pixels.set(image.data.subarray(from, from + 4), (py * s.width + px) * 4);
      }
    }
  }

  /** Nearest-neighbour scaling of another fake surface into the box. */
  drawImage(image: unknown, dx: number, dy: number, dw: number, dh: number): void {
    const source = image as FakeSurface;
    const s = this.surface;
    for (let row = 0; row < dh; row++) {
      const py = Math.floor(dy) + row;
      if (py < 0 || py >= s.height) continue;
      const sy = Math.min(source.height - 1, Math.floor(((row + 0.5) * source.height) / dh));
      for (let col = 0; col < dw; col++) {
        const px = Math.floor(dx) + col;
        if (px < 0 || px >= s.width) continue;
        const sx = Math.min(source.width - 1, Math.floor(((col + 0.5) * source.width) / dw));
        const from = (sy * source.width + sx) * 4;
        s.pixels.set(source.pixels.subarray(from, from + 4), (py * s.width + px) * 4);
      }
    }
  }
}

export class FakeSurfaces {
  readonly made: FakeSurface[] = [];
  /** "make WxH", "encode type WxH" and "read WxH" (pixels read out), in order. */
  readonly events: string[] = [];
  live = 0;
  peakLive = 0;
  /** Pixels of the surfaces not yet released, now and at most. */
  livePixels = 0;
  peakLivePixels = 0;
  encodeFails = false;
  /** Return true to refuse a context to this surface (the engine out of memory). */
  refuseWhen: (surface: FakeSurface, index: number) => boolean = () => false;

  create(width: number, height: number): FakeSurface {
    const surface = new FakeSurface(width, height, this);
    this.events.push(`make ${width}x${height}`);
    this.made.push(surface);
    this.live += 1;
    this.peakLive = Math.max(this.peakLive, this.live);
    this.livePixels += width * height;
    this.peakLivePixels = Math.max(this.peakLivePixels, this.livePixels);
    return surface;
  }

  dropped(surface: FakeSurface): void {
    this.live -= 1;
    this.livePixels -= surface.width * surface.height;
  }

  refuse(surface: FakeSurface): boolean {
    return this.refuseWhen(surface, this.made.indexOf(surface));
  }

  /** Surfaces of the given size that were made, in order. */
  sized(width: number, height: number): FakeSurface[] {
    return this.made.filter((s) => s.width === width && s.height === height);
  }
}

class FakeImageData {
  constructor(
    readonly data: Uint8ClampedArray,
    readonly width: number,
    readonly height: number,
  ) {}
}

/** Installs a fresh set of fake surfaces as the printing code's surface factory. */
export function installFakeSurfaces(): FakeSurfaces {
  const surfaces = new FakeSurfaces();
  setSurfaceFactory(
    (w, h) => surfaces.create(w, h),
    (data, w, h) => new FakeImageData(data, w, h) as unknown as ImageData,
  );
  return surfaces;
}

export function restoreSurfaces(): void {
  setSurfaceFactory();
}
