// The font faces the first screen draws with, asked for as soon as the
// interface's script runs. The engine asks for a face only when a layout
// first needs it: the files dialog's text and icons were drawn in a fallback
// and drawn again a frame or two later, once their faces had arrived.

/** Each family with the weights the first screen uses; Geist in its Latin subset only. */
export const FIRST_SCREEN_FACES: readonly { family: string; weights: readonly string[]; latinOnly: boolean }[] = [
  { family: 'Geist', weights: ['400', '500', '600'], latinOnly: true },
  { family: 'Font Awesome 7 Free', weights: ['400', '900'], latinOnly: false },
];

/** The subset that holds Basic Latin, as the engine writes its range. */
const isLatin = (face: FontFace) => /^U\+0{1,4}-0{0,2}FF\b/i.test(face.unicodeRange);

const unquoted = (family: string) => family.replace(/^["']|["']$/g, '');

/** The declared faces the first screen needs. */
export function firstScreenFaces(fonts: Iterable<FontFace>): FontFace[] {
  return [...fonts].filter((face) =>
    FIRST_SCREEN_FACES.some(
      (wanted) =>
        wanted.family === unquoted(face.family) && wanted.weights.includes(face.weight) && (!wanted.latinOnly || isLatin(face)),
    ),
  );
}

/** Starts loading those faces; a face that fails stays in the fallback, as it would without this. */
export function loadFirstScreenFonts(fonts: FontFaceSet | undefined = globalThis.document?.fonts): void {
  if (!fonts) return;
  for (const face of firstScreenFaces(fonts)) face.load().catch(() => undefined);
}
