import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { PrintItem } from '../items/print-item';
import { installFakeSurfaces, restoreSurfaces, sameBytes, type FakeSurfaces } from '../testing/fake-surface';
import { buildImageConfig, type ImageConfig } from './image-config';
import { SingleImageService } from './single-image-service';
import { renderTicketImage, wrapText } from './ticket-renderer';

const base: ImageConfig = {
  dpi: 203,
  widthMm: 58,
  paddingLeftMm: 4,
  paddingRightMm: 4,
  paddingTopMm: 2,
  paddingBottomMm: 2,
  fonts: { breadcrumbSize: 12, titleSize: 18, checklistSize: 14 },
};

const ticket = (over: Partial<PrintItem> = {}): PrintItem => ({
  id: 't1',
  title: 'Buy milk',
  checklist: ['Eggs', 'Milk'],
  breadcrumb: ['Home'],
  ...over,
});

let surfaces: FakeSurfaces;
beforeEach(() => {
  surfaces = installFakeSurfaces();
});
afterEach(() => {
  restoreSurfaces();
  vi.restoreAllMocks();
});

/** The surface the ticket was drawn on (the last one of its size). */
const drawnOn = (width: number, height: number) => surfaces.sized(width, height).at(-1)!;

describe('renderTicketImage geometry', () => {
  test('58 mm at 203 dpi, multiples of 8: 464 × 136 px, 17.017 mm, every block in place', async () => {
    const image = await renderTicketImage(ticket(), { ...base, enforceMultipleOf8: true });
    expect([image.width, image.height]).toEqual([464, 136]);
    expect(image.heightMm).toBeCloseTo((136 * 25.4) / 203, 10);
    expect(image.widthMm).toBe(58);
    expect(image.dpi).toBe(203);
    expect(image.data).toHaveLength(464 * 136 * 4);

    const surface = drawnOn(464, 136);
    const texts = surface.texts.map((t) => [t.text, t.x, +t.y.toFixed(6), t.font, t.alpha]);
    expect(texts).toEqual([
      ['Home', 32, 16, '12px Geist Mono, monospace', 0.9],
      ['Buy milk', 32, 40.8, '700 18px Geist Mono, monospace', 1],
      ['Eggs', 56, 76.2, '14px Geist Mono, monospace', 1],
      ['Milk', 56, 99.8, '14px Geist Mono, monospace', 1],
    ]);
    expect(surface.strokes.map((r) => [r.x, +r.y.toFixed(6), r.w, r.h])).toEqual([
      [32, 77.88, 14, 14],
      [32, 101.48, 14, 14],
    ]);
    expect(surface.texts.every((t) => t.baseline === 'top' && t.align === 'left')).toBe(true);
  });

  test.each([
    ['the same ticket, whole millimetres', { ...base }, ticket(), 463, 136, 17],
    ['80 mm with multiples of 8 (639.37 px down to 632)', { ...base, widthMm: 80, enforceMultipleOf8: true }, ticket(), 632, 136, 136 * 25.4 / 203],
    ['300 dpi, whole millimetres (H 151.4, 12.82 mm up to 13)', { ...base, dpi: 300 }, ticket(), 685, 154, 13],
    ['an empty title alone, multiples of 8', { ...base, enforceMultipleOf8: true }, ticket({ title: '', checklist: [], breadcrumb: [] }), 464, 56, 56 * 25.4 / 203],
    ['an empty title alone, whole millimetres', { ...base }, ticket({ title: '', checklist: [], breadcrumb: [] }), 463, 56, 7],
    ['a width below 20 mm is drawn at 20 mm', { ...base, widthMm: 5, enforceMultipleOf8: true }, ticket(), 160, 136, 136 * 25.4 / 203],
    ['a width above 200 mm is drawn at 200 mm', { ...base, widthMm: 250, enforceMultipleOf8: true }, ticket(), 1592, 136, 136 * 25.4 / 203],
  ])('%s', async (_name, config, item, width, height, heightMm) => {
    const image = await renderTicketImage(item, config);
    expect([image.width, image.height]).toEqual([width, height]);
    expect(image.heightMm).toBeCloseTo(heightMm, 10);
    expect(image.widthMm).toBe(config.widthMm);
  });

  test('300 dpi margins are 47, 47, 24 and 24 px', async () => {
    await renderTicketImage(ticket({ breadcrumb: [], checklist: [] }), { ...base, dpi: 300 });
    const [title] = surfaces.made.filter((s) => s.texts.length > 0).at(-1)!.texts;
    expect([title.x, title.y]).toEqual([47, 24]);
  });

  test('absent margins are 12, 12, 16 and 16 px at any resolution', async () => {
    const { widthMm, fonts } = base;
    for (const at of [72, 203, 600]) {
      const image = await renderTicketImage(ticket({ breadcrumb: [], checklist: [] }), { dpi: at, widthMm, fonts });
      const surface = drawnOn(image.width, image.height);
      expect([surface.texts[0].x, surface.texts[0].y]).toEqual([12, 16]);
      // 16 + 23.4 + 16 px, whole millimetres at this resolution.
      const mm = Math.ceil((55.4 * 25.4) / at);
      expect(image.heightMm).toBe(mm);
      expect(image.height).toBe(Math.floor((mm * at) / 25.4 + 0.5));
    }
  });

  test('an empty checklist entry takes one line of 19.6 px', async () => {
    await renderTicketImage(ticket({ breadcrumb: [], checklist: ['', 'x'] }), { ...base, enforceMultipleOf8: true });
    const surface = surfaces.made.at(-1)!;
    const [first, second] = surface.strokes;
    expect(second.y - first.y).toBeCloseTo(19.6 + 4, 10);
  });

  test('a word wider than the content stands alone; the words after it start a new line', async () => {
    const wide = 'W'.repeat(60); // 60 × 10.8 px, far beyond 400 px
    const image = await renderTicketImage(ticket({ title: `short ${wide} after`, breadcrumb: [], checklist: [] }), {
      ...base,
      enforceMultipleOf8: true,
    });
    const surface = drawnOn(image.width, image.height);
    expect(surface.texts.map((t) => [t.text, +t.y.toFixed(6)])).toEqual([
      ['short', 16],
      [wide, 39.4],
      ['after', 62.8],
    ]);
    // Cut at the bitmap's right edge: the last column holds ink on the long word's row.
    const row = 45;
    expect(surface.pixel(463, row)[0]).toBe(0);
  });
});

describe('wrapText', () => {
  const tenPerChar = { measureText: (t: string) => ({ width: t.length * 10 }) };
  test.each([
    ['aaa bbb ccc', 70, ['aaa bbb', 'ccc']],
    ['a verylongword b', 50, ['a', 'verylongword', 'b']],
    ['  leading', 100, ['leading']],
    ['a  b', 100, ['a  b']],
    ['', 100, ['']],
    ['Home > Pro', 55, ['Home', '> Pro']],
    ['Home > Pro', 60, ['Home >', 'Pro']],
  ])('%j in %d px', (text, width, lines) => {
    expect(wrapText(tenPerChar, text, width)).toEqual(lines);
  });
});

describe('colours', () => {
  const all = (data: Uint8ClampedArray, test: (value: number, channel: number) => boolean) =>
    data.every((value, i) => test(value, i % 4));

  test('preventTrim makes the bottom row black, also after forceBinaryColors; only 0 and 255 remain', async () => {
    const config = { ...base, enforceMultipleOf8: true, forceBinaryColors: true, preventTrim: true };
    const image = await renderTicketImage(ticket(), config);
    expect(all(image.data, (v, c) => (c === 3 ? v === 255 : v === 0 || v === 255))).toBe(true);
    const bottom = image.data.subarray((image.height - 1) * image.width * 4);
    expect(all(bottom, (v, c) => (c === 3 ? v === 255 : v === 0))).toBe(true);
    // The breadcrumb's 90 % black became pure black.
    const at = (x: number, y: number) => image.data[(y * image.width + x) * 4];
    expect(at(34, 22)).toBe(0);
  });

  test('without the flags the breadcrumb stays grey and the bottom row white', async () => {
    const image = await renderTicketImage(ticket(), { ...base, enforceMultipleOf8: true });
    const at = (x: number, y: number) => image.data[(y * image.width + x) * 4];
    expect(at(34, 22)).toBeGreaterThan(0);
    expect(at(34, 22)).toBeLessThan(128);
    const bottom = image.data.subarray((image.height - 1) * image.width * 4);
    expect(bottom.every((v) => v === 255)).toBe(true);
  });
});

describe('unusable settings', () => {
  const expectDefaults = async (config: ImageConfig) => {
    const image = await renderTicketImage(ticket(), { ...config, enforceMultipleOf8: true });
    const reference = await renderTicketImage(ticket(), { ...base, enforceMultipleOf8: true });
    expect([image.width, image.height, image.dpi]).toEqual([reference.width, reference.height, 203]);
    expect(sameBytes(image.data, reference.data)).toBe(true);
  };

  test.each([
    ['dpi 0', { dpi: 0 }],
    ['a negative dpi', { dpi: -203 }],
    ['a text dpi', { dpi: '300' }],
    ['a NaN dpi', { dpi: NaN }],
    ['null fonts', { fonts: null }],
    ['a title size of 0', { fonts: { ...base.fonts, titleSize: 0 } }],
    ['an emptied width', { widthMm: undefined }],
  ])('%s renders as the default', async (_name, change) => {
    await expectDefaults({ ...base, ...(change as Partial<ImageConfig>) });
  });

  test('a negative or non-number margin falls back to its pixel default; 0 stays 0', async () => {
    await renderTicketImage(ticket({ breadcrumb: [], checklist: [] }), { ...base, paddingLeftMm: -4, paddingTopMm: NaN });
    let title = surfaces.made.at(-1)!.texts[0];
    expect([title.x, title.y]).toEqual([12, 16]);
    await renderTicketImage(ticket({ breadcrumb: [], checklist: [] }), { ...base, paddingLeftMm: 0, paddingTopMm: 0 });
    title = surfaces.made.at(-1)!.texts[0];
    expect([title.x, title.y]).toEqual([0, 0]);
  });

  test('buildImageConfig fills what is missing and keeps what is in range', () => {
    expect(buildImageConfig(undefined, { forceBinaryColors: true })).toEqual({
      dpi: 203,
      widthMm: 58,
      fonts: { breadcrumbSize: 12, titleSize: 18, checklistSize: 14 },
      forceBinaryColors: true,
    });
    expect(buildImageConfig({ dpi: 300, widthMm: 80, paddingTopMm: 0, fonts: { titleSize: 20 } })).toEqual({
      dpi: 300,
      widthMm: 80,
      paddingTopMm: 0,
      fonts: { breadcrumbSize: 12, titleSize: 20, checklistSize: 14 },
    });
  });
});

describe('SingleImageService', () => {
  test('a ticket that fails gets the 200 × 100 error image in its place', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    // The second ticket is too long for the engine to give it a surface.
    surfaces.refuseWhen = (surface) => surface.height > 1000;
    const long = ticket({ id: 'long', checklist: Array.from({ length: 100 }, (_, i) => `entry ${i}`) });
    const service = new SingleImageService({ ...base, enforceMultipleOf8: true });
    const images = await service.convertToImages([ticket(), long, ticket({ id: 't3' })]);
    expect(images.map((i) => [i.width, i.height])).toEqual([
      [464, 136],
      [200, 100],
      [464, 136],
    ]);
    expect(images[1]).toEqual({ data: expect.any(Uint8ClampedArray), width: 200, height: 100 });
    expect(error).toHaveBeenCalledTimes(1);
    expect(error.mock.calls[0][0]).toBe('Failed to generate image for item long:');
    expect((error.mock.calls[0][1] as Error).message).toBe('Could not get 2d context');
    const fallback = surfaces.sized(200, 100)[0];
    expect(fallback.texts).toEqual([
      { text: 'Error generating image', x: 100, y: 50, font: '12px Arial', alpha: 1, align: 'center', baseline: 'alphabetic' },
    ]);
  });

  test('without any surface the error image fails the whole list', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    surfaces.refuseWhen = () => true;
    await expect(new SingleImageService(base).convertToImages([ticket()])).rejects.toThrow('Could not create 2d context');
  });

  test('every surface is released once its pixels are read', async () => {
    await new SingleImageService(base).convertToImages([ticket(), ticket(), ticket()]);
    expect(surfaces.made.filter((s) => s.width > 1).every((s) => s.released)).toBe(true);
  });
});

describe('bad input', () => {
  test.each([
    ['control characters and NUL', 'a\u0000b\u001bc\u0007'],
    ['emoji', '😀 done 🎉'],
    ['right-to-left text', 'שלום עולם مرحبا'],
    ['a 10,000-character word', 'x'.repeat(10_000)],
    ['an empty text', ''],
  ])('%s render as a ticket', async (_name, text) => {
    const image = await renderTicketImage(
      { id: 'b', title: text, checklist: [text, ''], breadcrumb: [text, ''] },
      { ...base, enforceMultipleOf8: true },
    );
    expect(image.width).toBe(464);
    expect(image.height % 8).toBe(0);
    expect(image.data).toHaveLength(image.width * image.height * 4);
  });
});
