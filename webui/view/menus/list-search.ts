// The list search of the command menu: no letter-skipping fuzzy matching,
// only the query found in a text (or every word of a query of several words
// found as whole words), ranked by where it is found. Texts and query are
// compared lower-cased, without accents and without blanks at their ends;
// the highlights are character offsets into the original texts.

/** First and last character (inclusive) of a matched stretch. */
export type HighlightRange = [number, number];

export interface ListMatch<T> {
  element: T;
  /** One list per searched text, empty for a text that did not match. */
  ranges: HighlightRange[][];
}

// Letters that no decomposition takes apart.
const FOLDED: Readonly<Record<string, string>> = {
  ł: 'l',
  đ: 'd',
  ø: 'o',
  ħ: 'h',
  ı: 'i',
  ŧ: 't',
  æ: 'ae',
  œ: 'oe',
  ß: 'ss',
};

/** Blanks and marks after which a match counts as the start of a word. */
const SEPARATORS = new Set([' ', '\u00a0', '\t', '[', ']', '(', ')', '-', '\u2013', '\u2014', "'", '\u2018', '\u2019', '"', '\u201c', '\u201d']);
/** What parts a text into its words. */
const WORD_BREAKS = new Set([...SEPARATORS, '\n', '\r', ',', '.', ';', ':', '!', '?', '/', '\\']);

/** A text in its comparison form, with the original offsets of each of its characters. */
interface Folded {
  text: string;
  starts: number[];
  ends: number[];
}

function fold(original: string): Folded {
  let text = '';
  const starts: number[] = [];
  const ends: number[] = [];
  let offset = 0;
  for (const character of original) {
    const last = offset + character.length - 1;
    const lower = character.toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '');
    // A mark that disappears belongs to the letter before it.
    if (lower === '' && ends.length > 0) ends[ends.length - 1] = last;
    for (const part of lower) {
      const mapped = FOLDED[part] ?? part;
      for (const piece of mapped) {
        text += piece;
        starts.push(offset);
        ends.push(last);
      }
    }
    offset += character.length;
  }
  // Blanks at both ends do not count.
  let from = 0;
  let to = text.length;
  while (from < to && /\s/.test(text[from])) from++;
  while (to > from && /\s/.test(text[to - 1])) to--;
  return { text: text.slice(from, to), starts: starts.slice(from, to), ends: ends.slice(from, to) };
}

/** The query in its comparison form. */
export function foldQuery(query: string): string {
  return fold(query).text;
}

function rangeOf(folded: Folded, at: number, length: number): HighlightRange {
  return [folded.starts[at], folded.ends[at + length - 1]];
}

/** Where each word of the text starts, with its length. */
function wordsOf(text: string): { at: number; word: string }[] {
  const words: { at: number; word: string }[] = [];
  let start = -1;
  for (let i = 0; i <= text.length; i++) {
    const breaks = i === text.length || WORD_BREAKS.has(text[i]) || /\s/.test(text[i]);
    if (breaks) {
      if (start >= 0) words.push({ at: start, word: text.slice(start, i) });
      start = -1;
    } else if (start < 0) start = i;
  }
  return words;
}

/** Rank of one text for the query (lower is better) and its highlights; null when it does not match. */
function matchText(original: string, query: string, queryWords: string[]): { rank: number; ranges: HighlightRange[] } | null {
  const folded = fold(original);
  const text = folded.text;
  if (text.length === 0) return null;
  let best: { rank: number; ranges: HighlightRange[] } | null = null;
  const offer = (rank: number, ranges: HighlightRange[]) => {
    if (best === null || rank < best.rank) best = { rank, ranges };
  };

  const first = text.indexOf(query);
  if (first >= 0) {
    if (text === query) offer(1, [rangeOf(folded, 0, text.length)]);
    else if (first === 0) offer(2, [rangeOf(folded, 0, query.length)]);
    else {
      let afterSeparator = -1;
      for (let at = first; at >= 0; at = text.indexOf(query, at + 1)) {
        if (SEPARATORS.has(text[at - 1])) {
          afterSeparator = at;
          break;
        }
      }
      if (afterSeparator >= 0) offer(3, [rangeOf(folded, afterSeparator, query.length)]);
      else offer(5, [rangeOf(folded, first, query.length)]);
    }
  }

  if (queryWords.length > 1) {
    const words = wordsOf(text);
    const used = new Set<number>();
    const ranges: HighlightRange[] = [];
    let all = true;
    for (const wanted of queryWords) {
      const found = words.find((candidate) => candidate.word === wanted && !used.has(candidate.at));
      if (!found) {
        all = false;
        break;
      }
      used.add(found.at);
      ranges.push(rangeOf(folded, found.at, wanted.length));
    }
    if (all) {
      // Two words rank just above a match anywhere; more words rank below it.
      const rank = queryWords.length === 2 ? 4 : 5 + (queryWords.length - 2) / 100;
      offer(rank, ranges.sort((a, b) => a[0] - b[0]));
    }
  }
  return best;
}

/**
 * The elements of `list` that match `query`, best first (ties keep the list
 * order), each with its highlights per text. An empty query gives every
 * element in list order without highlights; a query of blanks gives none.
 */
export function searchList<T>(list: readonly T[], query: string, textsOf: (element: T) => readonly string[]): ListMatch<T>[] {
  if (query === '') return list.map((element) => ({ element, ranges: textsOf(element).map(() => []) }));
  const folded = foldQuery(query);
  if (folded === '') return [];
  const words = folded.split(/\s+/).filter((word) => word !== '');

  const matches: { match: ListMatch<T>; rank: number; index: number }[] = [];
  list.forEach((element, index) => {
    let rank = Infinity;
    const ranges = textsOf(element).map((text) => {
      const found = matchText(text, folded, words);
      if (!found) return [];
      rank = Math.min(rank, found.rank);
      return found.ranges;
    });
    if (rank !== Infinity) matches.push({ match: { element, ranges }, rank, index });
  });
  matches.sort((a, b) => a.rank - b.rank || a.index - b.index);
  return matches.map((entry) => entry.match);
}
