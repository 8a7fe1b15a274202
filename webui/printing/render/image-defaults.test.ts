// The settings' defaults of every output's ticket image, the settings store's
// default record and the renderer's stand-ins for unusable values are the one
// table's.
import { describe, expect, test } from 'vitest';
import { IMAGE_DEFAULTS, PDF_SIDE_PADDING_MM } from '../../document/settings/image-defaults';
import { createDefaultConfiguration } from '../../document/settings/schema';
import { buildImageConfig } from './image-config';

describe('the image defaults', () => {
  const printing = createDefaultConfiguration().printing;

  test.each([
    ['receipt', printing.receipt.image, IMAGE_DEFAULTS.paddingLeftMm],
    ['bluetooth', printing.bluetooth.image, IMAGE_DEFAULTS.paddingLeftMm],
    ['mqtt', printing.mqtt.image, IMAGE_DEFAULTS.paddingLeftMm],
    ['lp', printing.lp.image, IMAGE_DEFAULTS.paddingLeftMm],
    ['files', printing.files.image, PDF_SIDE_PADDING_MM],
  ])('the %s output starts with the table, its side margins %s', (_output, image, side) => {
    expect(image).toEqual({ ...IMAGE_DEFAULTS, paddingLeftMm: side, paddingRightMm: side });
  });

  test('the renderer puts the table in place of unusable sizes', () => {
    expect(buildImageConfig({ dpi: 0, widthMm: 'wide', fonts: { titleSize: -1 } })).toEqual({
      dpi: IMAGE_DEFAULTS.dpi,
      widthMm: IMAGE_DEFAULTS.widthMm,
      fonts: IMAGE_DEFAULTS.fonts,
    });
  });
});
