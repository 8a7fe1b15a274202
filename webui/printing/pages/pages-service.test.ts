import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { PrintItem } from '../items/print-item';
import { SingleImageService } from '../render/single-image-service';
import type { TicketImage } from '../render/ticket-renderer';
import { installFakeSurfaces, restoreSurfaces, sameBytes, type FakeSurfaces } from '../testing/fake-surface';
import { getPageSize, PagesService, type PageConfig, type PageImage } from './pages-service';

let surfaces: FakeSurfaces;
beforeEach(() => {
  surfaces = installFakeSurfaces();
});
afterEach(() => restoreSurfaces());

/** A black ticket bitmap. */
function solid(width: number, height: number): TicketImage {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let i = 3; i < data.length; i += 4) data[i] = 255;
  return { data, width, height, widthMm: 58, heightMm: 17, dpi: 203 };
}

const imageService = new SingleImageService({
  dpi: 203,
  widthMm: 58,
  fonts: { breadcrumbSize: 12, titleSize: 18, checklistSize: 14 },
});
const pages = (config: Partial<PageConfig> = {}) =>
  new PagesService(imageService, { tasksPerPage: '2x4', pageFormat: 'A4', dpi: 203, ...config });

const red = (page: PageImage, x: number, y: number) => page.data[(y * page.width + x) * 4];
const black = (page: PageImage, x: number, y: number) => red(page, x, y) === 0;

/** The ink's bounding box on a page, scanning only the given area. */
function inkBox(page: PageImage, x0 = 0, y0 = 0, x1 = page.width, y1 = page.height) {
  let left = Infinity;
  let top = Infinity;
  let right = -1;
  let bottom = -1;
  for (let y = y0; y < y1; y++) {
    for (let x = x0; x < x1; x++) {
      if (red(page, x, y) === 255) continue;
      left = Math.min(left, x);
      top = Math.min(top, y);
      right = Math.max(right, x);
      bottom = Math.max(bottom, y);
    }
  }
  return right < 0 ? null : { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
}

describe('composePage', () => {
  test('A4 at 203 dpi, 2x4: a 463 × 136 ticket unscaled at (212, 264), the next cells at x 871 and y 649', () => {
    const page = pages().composePage([solid(463, 136), solid(463, 136), solid(463, 136)]);
    expect([page.width, page.height]).toEqual([1678, 2374]);
    expect(inkBox(page, 0, 0, 839, 600)).toEqual({ x: 212, y: 264, width: 463, height: 136 });
    // Cells of 727 × 505 px with a gap of 64: the ticket centred in the second column and second row.
    expect(inkBox(page, 839, 0, 1678, 600)).toEqual({ x: 871 + 132, y: 264, width: 463, height: 136 });
    expect(inkBox(page, 0, 600, 839, 1200)).toEqual({ x: 212, y: 649 + 184, width: 463, height: 136 });
    expect(black(page, 212, 264) && !black(page, 211, 264) && !black(page, 212, 263)).toBe(true);
  });

  test('A4 at 203 dpi, 2x8: a 464 × 440 ticket is shrunk by half to 232 × 220 at (327, 80)', () => {
    const page = pages({ tasksPerPage: '2x8' }).composePage([solid(464, 440)]);
    expect(inkBox(page)).toEqual({ x: 327, y: 80, width: 232, height: 220 });
  });

  test('A4 at 203 dpi, 2x2: cells of 727 × 1075 px', () => {
    const page = pages({ tasksPerPage: '2x2' }).composePage([solid(101, 101), solid(101, 101), solid(101, 101)]);
    expect(inkBox(page, 0, 0, 839, 1187)).toEqual({ x: 80 + 313, y: 80 + 487, width: 101, height: 101 });
    expect(inkBox(page, 0, 1187, 839, 2374)).toEqual({ x: 80 + 313, y: 80 + 1075 + 64 + 487, width: 101, height: 101 });
  });

  test('a grid outside the three takes 8 tickets a page in 4 rows; more tickets than cells are left out', () => {
    const service = pages({ tasksPerPage: '3x3' });
    expect([service.getTasksPerPageCount(), service.rowsPerPage()]).toEqual([8, 4]);
    const page = pages({ tasksPerPage: '2x2' }).composePage(Array.from({ length: 5 }, () => solid(50, 50)));
    let count = 0;
    for (const [x, y] of [[80, 80], [871, 80], [80, 1219], [871, 1219]]) if (inkBox(page, x, y, x + 727, y + 1075)) count++;
    expect(count).toBe(4);
    expect(inkBox(page, 0, 2294, page.width, page.height)).toBeNull();
  });

  test.each([
    ['A4', 1678, 2374],
    ['Letter', 1726, 2230],
    ['Legal', 1726, 2845],
    ['A5', 1183, 1678],
  ])('%s at 203 dpi is %d × %d px', (pageFormat, width, height) => {
    const page = pages({ pageFormat }).composePage([]);
    expect([page.width, page.height]).toEqual([width, height]);
    expect(page.data.every((v) => v === 255)).toBe(true);
  });

  test('an unknown page format fails the composition', () => {
    expect(getPageSize('B5')).toBeUndefined();
    expect(() => pages({ pageFormat: 'B5' }).composePage([solid(10, 10)])).toThrow('Unknown page format: B5');
  });

  test('a resolution of 0 or a negative margin is taken as absent', () => {
    const page = pages({ dpi: 0, marginMm: -3, columnGapMm: NaN }).composePage([solid(463, 136)]);
    expect([page.width, page.height]).toEqual([1678, 2374]);
    expect(inkBox(page)).toEqual({ x: 212, y: 264, width: 463, height: 136 });
  });
});

describe('convertToPages and the page-at-a-time walk', () => {
  const items: PrintItem[] = Array.from({ length: 9 }, (_, i) => ({
    id: `t${i}`,
    title: `Ticket ${i}`,
    checklist: [],
    breadcrumb: [],
  }));

  test('nine tickets in 2x4 give two pages; the second holds one ticket top left', async () => {
    const result = await pages().convertToPages(items);
    expect(result).toHaveLength(2);
    const second = result[1];
    const box = inkBox(second)!;
    expect(box.x).toBeGreaterThanOrEqual(80);
    expect(box.x + box.width).toBeLessThanOrEqual(80 + 727);
    expect(box.y + box.height).toBeLessThanOrEqual(80 + 505);
    expect(await pages().convertToPages([])).toEqual([]);
  });

  test('the walk gives the same pages while holding one page at a time', async () => {
    const whole = await pages().convertToPages(items);
    const service = pages();
    const walked: Uint8ClampedArray[] = [];
    const before = surfaces.made.length;
    let mostPages = 0;
    for await (const page of service.walkPages(items)) {
      const context = page.context()!;
      walked.push(context.getImageData(0, 0, page.width, page.height).data);
      const livePages = surfaces.made.slice(before).filter((s) => s.width === 1678 && !s.released).length;
      mostPages = Math.max(mostPages, livePages);
    }
    expect(walked).toHaveLength(2);
    expect(walked.every((data, i) => sameBytes(data, whole[i].data))).toBe(true);
    expect(mostPages).toBe(1);
    expect(surfaces.made.slice(before).every((s) => s.released || s.width === 1)).toBe(true);
  });
});
