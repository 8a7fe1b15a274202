import { describe, expect, test } from 'vitest';
import geist400 from '@fontsource/geist/400.css?raw';
import geist500 from '@fontsource/geist/500.css?raw';
import geist600 from '@fontsource/geist/600.css?raw';
import geist700 from '@fontsource/geist/700.css?raw';
import geistMono from '@fontsource/geist-mono/400.css?raw';
import awesomeRegular from '@fortawesome/fontawesome-free/css/regular.css?raw';
import awesomeSolid from '@fortawesome/fontawesome-free/css/solid.css?raw';
import awesomeBrands from '@fortawesome/fontawesome-free/css/brands.css?raw';
import { firstScreenFaces, loadFirstScreenFonts } from './first-fonts';

/** The faces a style sheet declares, as the engine lists them (a range's first part as the engine writes it). */
function declaredFaces(css: string) {
  return [...css.matchAll(/@font-face\s*{([^}]*)}/g)].map(([, body]) => {
    const field = (name: string) => new RegExp(`${name}:\\s*([^;]+);`).exec(body)?.[1].trim() ?? '';
    const range = field('unicode-range') || 'U+0-10FFFF';
    return {
      family: field('font-family'),
      weight: field('font-weight'),
      unicodeRange: range.replace(/U\+0000-00FF/i, 'U+0-ff'),
      loads: 0,
      load() {
        this.loads += 1;
        return Promise.resolve(this);
      },
    };
  });
}

const sheets = [geist400, geist500, geist600, geist700, geistMono, awesomeRegular, awesomeSolid, awesomeBrands];

describe('the first screen fonts', () => {
  test('of the faces the interface declares, only the Latin Geist at 400, 500 and 600 and the regular and solid icons load early', () => {
    const faces = sheets.flatMap(declaredFaces);
    const picked = firstScreenFaces(faces as unknown as FontFace[]).map((face) => `${face.family} ${face.weight}`);
    expect(picked.sort()).toEqual(['"Font Awesome 7 Free" 400', '"Font Awesome 7 Free" 900', "'Geist' 400", "'Geist' 500", "'Geist' 600"]);
    loadFirstScreenFonts(faces as unknown as FontFaceSet);
    expect(faces.filter((face) => face.loads === 1)).toHaveLength(5);
    expect(faces.filter((face) => face.loads > 1)).toHaveLength(0);
  });
});
