// New item identifiers: 24 characters, a lower-case letter first, then 23
// lower-case letters or digits, every character drawn uniformly from the
// platform's cryptographic random source (`crypto.getRandomValues`).
//
// 26 x 36^23 (about 2^123.7) identifiers are possible, so the chance that any
// two of a billion identifiers made anywhere are the same is below 10^-18,
// and an identifier tells nothing about the ones made before or after it.
// The random bytes are fetched a few kilobytes at a time and turned into
// characters by rejection (a byte is used only below the largest multiple of
// the alphabet's size), which keeps every character uniform; an identifier
// costs a fraction of a microsecond, so pasting or generating tens of
// thousands of items spends no noticeable time here.

const DIGITS = 'abcdefghijklmnopqrstuvwxyz0123456789';
const LETTERS = 26;
const LENGTH = 24;
/** Bytes below these bounds map evenly onto 26 letters or 36 characters. */
const LETTER_BOUND = 256 - (256 % LETTERS); // 234
const DIGIT_BOUND = 256 - (256 % DIGITS.length); // 252

const BATCH = 4096;
const bytes = new Uint8Array(BATCH);
let next = BATCH;

function randomByte(): number {
  if (next === BATCH) {
    globalThis.crypto.getRandomValues(bytes);
    next = 0;
  }
  return bytes[next++];
}

const CODES = Uint8Array.from(DIGITS, (c) => c.charCodeAt(0));
const codes = new Array<number>(LENGTH);

/** A new item identifier: 24 lower-case letters and digits, a letter first. */
export function createItemId(): string {
  // The character codes first, then the text in one step: building it a
  // character at a time costs several times as much before the engine has
  // compiled this function, which is when a template or a paste makes
  // tens of thousands of identifiers in a row.
  let byte = randomByte();
  while (byte >= LETTER_BOUND) byte = randomByte();
  codes[0] = CODES[byte % LETTERS];
  for (let at = 1; at < LENGTH; ) {
    byte = randomByte();
    if (byte < DIGIT_BOUND) codes[at++] = CODES[byte % DIGITS.length];
  }
  return String.fromCharCode(
    codes[0], codes[1], codes[2], codes[3], codes[4], codes[5], codes[6], codes[7], codes[8], codes[9], codes[10],
    codes[11], codes[12], codes[13], codes[14], codes[15], codes[16], codes[17], codes[18], codes[19], codes[20],
    codes[21], codes[22], codes[23],
  );
}
