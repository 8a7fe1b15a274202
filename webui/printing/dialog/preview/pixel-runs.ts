// A page bitmap kept as runs of equal pixels: a printed page is mostly white,
// so a page of A4 at 203 dpi (16 MB of RGBA) packs into a few hundred
// kilobytes, in a few milliseconds, and unpacks as fast when its canvas is
// drawn. The pixels come back exactly as they were.

/** Pairs of (pixel as a 32-bit word, count), in pixel order. */
export interface PixelRuns {
  readonly runs: Uint32Array;
  readonly pixels: number;
}

/** Packs RGBA pixels into runs. */
export function packPixels(data: Uint8ClampedArray): PixelRuns {
  const pixels = data.length >> 2;
  const words = new Uint32Array(data.buffer, data.byteOffset, pixels);
  let out = new Uint32Array(1024);
  let used = 0;
  let at = 0;
  while (at < pixels) {
    const value = words[at];
    let end = at + 1;
    while (end < pixels && words[end] === value) end++;
    if (used + 2 > out.length) {
      const grown = new Uint32Array(out.length * 2);
      grown.set(out);
      out = grown;
    }
    out[used++] = value;
    out[used++] = end - at;
    at = end;
  }
  return { runs: out.slice(0, used), pixels };
}

/** The RGBA pixels of packed runs. */
export function unpackPixels({ runs, pixels }: PixelRuns): Uint8ClampedArray {
  const words = new Uint32Array(pixels);
  let at = 0;
  for (let i = 0; i < runs.length; i += 2) {
    const count = runs[i + 1];
    if (count === 1) words[at] = runs[i];
    else words.fill(runs[i], at, at + count);
    at += count;
  }
  return new Uint8ClampedArray(words.buffer);
}
