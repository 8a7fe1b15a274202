// The records that the print dialog's parts hand each other.

import type { ImageConfig } from '../render/image-config';
import type { PageConfig } from '../pages/pages-service';
import type { PixelRuns } from './preview/pixel-runs';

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
 * The pixels of one preview entry. Tickets keep their RGBA bitmap; pages are
 * kept as runs of equal pixels, a small fraction of their bitmap's size, and
 * unpacked only while their canvas is near the visible part of the preview.
 */
export type PreviewImage =
  | { kind: 'rgba'; data: Uint8ClampedArray }
  | { kind: 'runs'; runs: PixelRuns };

export interface PreviewPage {
  id: string;
  image: PreviewImage;
  dimensions: { width: number; height: number };
}
