import { describe, expect, test } from 'vitest';
import { searchList, type HighlightRange } from './list-search';

const search = (texts: string[], query: string) => searchList(texts, query, (text) => [text]);
const order = (texts: string[], query: string) => search(texts, query).map((match) => match.element);
const marked = (text: string, ranges: HighlightRange[]) => ranges.map(([a, b]) => text.slice(a, b + 1));

describe('list search', () => {
  test('ranks: the whole text, its beginning, after a separator, two whole words, anywhere, three words', () => {
    const texts = [
      'unsorted heap', // anywhere
      'file to sort items', // two whole words, "sort" after a blank
      'items sort', // two whole words (not in that order), "sort" after a blank
      'Sort', // the whole text
      'sorting drawer', // the beginning
      'report (sort) kit', // after a bracket
    ];
    expect(order(texts, 'sort')).toEqual(['Sort', 'sorting drawer', 'file to sort items', 'items sort', 'report (sort) kit', 'unsorted heap']);
    expect(order(['a sort of items', 'sort items here', 'itemssort'], 'sort items')).toEqual([
      'sort items here',
      'a sort of items',
    ]);
    // Three words rank below a text that merely contains the query.
    expect(order(['c b a', 'xa b cx'], 'a b c')).toEqual(['xa b cx', 'c b a']);
    expect(order(['xa b cx', 'b a'], 'a b')).toEqual(['b a', 'xa b cx']);
  });

  test('ties keep the list order; an empty query gives everything unmarked; blanks give nothing', () => {
    expect(order(['b sort', 'a sort'], 'sort')).toEqual(['b sort', 'a sort']);
    expect(search(['x', 'y'], '')).toEqual([
      { element: 'x', ranges: [[]] },
      { element: 'y', ranges: [[]] },
    ]);
    expect(search(['x', 'y'], '   ')).toEqual([]);
  });

  test('case, accents and blanks at the ends do not count; highlights point into the original text', () => {
    const composed = '  Le Caf\u00e9 Noir';
    const [cafe] = search([composed], ' CAFE ');
    expect(marked(composed, cafe.ranges[0])).toEqual(['Caf\u00e9']);
    const decomposed = 'Cafe\u0301 au lait';
    expect(marked(decomposed, search([decomposed], 'café')[0].ranges[0])).toEqual(['Cafe\u0301']);
    expect(order(['Łódź', 'Ñandú'], 'lodz')).toEqual(['Łódź']);
    expect(order(['Łódź', 'Ñandú'], 'nandu')).toEqual(['Ñandú']);
    const [equal] = search(['  Sort  '], 'sort');
    expect(marked('  Sort  ', equal.ranges[0])).toEqual(['Sort']);
  });

  test('each word of a multi-word match is highlighted once, in text order', () => {
    const text = 'items to sort, then more items';
    const [match] = search([text], 'sort items');
    expect(match.ranges[0]).toEqual([
      [0, 4],
      [9, 12],
    ]);
    const [words] = search(['sort then items'], 'items sort');
    expect(marked('sort then items', words.ranges[0])).toEqual(['sort', 'items']);
  });

  test('an element matches on any of its texts and carries the highlights of each text that matched', () => {
    const files = [
      { name: 'groceries.vel', path: '/home/me/lists/groceries.vel' },
      { name: 'work.vel', path: '/home/me/groceries/work.vel' },
    ];
    const matches = searchList(files, 'groceries', (file) => [file.name, file.path]);
    expect(matches.map((match) => match.element.name)).toEqual(['groceries.vel', 'work.vel']);
    expect(matches[1].ranges[0]).toEqual([]);
    expect(marked(files[1].path, matches[1].ranges[1])).toEqual(['groceries']);
  });
});
