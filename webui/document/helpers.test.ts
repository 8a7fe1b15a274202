import { describe, expect, test } from 'vitest';
import { checks } from './document-file';
import { isDate, isDateTime, isCuid2, isEmail, isIPv4, isIPv6, isTime, isUrl } from './formats';
import { createItemId } from './identifiers';
import { getFileName, shortenPath } from './paths';
import {
  compareByPosition,
  generatePositions,
  generatePositionsAfter,
  generatePositionsBefore,
  generatePositionsBetween,
  isValidOrderKey,
  sortByPosition,
} from './positions';
import { tryCatch, tryCatchAsync, validateOrThrow } from './validation';

describe('formats', () => {
  test.each([
    ['2024-02-29', true],
    ['2000-02-29', true],
    ['2023-02-29', false],
    ['2100-02-29', false],
    ['2024-04-31', false],
    ['2024-13-01', false],
  ])('date %s', (value, ok) => expect(isDate(value)).toBe(ok));

  test.each([
    ['12:00:00', true],
    ['23:59:60Z', true],
    ['00:59:60+01:00', true],
    ['23:59:60+01:00', false],
    ['24:00:00', false],
    ['10:00:00+24:00', false],
    ['10:00:00.123-0530', true],
  ])('time %s', (value, ok) => expect(isTime(value)).toBe(ok));

  test.each([
    ['2024-05-01T10:00:00.000Z', true],
    ['2024-05-01t10:00:00Z', true],
    ['2024-05-01 10:00:00', true],
    ['2024-05-01T10:00:00ZT', false],
    ['2024-05-01T10:00:00Z ', false],
    ['2024-05-01', false],
    ['2024-02-29T23:59:60.000Z', true],
    ['2023-02-29T10:00:00.000Z', false],
    ['2024-01-01T24:00:00.000Z', false],
    ['2024-01-01T12:00:60.000Z', false],
  ])('date-time %j', (value, ok) => expect(isDateTime(value)).toBe(ok));

  test.each([
    ['abcdefghijklmnopqrstuvwx', true],
    ['0bcdefghijklmnopqrstuvwx', true],
    ['abcdefghijklmnopqrstuvw', false],
    ['abcdefghijklmnopqrstuvwxy', false],
    ['Abcdefghijklmnopqrstuvwx', false],
  ])('cuid2 %s', (value, ok) => expect(isCuid2(value)).toBe(ok));

  test.each([
    [isEmail, 'first.last+tag@mail.example.org', true],
    [isEmail, 'first..last@example.org', false],
    [isEmail, 'user@-example.org', false],
    [isIPv4, '192.168.0.1', true],
    [isIPv4, '192.168.00.1', false],
    [isIPv4, '256.1.1.1', false],
    [isIPv6, '2001:db8:0:0:0:0:2:1', true],
    [isIPv6, '2001:db8::2:1', true],
    [isIPv6, '::', true],
    [isIPv6, '::ffff:192.0.2.1', true],
    [isIPv6, '1:2:3:4:5:6:7:8:9', false],
    [isIPv6, '1::2::3', false],
    [isIPv6, '1:2:3:4:5:6:7:8::', false],
    [isUrl, 'https://example.com/path?q=1', true],
    [isUrl, 'ftp://user:pw@files.example.com:2121', true],
    [isUrl, 'http://8.8.8.8', true],
    [isUrl, 'http://192.168.1.1', false],
    [isUrl, 'http://10.0.0.1', false],
    [isUrl, 'http://example.c0m', false],
    [isUrl, 'https://example.com?q=1', false],
    [isUrl, 'mailto://example.com', false],
  ])('%o %s', (check, value, ok) => expect(check(value)).toBe(ok));
});

describe('identifiers', () => {
  const COUNT = 100_000;
  const ids = Array.from({ length: COUNT }, () => createItemId());

  test('24 lower-case letters and digits, a letter first, all different', () => {
    expect(new Set(ids).size).toBe(COUNT);
    expect(ids.filter((value) => !/^[a-z][a-z0-9]{23}$/.test(value) || !isCuid2(value))).toEqual([]);
  });

  test('every place takes each of its characters about equally often', () => {
    // 26 letters first, then 36 letters and digits: within 12 % of the even share
    // (about 6 standard deviations), so a biased or repeating source shows.
    for (let place = 0; place < 24; place++) {
      const counts = new Map<string, number>();
      for (const value of ids) counts.set(value[place], (counts.get(value[place]) ?? 0) + 1);
      const alphabet = place === 0 ? 26 : 36;
      expect(counts.size).toBe(alphabet);
      const even = COUNT / alphabet;
      for (const count of counts.values()) expect(Math.abs(count - even) / even).toBeLessThan(0.12);
    }
  });
});

describe('order keys', () => {
  test('the first keys are a0, a1, ... and they count on from a stored key', () => {
    expect(generatePositions(3)).toEqual(['a0', 'a1', 'a2']);
    expect(generatePositionsAfter('a0', 3)).toEqual(['a1', 'a2', 'a3']);
    expect(generatePositionsAfter('az', 1)).toEqual(['b00']);
    expect(generatePositions(0)).toEqual([]);
  });

  test.each([
    ['a0', 'a1', 1],
    ['a0', 'a1', 5],
    ['a1', 'a1V', 3],
    ['Zz', 'a0', 2],
    ['a0V', 'b00', 4],
  ])('keys between neighbours %s and %s', (lower, upper, n) => {
    const keys = generatePositionsBetween(lower, upper, n);
    expect(keys).toHaveLength(n);
    const all = [lower, ...keys, upper];
    for (let i = 1; i < all.length; i++) expect(all[i - 1] < all[i]).toBe(true);
    keys.forEach((k) => expect(isValidOrderKey(k)).toBe(true));
  });

  test('keys before a key stay below it, in ascending order', () => {
    const keys = generatePositionsBefore('a0', 3);
    expect(keys).toEqual([...keys].sort());
    expect(keys.every((k) => k < 'a0')).toBe(true);
  });

  test.each([
    [() => generatePositionsBetween('a1', 'a1', 1), 'a1 >= a1'],
    [() => generatePositionsBetween('a2', 'a1', 1), 'a2 >= a1'],
    [() => generatePositionsAfter('', 1), 'invalid order key: '],
    [() => generatePositionsAfter('!x', 1), 'invalid order key head: !'],
    [() => generatePositionsAfter('a10', 1), 'invalid order key: a10'],
    [() => generatePositionsAfter('b0', 1), 'invalid order key: b0'],
    [() => generatePositionsBefore('', 1), 'invalid order key: '],
  ])('refused bound %#', (call, message) => {
    expect(call).toThrow(message);
  });

  test('a stored upper neighbour that is not a key counts as the end of the list', () => {
    expect(generatePositionsBetween('a1', '', 2)).toEqual(['a2', 'a3']);
    expect(generatePositionsBetween('a1', 'not a key', 1)).toEqual(['a2']);
  });

  test('sorting: plain comparison, stable, keys that are not keys last', () => {
    const items = [
      { position: 'a1', n: 1 },
      { position: '', n: 2 },
      { position: 'Zz', n: 3 },
      { position: 'a1', n: 4 },
      { position: 'a0V', n: 5 },
      { position: 'zzz?', n: 6 },
    ];
    expect(sortByPosition(items.slice()).map((i) => i.n)).toEqual([3, 5, 1, 4, 2, 6]);
    expect(compareByPosition({ position: 'a0' }, { position: 'a1' })).toBe(-1);
    expect(compareByPosition({ position: 'a1' }, { position: 'a0' })).toBe(1);
    expect(compareByPosition({ position: 'a1' }, { position: 'a1' })).toBe(0);
  });
});

describe('result pairs and validation', () => {
  test('tryCatch and tryCatchAsync give (error, value)', async () => {
    expect(tryCatch(() => 3)).toEqual([null, 3]);
    const boom = new Error('boom');
    expect(tryCatch(() => { throw boom; })).toEqual([boom, undefined]);
    expect(await tryCatchAsync(async () => 4)).toEqual([null, 4]);
    expect(await tryCatchAsync(() => Promise.reject(boom))).toEqual([boom, undefined]);
  });

  test('validateOrThrow gives the value back or throws the error list', () => {
    expect(validateOrThrow(checks.text(), 'x')).toBe('x');
    let message = '';
    try {
      validateOrThrow(checks.finished(), 'yes');
    } catch (e) {
      message = (e as Error).message;
    }
    expect(message.startsWith('Validation failed: [')).toBe(true);
    const list = JSON.parse(message.slice('Validation failed: '.length));
    expect(list[0]).toMatchObject({ path: '', value: 'yes', message: 'Expected boolean' });
    expect(() => validateOrThrow(checks.parentId(), 'Nope')).toThrow(/Expected union value/);
    expect(validateOrThrow(checks.parentId(), 'trash')).toBe('trash');
  });
});

describe('paths', () => {
  test.each([
    ['/home/user/list.vel', '/home/user'],
    ['/home/user/documents/projects/2024/list.vel', '/home/.../2024'],
    ['C:\\Users\\user\\Documents\\Projects\\2024\\list.vel', 'C:\\Users\\...\\2024'],
    ['a-single-name-without-any-separator-at-all.vel', 'a-single-name-without-any-separator-at-all.vel'],
  ])('shortenPath(%s, 30)', (path, shown) => expect(shortenPath(path, 30)).toBe(shown));

  test.each([
    ['/home/user/list.vel', 'list.vel'],
    ['/home/user/', 'user'],
    ['C:\\docs\\a.vel', 'a.vel'],
    ['', ''],
  ])('getFileName(%j)', (path, name) => expect(getFileName(path)).toBe(name));
});
