// The settings of one ticket rendering, and how they are built from the stored
// image settings of a printing mode.

import { IMAGE_DEFAULTS } from '../../document/settings/image-defaults';

export interface FontSizes {
  breadcrumbSize: number;
  titleSize: number;
  checklistSize: number;
}

export interface ImageConfig {
  dpi: number;
  widthMm: number;
  paddingLeftMm?: number;
  paddingRightMm?: number;
  paddingTopMm?: number;
  paddingBottomMm?: number;
  fonts: FontSizes;
  enforceMultipleOf8?: boolean;
  forceBinaryColors?: boolean;
  preventTrim?: boolean;
}

/** The stored image record of a printing mode, as a hand-edited file may hold it. */
export interface StoredImageSettings {
  dpi?: unknown;
  widthMm?: unknown;
  paddingLeftMm?: unknown;
  paddingRightMm?: unknown;
  paddingTopMm?: unknown;
  paddingBottomMm?: unknown;
  fonts?: unknown;
}

export const DEFAULT_DPI = IMAGE_DEFAULTS.dpi;
export const DEFAULT_WIDTH_MM = IMAGE_DEFAULTS.widthMm;
export const DEFAULT_FONTS: Readonly<FontSizes> = IMAGE_DEFAULTS.fonts;

export type ImageFlags = Pick<ImageConfig, 'enforceMultipleOf8' | 'forceBinaryColors' | 'preventTrim'>;

const MARGINS = ['paddingLeftMm', 'paddingRightMm', 'paddingTopMm', 'paddingBottomMm'] as const;

const isPositive = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value > 0;
const isMargin = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value >= 0;

function record(value: unknown): Record<string, unknown> | undefined {
  return value !== null && typeof value === 'object' ? (value as Record<string, unknown>) : undefined;
}

/**
 * A rendering configuration from stored image settings. A resolution, width
 * or font size that is absent, not a number, zero or negative takes its
 * default, and so does a margin that is absent, not a number or negative
 * (a margin that stays absent uses the renderer's pixel default); values in
 * range are kept as they are. The flags are added as given.
 */
export function buildImageConfig(stored: StoredImageSettings | null | undefined, flags: ImageFlags = {}): ImageConfig {
  const source = record(stored) ?? {};
  const fonts = record(source.fonts) ?? {};
  const config: ImageConfig = {
    dpi: isPositive(source.dpi) ? source.dpi : DEFAULT_DPI,
    widthMm: isPositive(source.widthMm) ? source.widthMm : DEFAULT_WIDTH_MM,
    fonts: {
      breadcrumbSize: isPositive(fonts.breadcrumbSize) ? fonts.breadcrumbSize : DEFAULT_FONTS.breadcrumbSize,
      titleSize: isPositive(fonts.titleSize) ? fonts.titleSize : DEFAULT_FONTS.titleSize,
      checklistSize: isPositive(fonts.checklistSize) ? fonts.checklistSize : DEFAULT_FONTS.checklistSize,
    },
  };
  for (const key of MARGINS) {
    const value = source[key];
    if (isMargin(value)) config[key] = value;
  }
  if (flags.enforceMultipleOf8 !== undefined) config.enforceMultipleOf8 = flags.enforceMultipleOf8;
  if (flags.forceBinaryColors !== undefined) config.forceBinaryColors = flags.forceBinaryColors;
  if (flags.preventTrim !== undefined) config.preventTrim = flags.preventTrim;
  return config;
}

/** The same configuration with unusable sizes replaced (see `buildImageConfig`). */
export function sanitizeImageConfig(config: ImageConfig): ImageConfig {
  return buildImageConfig(config as StoredImageSettings, config);
}
