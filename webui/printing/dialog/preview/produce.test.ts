import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { PrintItem } from '../../items/print-item';
import { PagesService } from '../../pages/pages-service';
import { SingleImageService } from '../../render/single-image-service';
import { createSurface } from '../../render/surface';
import { installFakeSurfaces, restoreSurfaces, sameBytes, type FakeSurfaces } from '../../testing/fake-surface';
import { previewConfigOf, producePreview } from './produce';

const IMAGE = {
  dpi: 203,
  widthMm: 58,
  paddingLeftMm: 4,
  paddingRightMm: 4,
  paddingTopMm: 2,
  paddingBottomMm: 2,
  fonts: { breadcrumbSize: 12, titleSize: 18, checklistSize: 14 },
};

const tickets = (count: number): PrintItem[] =>
  Array.from({ length: count }, (_, i) => ({ id: `t${i}`, title: `Ticket ${i}`, checklist: [], breadcrumb: ['Home'] }));

let surfaces: FakeSurfaces;
beforeEach(() => {
  surfaces = installFakeSurfaces();
});
afterEach(() => restoreSurfaces());

describe('the preview configuration of each printing mode', () => {
  test.each<[string, Record<string, unknown>, string]>([
    ['PDF with both page settings', { mode: 'files', tasksPerPage: '2x8', pageFormat: 'Letter' }, 'pages'],
    ['PDF without a grid', { mode: 'files', pageFormat: 'A4' }, 'none'],
    ['PDF without a format', { mode: 'files', tasksPerPage: '2x4' }, 'none'],
    ['receipt printer', { mode: 'receipt_printer' }, 'single_images'],
    ['MQTT', { mode: 'mqtt' }, 'single_images'],
    ['system printer', { mode: 'lp_printer' }, 'single_images'],
    ['Bluetooth', { mode: 'bluetooth_printer' }, 'none'],
    ['an unknown mode', { mode: 'fax' }, 'none'],
  ])('%s', (_name, inputs, mode) => {
    const config = previewConfigOf({ tasksPerPage: undefined, pageFormat: undefined, preventTrim: undefined, image: IMAGE, ...inputs } as never);
    expect(config.mode).toBe(mode);
    if (mode !== 'none') expect(config.imageConfig).toMatchObject({ ...IMAGE, forceBinaryColors: false });
    if (mode === 'pages') {
      expect(config.pageConfig).toEqual({ tasksPerPage: '2x8', pageFormat: 'Letter', dpi: 203, marginMm: 10, columnGapMm: 8 });
    }
  });

  test.each<[unknown, boolean]>([
    [true, true],
    [undefined, true],
    [false, false],
  ])('the system printer preview with "Prevent Trim" %s ends each ticket with a black row: %s', async (preventTrim, black) => {
    const config = previewConfigOf({ mode: 'lp_printer', tasksPerPage: undefined, pageFormat: undefined, preventTrim, image: IMAGE });
    const [entry] = await producePreview(tickets(1), config);
    expect(entry.image.kind).toBe('rgba');
    const { width, height } = entry.dimensions;
    const data = entry.image.kind === 'rgba' ? entry.image.data : new Uint8ClampedArray();
    const lastRow = data.subarray((height - 1) * width * 4, height * width * 4);
    const allBlack = lastRow.every((value, i) => (i % 4 === 3 ? value === 255 : value === 0));
    expect(allBlack).toBe(black);
  });
});

describe('producing the preview', () => {
  test('single images: one entry per ticket, the renderer\'s pixels, ids from 0', async () => {
    const items = tickets(3);
    const config = previewConfigOf({ mode: 'mqtt', tasksPerPage: undefined, pageFormat: undefined, preventTrim: undefined, image: IMAGE });
    const entries = await producePreview(items, config);
    const images = await new SingleImageService(config.imageConfig!).convertToImages(items);
    expect(entries.map((entry) => entry.id)).toEqual(['image-0', 'image-1', 'image-2']);
    entries.forEach((entry, i) => {
      expect(entry.dimensions).toEqual({ width: images[i].width, height: images[i].height });
      expect(entry.image.kind === 'rgba' && sameBytes(entry.image.data, images[i].data)).toBe(true);
    });
  });

  test('pages: one entry per page that draws exactly the composed page, every time, with no page bitmap kept', async () => {
    const items = tickets(20);
    const config = previewConfigOf({ mode: 'files', tasksPerPage: '2x8', pageFormat: 'A4', preventTrim: undefined, image: IMAGE });
    const before = surfaces.made.length;
    const entries = await producePreview(items, config);
    expect(surfaces.made.slice(before).filter((surface) => surface.width > 1000)).toHaveLength(0);
    expect(entries.map((entry) => entry.id)).toEqual(['page-0', 'page-1']);

    const whole = await new PagesService(new SingleImageService(config.imageConfig!), config.pageConfig!).convertToPages(items);
    for (const [i, entry] of entries.entries()) {
      expect(entry.dimensions).toEqual({ width: whole[i].width, height: whole[i].height });
      expect(entry.image.kind).toBe('drawn');
      if (entry.image.kind !== 'drawn') continue;
      for (let time = 0; time < 2; time++) {
        const canvas = createSurface(entry.dimensions.width, entry.dimensions.height);
        const context = canvas.context()!;
        // Whatever the canvas held before is covered.
        context.fillStyle = '#000000';
        context.fillRect(0, 0, canvas.width, canvas.height);
        entry.image.draw(context);
        expect(sameBytes(context.getImageData(0, 0, canvas.width, canvas.height).data, whole[i].data)).toBe(true);
        canvas.release();
      }
    }
  });

  test('an unknown page format fails the production itself, not the drawing later', async () => {
    const config = previewConfigOf({ mode: 'files', tasksPerPage: '2x4', pageFormat: 'A3', preventTrim: undefined, image: IMAGE });
    await expect(producePreview(tickets(3), config)).rejects.toThrow('Unknown page format: A3');
  });

  test('mode "none" gives no entry', async () => {
    expect(await producePreview(tickets(2), { mode: 'none' })).toEqual([]);
  });
});
