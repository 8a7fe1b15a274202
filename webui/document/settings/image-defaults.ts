// The one table of the defaults of a ticket image: the settings take their
// defaults from it, and the renderer puts them in place of unusable stored
// values. It sits with the settings, the lowest room that reads it.

export interface ImageFontDefaults {
  readonly breadcrumbSize: number;
  readonly titleSize: number;
  readonly checklistSize: number;
}

export interface ImageDefaults {
  readonly dpi: number;
  readonly widthMm: number;
  readonly paddingLeftMm: number;
  readonly paddingRightMm: number;
  readonly paddingTopMm: number;
  readonly paddingBottomMm: number;
  readonly fonts: ImageFontDefaults;
}

export const IMAGE_DEFAULTS: ImageDefaults = Object.freeze({
  dpi: 203,
  widthMm: 58,
  paddingLeftMm: 4,
  paddingRightMm: 4,
  paddingTopMm: 2,
  paddingBottomMm: 2,
  fonts: Object.freeze({ breadcrumbSize: 12, titleSize: 18, checklistSize: 14 }),
});

/** The left and right margins of the tickets on a PDF page, narrower than a receipt's. */
export const PDF_SIDE_PADDING_MM = 1.5;
