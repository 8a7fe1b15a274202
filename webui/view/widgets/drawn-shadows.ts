// Box shadows drawn once, as images. Drawn without the engine's compositing
// (a machine with no GPU), a blurred box shadow is blurred again in every
// frame that repaints any part of it: the floating menu's and the help's
// shadows cost several milliseconds in each frame of a key whose change
// reaches them. A style rule that declares `--shadow-drawing: image` beside
// its `box-shadow` has that shadow drawn once on a canvas, by the engine's own
// shadow code, and shown by its element's ::before as a nine-part border
// image, which a frame only copies. The rule's box shadow stays where the
// image cannot be made.

/** One shadow of a `box-shadow` list, lengths in CSS pixels. */
export interface ShadowLayer {
  x: number;
  y: number;
  blur: number;
  spread: number;
  color: string;
}

export interface Sides {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

/** Where the image lies around the element's border box and how it is cut in nine. */
export interface ShadowGeometry {
  /** How far the image reaches beyond the border box on each side (CSS px). */
  outset: Sides;
  /** The border box the image is drawn around (CSS px). */
  box: { width: number; height: number };
  /** The image's edge parts, from its edges (CSS px; image pixels are these times the scale). */
  slice: Sides;
  /** The whole image (CSS px). */
  width: number;
  height: number;
}

/** The rule's marker, and the value that asks for the image. */
export const SHADOW_DRAWING_PROPERTY = '--shadow-drawing';
export const SHADOW_DRAWING_IMAGE = 'image';

/** Splits at the commas (or spaces) that are not inside brackets. */
function splitTopLevel(text: string, separator: ',' | ' '): string[] {
  const parts: string[] = [];
  let depth = 0;
  let current = '';
  for (const char of text) {
    if (char === '(') depth += 1;
    if (char === ')') depth -= 1;
    if (depth === 0 && (separator === ' ' ? /\s/.test(char) : char === separator)) {
      if (current.trim()) parts.push(current.trim());
      current = '';
    } else current += char;
  }
  if (current.trim()) parts.push(current.trim());
  return parts;
}

/** A length in px ("12px", "-5px" or "0"), else null. */
function pixels(token: string): number | null {
  const match = /^(-?\d*\.?\d+)(px)?$/.exec(token);
  if (!match || (match[2] === undefined && Number(match[1]) !== 0)) return null;
  return Number(match[1]);
}

/**
 * The layers of a `box-shadow` value, the colour before or after the
 * lengths; null for what an image cannot stand for here (inset shadows,
 * lengths not in px, a missing colour).
 */
export function parseBoxShadow(value: string): ShadowLayer[] | null {
  const text = value.trim();
  if (!text || text === 'none') return null;
  const layers: ShadowLayer[] = [];
  for (const part of splitTopLevel(text, ',')) {
    const lengths: number[] = [];
    let color: string | null = null;
    for (const token of splitTopLevel(part, ' ')) {
      if (token === 'inset') return null;
      const length = pixels(token);
      if (length !== null) lengths.push(length);
      else if (/^\d|^-\d|^\./.test(token) || color !== null) return null;
      else color = token;
    }
    if (color === null || lengths.length < 2 || lengths.length > 4) return null;
    const [x, y, blur = 0, spread = 0] = lengths;
    if (blur < 0) return null;
    layers.push({ x, y, blur, spread, color });
  }
  return layers;
}

/** How far a blur of radius `blur` visibly reaches: three of its standard deviations (half the radius). */
const reach = (blur: number) => 1.5 * blur;

/** The corner radius of a shadow's shape: the box's radius grown or shrunk by the spread. */
export function spreadRadius(radius: number, spread: number): number {
  if (spread < 0) return Math.max(0, radius + spread);
  if (radius <= 0) return 0;
  const ratio = radius / spread;
  return radius + spread * (ratio < 1 ? 1 + (ratio - 1) ** 3 : 1);
}

/**
 * Where the image of `layers` around a box with corners of `radius` lies,
 * and how it is cut: the corners hold every pixel a box corner changes, so
 * the edge parts stretched along a longer side show what its shadow shows
 * there. A box of fixed `height` is drawn at that height and cut across its
 * middle (no part stretched up and down).
 */
export function shadowGeometry(layers: readonly ShadowLayer[], radius: number, height: number | null): ShadowGeometry {
  const outset: Sides = { top: 0, right: 0, bottom: 0, left: 0 };
  // Inside the box, how far from each side its corners still change the
  // shadow: the shape's corner, moved by the offset and the spread, and the
  // blur's reach.
  const inside: Sides = { top: radius, right: radius, bottom: radius, left: radius };
  for (const { x, y, blur, spread } of layers) {
    const extent = reach(blur) + spread;
    outset.top = Math.max(outset.top, extent - y);
    outset.bottom = Math.max(outset.bottom, extent + y);
    outset.left = Math.max(outset.left, extent - x);
    outset.right = Math.max(outset.right, extent + x);
    const corner = spreadRadius(radius, spread) + reach(blur) - spread;
    inside.top = Math.max(inside.top, corner + y);
    inside.bottom = Math.max(inside.bottom, corner - y);
    inside.left = Math.max(inside.left, corner + x);
    inside.right = Math.max(inside.right, corner - x);
  }
  for (const side of ['top', 'right', 'bottom', 'left'] as const) {
    outset[side] = Math.ceil(Math.max(0, outset[side]));
    inside[side] = Math.ceil(inside[side]) + 1;
  }
  // The box drawn holds both corners of a side and two pixels between them.
  const box = { width: inside.left + inside.right + 2, height: height ?? inside.top + inside.bottom + 2 };
  const upper = height === null ? inside.top : Math.floor(height / 2);
  const slice: Sides = {
    top: outset.top + upper,
    bottom: outset.bottom + (height === null ? inside.bottom : height - upper),
    left: outset.left + inside.left,
    right: outset.right + inside.right,
  };
  return { outset, box, slice, width: outset.left + box.width + outset.right, height: outset.top + box.height + outset.bottom };
}

const UNLIKELY_COLOR = '#010203';

function roundedBox(context: CanvasRenderingContext2D, x: number, y: number, width: number, height: number, radius: number) {
  context.beginPath();
  context.roundRect(x, y, width, height, Math.min(radius, width / 2, height / 2));
}

/**
 * Draws the shadow alone, as `box-shadow` draws it: each layer cast by its
 * shape from far outside the canvas, the last layer first, and nothing under
 * the box. False when the canvas refuses a colour.
 */
export function drawShadow(
  context: CanvasRenderingContext2D,
  layers: readonly ShadowLayer[],
  radius: number,
  geometry: ShadowGeometry,
  scale: number,
): boolean {
  const far = (geometry.width + geometry.height) * scale + 1000;
  const { left, top } = geometry.outset;
  for (const layer of [...layers].reverse()) {
    // A colour the canvas does not take leaves the one before.
    context.shadowColor = UNLIKELY_COLOR;
    context.shadowColor = layer.color;
    if (context.shadowColor === UNLIKELY_COLOR && layer.color.toLowerCase() !== UNLIKELY_COLOR) return false;
    // A shadow's blur and offset are in canvas pixels, whatever the transform.
    context.shadowBlur = layer.blur * scale;
    context.shadowOffsetX = layer.x * scale + far;
    context.shadowOffsetY = layer.y * scale;
    context.fillStyle = '#000';
    roundedBox(
      context,
      (left - layer.spread) * scale - far,
      (top - layer.spread) * scale,
      (geometry.box.width + 2 * layer.spread) * scale,
      (geometry.box.height + 2 * layer.spread) * scale,
      spreadRadius(radius, layer.spread) * scale,
    );
    context.fill();
  }
  context.shadowColor = 'transparent';
  context.globalCompositeOperation = 'destination-out';
  roundedBox(context, left * scale, top * scale, geometry.box.width * scale, geometry.box.height * scale, radius * scale);
  context.fill();
  context.globalCompositeOperation = 'source-over';
  return true;
}

/** The declarations of the element's ::before that shows the image (`url` in CSS). */
export function shadowImageRule(selector: string, url: string, geometry: ShadowGeometry, scale: number, border: Sides): string {
  const { outset, slice } = geometry;
  const px = (value: number) => `${value}px`;
  // Placed from the element's padding box, which lies inside its border.
  return (
    `${selector}::before { content: ""; position: absolute; z-index: -1; pointer-events: none; box-sizing: border-box; ` +
    `top: ${px(-outset.top - border.top)}; right: ${px(-outset.right - border.right)}; ` +
    `bottom: ${px(-outset.bottom - border.bottom)}; left: ${px(-outset.left - border.left)}; ` +
    `border-style: solid; border-color: transparent; ` +
    `border-width: ${px(slice.top)} ${px(slice.right)} ${px(slice.bottom)} ${px(slice.left)}; ` +
    `border-image: url("${url}") ${slice.top * scale} ${slice.right * scale} ${slice.bottom * scale} ${slice.left * scale} / ` +
    `${px(slice.top)} ${px(slice.right)} ${px(slice.bottom)} ${px(slice.left)} / 0 stretch; }`
  );
}

/**
 * The rule's border widths in px (none given: 0); null when one is not in
 * px. A shorthand that holds a variable (`border: 1px solid var(--line)`)
 * leaves its longhands unknown until an element uses it: its width is read
 * from the shorthand's own text.
 */
function borderWidths(style: CSSStyleDeclaration): Sides | null {
  const fromShorthand = (name: string): number | null | undefined => {
    const text = style.getPropertyValue(name).trim();
    if (!text) return undefined;
    const lengths = splitTopLevel(text, ' ').map(pixels).filter((value) => value !== null);
    return lengths.length === 1 ? lengths[0] : null;
  };
  const width = (side: 'top' | 'right' | 'bottom' | 'left'): number | null => {
    const longhand = style.getPropertyValue(`border-${side}-width`).trim();
    if (longhand) return pixels(longhand);
    for (const name of [`border-${side}`, 'border']) {
      const found = fromShorthand(name);
      if (found !== undefined) return found;
    }
    return style.getPropertyValue('border-width').trim() ? null : 0;
  };
  const sides = { top: width('top'), right: width('right'), bottom: width('bottom'), left: width('left') };
  return Object.values(sides).every((value) => value !== null) ? (sides as Sides) : null;
}

/** The one corner radius of all four corners, in px; null when they differ or are not in px. */
function cornerRadius(style: CSSStyleDeclaration): number | null {
  const corners = [style.borderTopLeftRadius, style.borderTopRightRadius, style.borderBottomRightRadius, style.borderBottomLeftRadius];
  const values = corners.map((corner) => pixels(corner.trim() || '0'));
  return values.every((value) => value !== null && value === values[0]) ? values[0] : null;
}

function* styleRules(sheets: Iterable<CSSStyleSheet>): Generator<{ rule: CSSStyleRule; sheet: CSSStyleSheet; index: number }> {
  for (const sheet of sheets) {
    let rules: CSSRuleList;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    for (let index = 0; index < rules.length; index++) {
      const rule = rules[index];
      if (rule instanceof CSSStyleRule) yield { rule, sheet, index };
    }
  }
}

/**
 * Draws the shadow of every rule that asks for it and shows it as an image;
 * gives the selectors done. A rule left as it was keeps its box shadow.
 */
export function installDrawnShadows(doc: Document | undefined = globalThis.document): string[] {
  const view = doc?.defaultView;
  if (!doc || !view || typeof view.CSSStyleRule === 'undefined') return [];
  const scale = Math.max(1, Math.ceil(view.devicePixelRatio || 1));
  const done: string[] = [];
  const wanted = [...styleRules([...doc.styleSheets])].filter(
    ({ rule }) => rule.style.getPropertyValue(SHADOW_DRAWING_PROPERTY).trim() === SHADOW_DRAWING_IMAGE,
  );
  // Inserted from the last, so that the indexes of the rules still to do hold.
  for (const { rule, sheet, index } of wanted.reverse()) {
    const layers = parseBoxShadow(rule.style.boxShadow);
    const border = borderWidths(rule.style);
    const radius = cornerRadius(rule.style);
    // A height given for the border box is the height the image is drawn at.
    const height = rule.style.boxSizing === 'border-box' && rule.style.height.trim() ? pixels(rule.style.height.trim()) : null;
    if (!layers || !border || radius === null) continue;
    const geometry = shadowGeometry(layers, radius, height);
    const canvas = doc.createElement('canvas');
    canvas.width = geometry.width * scale;
    canvas.height = geometry.height * scale;
    let context: CanvasRenderingContext2D | null = null;
    try {
      context = canvas.getContext('2d');
    } catch {
      context = null;
    }
    if (!context || typeof context.roundRect !== 'function' || !drawShadow(context, layers, radius, geometry, scale)) continue;
    const url = canvas.toDataURL('image/png');
    if (!url.startsWith('data:image/png')) continue;
    try {
      sheet.insertRule(shadowImageRule(rule.selectorText, url, geometry, scale, border), index + 1);
    } catch {
      continue;
    }
    rule.style.setProperty('box-shadow', 'none');
    if (!rule.style.position || rule.style.position === 'static') rule.style.setProperty('position', 'relative');
    done.push(rule.selectorText);
  }
  return done.reverse();
}
