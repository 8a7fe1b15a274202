// The drawing surfaces that tickets and pages are drawn on. In the page these
// are 2D canvases; tests install a factory of their own.

export interface PixelData {
  readonly data: Uint8ClampedArray;
  readonly width: number;
  readonly height: number;
}

/** The part of a 2D drawing context that printing uses (a canvas 2D context has all of it). */
export interface SurfaceContext {
  font: string;
  fillStyle: string | CanvasGradient | CanvasPattern;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  lineWidth: number;
  globalAlpha: number;
  textBaseline: CanvasTextBaseline;
  textAlign: CanvasTextAlign;
  imageSmoothingEnabled: boolean;
  fillRect(x: number, y: number, w: number, h: number): void;
  strokeRect(x: number, y: number, w: number, h: number): void;
  fillText(text: string, x: number, y: number): void;
  measureText(text: string): { width: number };
  getImageData(x: number, y: number, w: number, h: number): PixelData;
  putImageData(image: ImageData, x: number, y: number): void;
  /** Draws another surface's `image` scaled into the given box. */
  drawImage(image: unknown, dx: number, dy: number, dw: number, dh: number): void;
}

export interface Surface {
  readonly width: number;
  readonly height: number;
  /** The 2D context, or null when the engine gives none (out of memory, too large). */
  context(): SurfaceContext | null;
  /** What `drawImage` of another surface's context takes to draw this one. */
  readonly image: unknown;
  /** The surface encoded as a file; null when the engine cannot encode it. */
  encode(type: 'image/png' | 'image/jpeg', quality?: number): Promise<Uint8Array | null>;
  /** Frees the pixels at once instead of waiting for the collector. */
  release(): void;
}

export type SurfaceFactory = (width: number, height: number) => Surface;

/** An RGBA buffer as the engine's pixel record, for `putImageData`. */
export type ImageDataFactory = (data: Uint8ClampedArray, width: number, height: number) => ImageData;

class CanvasSurface implements Surface {
  private ctx: SurfaceContext | null | undefined;

  constructor(private readonly canvas: HTMLCanvasElement) {}

  get width(): number {
    return this.canvas.width;
  }

  get height(): number {
    return this.canvas.height;
  }

  get image(): unknown {
    return this.canvas;
  }

  context(): SurfaceContext | null {
    if (this.ctx === undefined) {
      this.ctx = this.canvas.getContext('2d', { willReadFrequently: true }) as SurfaceContext | null;
    }
    return this.ctx;
  }

  encode(type: 'image/png' | 'image/jpeg', quality?: number): Promise<Uint8Array | null> {
    return new Promise((resolve, reject) => {
      try {
        this.canvas.toBlob(
          (blob) => {
            if (!blob) return resolve(null);
            blob.arrayBuffer().then((buffer) => resolve(new Uint8Array(buffer)), reject);
          },
          type,
          quality,
        );
      } catch (error) {
        reject(error);
      }
    });
  }

  release(): void {
    this.canvas.width = 0;
    this.canvas.height = 0;
    this.ctx = undefined;
  }
}

/** A surface where the engine has none: no context, nothing to encode. */
class MissingSurface implements Surface {
  readonly image = null;
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}
  context(): null {
    return null;
  }
  encode(): Promise<null> {
    return Promise.resolve(null);
  }
  release(): void {}
}

function canvasSurfaces(width: number, height: number): Surface {
  if (typeof document === 'undefined') return new MissingSurface(width, height);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return new CanvasSurface(canvas);
}

function engineImageData(data: Uint8ClampedArray, width: number, height: number): ImageData {
  return new ImageData(data as Uint8ClampedArray<ArrayBuffer>, width, height);
}

let factory: SurfaceFactory = canvasSurfaces;
let imageDataFactory: ImageDataFactory = engineImageData;
let measuring: SurfaceContext | null = null;

export function createSurface(width: number, height: number): Surface {
  return factory(width, height);
}

export function createImageData(data: Uint8ClampedArray, width: number, height: number): ImageData {
  return imageDataFactory(data, width, height);
}

/** A small context kept for measuring text; null when the engine gives none. */
export function measuringContext(): SurfaceContext | null {
  if (!measuring) measuring = factory(1, 1).context();
  return measuring;
}

/** Replaces the surface factory (tests); no argument restores the page's canvases. */
export function setSurfaceFactory(next?: SurfaceFactory, nextImageData?: ImageDataFactory): void {
  factory = next ?? canvasSurfaces;
  imageDataFactory = nextImageData ?? engineImageData;
  measuring = null;
}
