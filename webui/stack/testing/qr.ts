// Reads the QR code that the remote panel draws: the SVG's module paths
// become a bitmap with a quiet zone, which a QR reader decodes.

import jsQR from 'jsqr';

export interface DecodedQr {
  text: string;
  version: number;
  cells: number;
}

export function decodeQrSvg(svg: SVGSVGElement): DecodedQr | null {
  const cells = Number(svg.getAttribute('viewBox')!.split(' ')[2]);
  const paths = svg.querySelectorAll('path');
  const d = paths[paths.length - 1].getAttribute('d') ?? '';
  const dark: boolean[][] = Array.from({ length: cells }, () => new Array<boolean>(cells).fill(false));
  for (const m of d.matchAll(/M(\d+)[ ,](\d+) ?h(\d+)v1H\d+z/g)) {
    const [x, y, w] = [Number(m[1]), Number(m[2]), Number(m[3])];
    for (let i = 0; i < w; i += 1) dark[y][x + i] = true;
  }
  const scale = 4;
  const quiet = 4;
  const side = (cells + 2 * quiet) * scale;
  const pixels = new Uint8ClampedArray(side * side * 4).fill(255);
  for (let y = 0; y < cells; y += 1) {
    for (let x = 0; x < cells; x += 1) {
      if (!dark[y][x]) continue;
      for (let dy = 0; dy < scale; dy += 1) {
        for (let dx = 0; dx < scale; dx += 1) {
          const px = (x + quiet) * scale + dx;
          const py = (y + quiet) * scale + dy;
          const o = (py * side + px) * 4;
          pixels[o] = pixels[o + 1] = pixels[o + 2] = 0;
        }
      }
    }
  }
  const result = jsQR(pixels, side, side);
  if (!result) return null;
  return { text: result.data, version: result.version, cells };
}

/** The error-correction level written in the format bits next to the top-left finder. */
export function qrErrorLevel(svg: SVGSVGElement): 'L' | 'M' | 'Q' | 'H' {
  const cells = Number(svg.getAttribute('viewBox')!.split(' ')[2]);
  const paths = svg.querySelectorAll('path');
  const d = paths[paths.length - 1].getAttribute('d') ?? '';
  const dark = new Set<string>();
  for (const m of d.matchAll(/M(\d+)[ ,](\d+) ?h(\d+)v1H\d+z/g)) {
    for (let i = 0; i < Number(m[3]); i += 1) dark.add(`${Number(m[1]) + i},${m[2]}`);
  }
  void cells;
  // Format bits 14 and 13 (the level) sit at x 0 and 1 of row 8, masked with 101010000010010.
  const bit = (x: number, y: number) => (dark.has(`${x},${y}`) ? 1 : 0);
  const high = bit(0, 8) ^ 1;
  const low = bit(1, 8) ^ 0;
  return (['M', 'L', 'H', 'Q'] as const)[(high << 1) | low];
}
