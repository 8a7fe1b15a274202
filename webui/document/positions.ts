// Order keys: the fractional indexing scheme over 0-9A-Za-z with a head letter
// that gives the length of the integer part (a-z for the ordinary range, A-Z
// below it). Siblings sort by plain comparison of their keys.

import { generateNKeysBetween } from 'fractional-indexing';

const DIGITS = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
const SMALLEST_INTEGER = 'A' + '0'.repeat(26);

const IS_DIGIT = new Uint8Array(128);
for (let i = 0; i < DIGITS.length; i++) IS_DIGIT[DIGITS.charCodeAt(i)] = 1;

function integerLength(head: number): number {
  if (head >= 97 && head <= 122) return head - 97 + 2; // a..z
  if (head >= 65 && head <= 90) return 90 - head + 2; // Z..A
  return 0;
}

/** Why `key` is not an order key of the scheme, or null when it is one. */
function orderKeyProblem(key: unknown): string | null {
  if (typeof key !== 'string' || key.length === 0) return 'invalid order key: ' + String(key);
  const length = integerLength(key.charCodeAt(0));
  if (length === 0) return 'invalid order key head: ' + key[0];
  if (key.length < length || key === SMALLEST_INTEGER) return 'invalid order key: ' + key;
  for (let i = 1; i < key.length; i++) {
    const c = key.charCodeAt(i);
    if (c >= 128 || IS_DIGIT[c] === 0) return 'invalid order key: ' + key;
  }
  if (key.length > length && key.charCodeAt(key.length - 1) === 48) return 'invalid order key: ' + key;
  return null;
}

export function isValidOrderKey(key: unknown): key is string {
  return orderKeyProblem(key) === null;
}

function checkBound(key: string | null): string | null {
  if (key === null) return null;
  const problem = orderKeyProblem(key);
  if (problem) throw new Error(problem);
  return key;
}

function keysBetween(lower: string | null, upper: string | null, count: number): string[] {
  if (count <= 0) return [];
  checkBound(lower);
  // A stored key that is not a key of the scheme counts as the end of its
  // sibling list, so "before it" means "with no upper bound".
  const high = isValidOrderKey(upper) ? upper : null;
  if (lower !== null && high !== null && lower >= high) throw new Error(lower + ' >= ' + high);
  return generateNKeysBetween(lower, high, count);
}

/** `count` ascending keys for an empty sibling list. */
export function generatePositions(count: number): string[] {
  return keysBetween(null, null, count);
}

/** `count` ascending keys, all greater than `key`. */
export function generatePositionsAfter(key: string, count: number): string[] {
  return keysBetween(key, null, count);
}

/** `count` ascending keys, all smaller than `key`. */
export function generatePositionsBefore(key: string, count: number): string[] {
  if (!isValidOrderKey(key)) checkBound(key);
  return keysBetween(null, key, count);
}

/** `count` ascending keys strictly between `lower` and `upper`. */
export function generatePositionsBetween(lower: string, upper: string, count: number): string[] {
  return keysBetween(lower, upper, count);
}

export interface Positioned {
  readonly position: string;
  /** Siblings that share a key are ordered by id. */
  readonly id?: string;
}

function rank(item: Positioned): number {
  const cached = (item as { positionIsValid?: boolean }).positionIsValid;
  const valid = cached !== undefined ? cached : isValidOrderKey(item.position);
  return valid ? 0 : 1;
}

/**
 * -1, 1 or 0 by plain comparison of the positions, then of the ids: siblings
 * that share a key (a file written elsewhere may hold them) come in one order
 * wherever they are listed. Positions that are not keys of the scheme sort
 * after every valid one (the end of the list).
 */
export function compareByPosition(a: Positioned, b: Positioned): number {
  const ra = rank(a);
  const rb = rank(b);
  if (ra !== rb) return ra - rb;
  const pa = a.position;
  const pb = b.position;
  if (pa !== pb) return pa < pb ? -1 : 1;
  const ia = a.id ?? '';
  const ib = b.id ?? '';
  return ia < ib ? -1 : ia > ib ? 1 : 0;
}

/** Sorts the list in place (stable for equal keys and ids) and gives the same list back. */
export function sortByPosition<T extends Positioned>(list: T[]): T[] {
  return list.sort(compareByPosition);
}

/** Where `key` goes in a sorted list: after every entry that sorts before it. */
export function insertionPoint(list: readonly Positioned[], key: Positioned): number {
  let low = 0;
  let high = list.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (compareByPosition(list[middle], key) < 0) low = middle + 1;
    else high = middle;
  }
  return low;
}

/**
 * The index of `entry` in a sorted list, looked for where `key` sorts (its
 * own key, or its place before a change of its key), else through the whole
 * list; -1 when it is not there.
 */
export function indexInSortedList<T extends Positioned>(list: readonly T[], entry: T, key: Positioned = entry): number {
  const at = insertionPoint(list, key);
  if (list[at] === entry) return at;
  return list.indexOf(entry);
}
