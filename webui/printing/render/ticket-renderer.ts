// Draws one ticket as a bitmap: the breadcrumb in small, slightly lighter
// type, the title in bold, then the checklist with an empty square before
// each entry. The height follows from the content, so each ticket is laid out
// twice: a measuring pass that needs only the font, then the drawing on a
// bitmap of the final size.

import type { PrintItem } from '../items/print-item';
import { ensureTicketFonts, TICKET_FONT_FAMILY } from './fonts';
import { sanitizeImageConfig, type ImageConfig } from './image-config';
import { createSurface, measuringContext, type SurfaceContext } from './surface';

export interface TicketImage {
  /** RGBA, 4 bytes a pixel, rows from the top, opaque. */
  data: Uint8ClampedArray;
  width: number;
  height: number;
  /** Absent on the error image. */
  widthMm?: number;
  heightMm?: number;
  dpi?: number;
}

export const TICKET_LAYOUT = {
  PADDING: { TOP: 16, BOTTOM: 16, LEFT: 12, RIGHT: 12 },
  GAPS: { BREADCRUMB_TITLE: 8, TITLE_CHECKLIST: 12, CHECKLIST_ITEMS: 4 },
  FONTS: { FAMILY: TICKET_FONT_FAMILY },
  CONSTRAINTS: { MIN_WIDTH_MM: 20, MAX_WIDTH_MM: 200, HEIGHT_MULTIPLE: 8 },
} as const;

const MM_PER_INCH = 25.4;
const BREADCRUMB_LINE_HEIGHT = 1.4;
const TITLE_LINE_HEIGHT = 1.3;
const CHECKLIST_LINE_HEIGHT = 1.4;
const BREADCRUMB_SEPARATOR = ' > ';
const BREADCRUMB_OPACITY = 0.9;
const CHECKBOX_TOP = 0.12;
const CHECKBOX_TEXT_GAP = 10;
const INK = '#000000';
const PAPER = '#ffffff';
const BINARY_THRESHOLD = 128;

/** The nearest whole number of pixels to a length, halves upward. */
export function wholePixels(mm: number, dpi: number): number {
  return Math.floor((mm / MM_PER_INCH) * dpi + 0.5);
}

export function exactPixels(mm: number, dpi: number): number {
  return (mm / MM_PER_INCH) * dpi;
}

const regularFont = (size: number) => `${size}px ${TICKET_FONT_FAMILY}`;
const boldFont = (size: number) => `700 ${size}px ${TICKET_FONT_FAMILY}`;

/**
 * Greedy word wrap at spaces, measured with the context's current font. A
 * word wider than `maxWidth` keeps a line of its own; an empty text gives one
 * empty line.
 */
export function wrapText(context: Pick<SurfaceContext, 'measureText'>, text: string, maxWidth: number): string[] {
  // A text that fits whole is one line (without its leading blanks, as the
  // word loop below would give it): its prefixes are no wider than it.
  const unindented = text.replace(/^ +/, '');
  if (context.measureText(unindented).width <= maxWidth) return [unindented];
  const words = text.split(' ');
  const lines: string[] = [];
  let current = '';
  for (const word of words) {
    const candidate = current === '' ? word : current + ' ' + word;
    if (current !== '' && context.measureText(candidate).width > maxWidth) {
      lines.push(current);
      current = word;
    } else {
      current = candidate;
    }
  }
  if (current !== '') lines.push(current);
  if (lines.length === 0) lines.push('');
  return lines;
}

type Block =
  | { type: 'breadcrumb'; height: number; content: string; lines: string[] }
  | { type: 'title'; height: number; content: string; lines: string[] }
  | { type: 'checklist-item'; height: number; content: string; lines: string[]; textHeight: number };

interface Layout {
  columns: number;
  height: number;
  heightMm: number;
  left: number;
  top: number;
  blocks: Block[];
}

function layOut(item: PrintItem, config: ImageConfig, context: SurfaceContext): Layout {
  const { CONSTRAINTS, PADDING, GAPS } = TICKET_LAYOUT;
  const dpi = config.dpi;
  const widthMm = Math.min(Math.max(config.widthMm, CONSTRAINTS.MIN_WIDTH_MM), CONSTRAINTS.MAX_WIDTH_MM);
  const W = config.enforceMultipleOf8
    ? Math.floor(wholePixels(widthMm, dpi) / CONSTRAINTS.HEIGHT_MULTIPLE) * CONSTRAINTS.HEIGHT_MULTIPLE
    : exactPixels(widthMm, dpi);
  const margin = (mm: number | undefined, fallback: number) => (mm === undefined ? fallback : wholePixels(mm, dpi));
  const L = margin(config.paddingLeftMm, PADDING.LEFT);
  const R = margin(config.paddingRightMm, PADDING.RIGHT);
  const T = margin(config.paddingTopMm, PADDING.TOP);
  const B = margin(config.paddingBottomMm, PADDING.BOTTOM);
  const C = W - L - R;
  const { breadcrumbSize, titleSize, checklistSize: s } = config.fonts;

  const blocks: Block[] = [];
  let H = T;
  if (item.breadcrumb.length > 0) {
    const content = item.breadcrumb.join(BREADCRUMB_SEPARATOR);
    context.font = regularFont(breadcrumbSize);
    const lines = wrapText(context, content, C);
    const height = lines.length * breadcrumbSize * BREADCRUMB_LINE_HEIGHT;
    blocks.push({ type: 'breadcrumb', height, content, lines });
    H += height + GAPS.BREADCRUMB_TITLE;
  }
  context.font = boldFont(titleSize);
  const titleLines = wrapText(context, item.title, C);
  const titleHeight = titleLines.length * titleSize * TITLE_LINE_HEIGHT;
  blocks.push({ type: 'title', height: titleHeight, content: item.title, lines: titleLines });
  H += titleHeight;
  if (item.checklist.length > 0) {
    H += GAPS.TITLE_CHECKLIST;
    context.font = regularFont(s);
    item.checklist.forEach((entry, i) => {
      const lines = wrapText(context, entry, C - s - CHECKBOX_TEXT_GAP);
      const textHeight = lines.length * s * CHECKLIST_LINE_HEIGHT;
      const height = Math.max(textHeight, s);
      blocks.push({ type: 'checklist-item', height, content: entry, lines, textHeight });
      H += height;
      if (i < item.checklist.length - 1) H += GAPS.CHECKLIST_ITEMS;
    });
  }
  H += B;

  let height: number;
  let heightMm: number;
  if (config.enforceMultipleOf8) {
    height = Math.ceil(Math.max(H, 8) / CONSTRAINTS.HEIGHT_MULTIPLE) * CONSTRAINTS.HEIGHT_MULTIPLE;
    heightMm = (height * MM_PER_INCH) / dpi;
  } else {
    heightMm = Math.ceil((Math.max(H, 8) * MM_PER_INCH) / dpi);
    height = Math.floor((heightMm * dpi) / MM_PER_INCH + 0.5);
  }
  return { columns: Math.floor(W), height, heightMm, left: L, top: T, blocks };
}

function draw(layout: Layout, config: ImageConfig, context: SurfaceContext): void {
  const { breadcrumbSize, titleSize, checklistSize: s } = config.fonts;
  const L = layout.left;
  context.fillStyle = PAPER;
  context.fillRect(0, 0, layout.columns, layout.height);
  context.fillStyle = INK;
  context.strokeStyle = INK;
  context.lineWidth = 1;
  context.textBaseline = 'top';
  context.textAlign = 'left';
  const checklistFont = regularFont(s);
  let y = layout.top;
  let firstEntry = true;
  const entries = layout.blocks.filter((b) => b.type === 'checklist-item').length;
  let entry = 0;
  for (const block of layout.blocks) {
    if (block.type === 'breadcrumb') {
      context.globalAlpha = BREADCRUMB_OPACITY;
      context.font = regularFont(breadcrumbSize);
      block.lines.forEach((line, i) => context.fillText(line, L, y + i * breadcrumbSize * BREADCRUMB_LINE_HEIGHT));
      context.globalAlpha = 1;
      y += block.height + TICKET_LAYOUT.GAPS.BREADCRUMB_TITLE;
    } else if (block.type === 'title') {
      context.font = boldFont(titleSize);
      block.lines.forEach((line, i) => context.fillText(line, L, y + i * titleSize * TITLE_LINE_HEIGHT));
      y += block.height;
    } else {
      if (firstEntry) {
        y += TICKET_LAYOUT.GAPS.TITLE_CHECKLIST;
        context.font = checklistFont;
        firstEntry = false;
      }
      context.strokeRect(L, y + CHECKBOX_TOP * s, s, s);
      block.lines.forEach((line, i) => context.fillText(line, L + s + CHECKBOX_TEXT_GAP, y + i * s * CHECKLIST_LINE_HEIGHT));
      y += Math.max(block.textHeight, s);
      entry += 1;
      if (entry < entries) y += TICKET_LAYOUT.GAPS.CHECKLIST_ITEMS;
    }
  }
  if (config.preventTrim) {
    context.fillStyle = INK;
    context.fillRect(0, layout.height - 1, layout.columns, 1);
  }
}

/**
 * Turns every pixel pure black or pure white by its luma; alpha stays. The
 * luma 0.299 R + 0.587 G + 0.114 B is compared with 128 in whole thousandths,
 * so that no rounding decides a pixel on the threshold. Works a pixel at a
 * time on 32-bit words (the engines this runs in are little-endian: red in the
 * low byte).
 */
export function toBinaryColors(data: Uint8ClampedArray): void {
  const limit = BINARY_THRESHOLD * 1000;
  if (data.byteOffset % 4 !== 0 || !LITTLE_ENDIAN) {
    for (let i = 0; i < data.length; i += 4) {
      const value = 299 * data[i] + 587 * data[i + 1] + 114 * data[i + 2] >= limit ? 255 : 0;
      data[i] = value;
      data[i + 1] = value;
      data[i + 2] = value;
    }
    return;
  }
  const words = new Uint32Array(data.buffer, data.byteOffset, data.length >> 2);
  for (let i = 0; i < words.length; i++) {
    const w = words[i];
    // Opaque white, most of a ticket, stays as it is.
    if (w === 0xffffffff) continue;
    const luma = 299 * (w & 0xff) + 587 * ((w >>> 8) & 0xff) + 114 * ((w >>> 16) & 0xff);
    words[i] = luma >= limit ? w | 0x00ffffff : w & 0xff000000;
  }
}

const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

/**
 * Lays out and draws one ticket. Fails with "Could not get 2d context" when
 * no drawing surface can be had (the bitmap too large, for one).
 */
export async function renderTicketImage(item: PrintItem, config: ImageConfig): Promise<TicketImage> {
  await ensureTicketFonts();
  return renderTicketImageNow(item, config);
}

/** `renderTicketImage` once the font is known to be loaded. */
export function renderTicketImageNow(item: PrintItem, given: ImageConfig): TicketImage {
  const config = sanitizeImageConfig(given);
  const measure = measuringContext();
  if (!measure) throw new Error('Could not get 2d context');
  const layout = layOut(item, config, measure);
  const surface = createSurface(layout.columns, layout.height);
  try {
    const context = surface.context();
    if (!context) throw new Error('Could not get 2d context');
    draw(layout, config, context);
    const data = context.getImageData(0, 0, layout.columns, layout.height).data;
    if (config.forceBinaryColors) toBinaryColors(data);
    return {
      data,
      width: layout.columns,
      height: layout.height,
      widthMm: config.widthMm,
      heightMm: layout.heightMm,
      dpi: config.dpi,
    };
  } finally {
    surface.release();
  }
}
