import { describe, expect, test } from 'vitest';
import { parseBoxShadow, shadowGeometry, spreadRadius } from './drawn-shadows';

const MENU = [
  { x: 0, y: 20, blur: 25, spread: -5, color: 'rgb(0 0 0 / 0.35)' },
  { x: 0, y: 8, blur: 10, spread: -6, color: 'rgb(0 0 0 / 0.35)' },
];

describe('parseBoxShadow', () => {
  test.each([
    ['as written', '0 20px 25px -5px rgb(0 0 0 / 0.35), 0 8px 10px -6px rgb(0 0 0 / 0.35)', MENU],
    [
      'as the engine gives it back, colour first',
      'rgba(0, 0, 0, 0.35) 0px 20px 25px -5px, rgba(0, 0, 0, 0.35) 0px 8px 10px -6px',
      MENU.map((layer) => ({ ...layer, color: 'rgba(0, 0, 0, 0.35)' })),
    ],
    ['two lengths', '#000 2px 3px', [{ x: 2, y: 3, blur: 0, spread: 0, color: '#000' }]],
    ['a named colour and fractions', '1.5px -0.5px .5px black', [{ x: 1.5, y: -0.5, blur: 0.5, spread: 0, color: 'black' }]],
  ])('%s', (_, value, layers) => {
    expect(parseBoxShadow(value)).toEqual(layers);
  });

  test.each([
    ['none', 'none'],
    ['empty', ''],
    ['an inset shadow', 'inset 0 1px 2px #000'],
    ['lengths not in px', '0 1em 2em #000'],
    ['no colour', '0 1px 2px'],
    ['one length', '1px #000'],
    ['two colours', '0 1px red blue'],
    ['a negative blur', '0 1px -2px #000'],
  ])('%s cannot be drawn', (_, value) => {
    expect(parseBoxShadow(value)).toBeNull();
  });
});

describe('spreadRadius', () => {
  test.each([
    [8, -5, 3],
    [8, -10, 0],
    [0, 4, 0],
    [8, 4, 12],
    // A radius smaller than the spread grows by less than the spread.
    [2, 4, 2 + 4 * (1 + (0.5 - 1) ** 3)],
  ])('radius %d with spread %d', (radius, spread, expected) => {
    expect(spreadRadius(radius, spread)).toBeCloseTo(expected, 10);
  });
});

describe('shadowGeometry', () => {
  test("the floating menu's shadow reaches below more than above, and as far on both sides", () => {
    const geometry = shadowGeometry(MENU, 8, 40);
    // The larger layer: its reach (1.5 × 25) shrunk by the spread, moved down by 20.
    expect(geometry.outset).toEqual({ top: 13, right: 33, bottom: 53, left: 33 });
    // A box of fixed height is drawn at that height and cut across its middle.
    expect(geometry.box.height).toBe(40);
    expect(geometry.slice.top + geometry.slice.bottom).toBe(geometry.height);
    expect(geometry.height).toBe(13 + 40 + 53);
  });

  test('a box of any height is cut with a middle part on each axis that no corner reaches', () => {
    const layers = [{ x: 0, y: 10, blur: 15, spread: -3, color: '#000' }];
    const geometry = shadowGeometry(layers, 8, null);
    const { slice, outset, box } = geometry;
    // The corner parts hold the corner's shape, its offset and the blur's reach.
    const corner = spreadRadius(8, -3) + 1.5 * 15 + 3;
    expect(slice.left - outset.left).toBeGreaterThanOrEqual(corner);
    // Cast downwards, the shape's top corners lie lower and its bottom ones higher.
    expect(slice.top - outset.top).toBeGreaterThanOrEqual(corner + 10);
    expect(slice.bottom - outset.bottom).toBeGreaterThanOrEqual(corner - 10);
    expect(slice.bottom - outset.bottom).toBeLessThan(slice.top - outset.top);
    expect(geometry.width - slice.left - slice.right).toBeGreaterThan(0);
    expect(geometry.height - slice.top - slice.bottom).toBeGreaterThan(0);
    expect(geometry.width).toBe(outset.left + box.width + outset.right);
  });

  test('a shadow cast sideways reaches further on its own side', () => {
    const geometry = shadowGeometry([{ x: 6, y: 0, blur: 4, spread: 0, color: '#000' }], 0, null);
    expect(geometry.outset.right).toBe(12);
    expect(geometry.outset.left).toBe(0);
  });
});
