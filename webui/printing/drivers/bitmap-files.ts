// Bitmaps as PNG and JPEG files, through a drawing surface, and Base64 text.

import { createImageData, createSurface, type Surface } from '../render/surface';

export interface FileErrors {
  /** When no drawing surface can be had. */
  noContext: string;
  /** When the engine does not encode it. */
  noFile: string;
}

export async function bitmapToFile(
  pixels: Uint8ClampedArray,
  width: number,
  height: number,
  type: 'image/png' | 'image/jpeg',
  errors: FileErrors,
  quality?: number,
): Promise<Uint8Array> {
  const surface = createSurface(width, height);
  try {
    const context = surface.context();
    if (!context) throw new Error(errors.noContext);
    context.putImageData(createImageData(pixels, width, height), 0, 0);
    return await surfaceToFile(surface, type, errors, quality);
  } finally {
    surface.release();
  }
}

export async function surfaceToFile(
  surface: Surface,
  type: 'image/png' | 'image/jpeg',
  errors: FileErrors,
  quality?: number,
): Promise<Uint8Array> {
  const bytes = await surface.encode(type, quality);
  if (!bytes) throw new Error(errors.noFile);
  return bytes;
}

/** Standard Base64 (RFC 4648, with padding). */
export function bytesToBase64(bytes: Uint8Array): string {
  const CHUNK = 0x8000;
  let binary = '';
  for (let at = 0; at < bytes.length; at += CHUNK) {
    binary += String.fromCharCode(...bytes.subarray(at, at + CHUNK));
  }
  return btoa(binary);
}
