// The records that the print dialog's parts hand each other.

import type { ImageConfig } from '../render/image-config';
import type { PageConfig } from '../pages/pages-service';
import type { SurfaceContext } from '../render/surface';

export type PrintErrorCode = 'NO_ITEMS' | 'INVALID_SETTINGS' | 'PRINT_FAILED';

export interface PrintError {
  message: string;
  code?: PrintErrorCode | string;
  /**
   * The tickets went out and only a later step failed (marking them
   * finished): printing again would print them twice, so the error offers
   * no retry.
   */
  printed?: boolean;
}

export interface PrintStatus {
  isPrinting: boolean;
  isPreviewLoading: boolean;
  totalLineCount: number;
  printItemCount: number;
  error?: PrintError;
}

export type PreviewMode = 'single_images' | 'pages' | 'none';

export interface PrintConfig {
  mode: PreviewMode;
  imageConfig?: ImageConfig;
  pageConfig?: PageConfig;
}

/**
 * The pixels of one preview entry. Tickets keep their RGBA bitmap; a page
 * keeps only how to draw itself onto a context of its size, and is drawn
 * again whenever its canvas is made, so that no page's pixels are held while
 * its canvas is away from the visible part of the preview.
 */
export type PreviewImage =
  | { kind: 'rgba'; data: Uint8ClampedArray }
  | { kind: 'drawn'; draw: (context: SurfaceContext) => void };

export interface PreviewPage {
  id: string;
  image: PreviewImage;
  dimensions: { width: number; height: number };
}
