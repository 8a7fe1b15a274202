// String formats known to the schema library by name. `registerFormats` runs
// once at start-up, before any schema is compiled.

import { FormatRegistry } from '@sinclair/typebox';

const EMAIL =
  /^[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?$/i;

const DATE = /^(\d\d\d\d)-(\d\d)-(\d\d)$/;
const DAYS = [0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

const TIME = /^(\d\d):(\d\d):(\d\d(?:\.\d+)?)(z|([+-])(\d\d)(?::?(\d\d))?)?$/i;

const IPV4 = /^(?:(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)$/;
const HEX_GROUP = /^[0-9a-f]{1,4}$/i;

const URL_FORMAT = new RegExp(
  '^(?:https?|wss?|ftp)://' +
    '(?:\\S+(?::\\S*)?@)?' +
    '(?:' +
    // Public dotted IPv4 addresses only.
    '(?!(?:10|127)(?:\\.\\d{1,3}){3})' +
    '(?!(?:169\\.254|192\\.168)(?:\\.\\d{1,3}){2})' +
    '(?!172\\.(?:1[6-9]|2\\d|3[0-1])(?:\\.\\d{1,3}){2})' +
    '(?:[1-9]\\d?|1\\d\\d|2[01]\\d|22[0-3])' +
    '(?:\\.(?:1?\\d{1,2}|2[0-4]\\d|25[0-5])){2}' +
    '(?:\\.(?:[1-9]\\d?|1\\d\\d|2[0-4]\\d|25[0-4]))' +
    '|' +
    // Domain names of two labels or more; the last one has no digits.
    '(?:(?:[a-z0-9\\u00a1-\\uffff]+-)*[a-z0-9\\u00a1-\\uffff]+)' +
    '(?:\\.(?:[a-z0-9\\u00a1-\\uffff]+-)*[a-z0-9\\u00a1-\\uffff]+)*' +
    '(?:\\.[a-z\\u00a1-\\uffff]{2,})' +
    ')' +
    '(?::\\d{2,5})?' +
    '(?:/\\S*)?$',
  'i',
);

const CUID2 = /^[a-z0-9]{24}$/;

export function isEmail(value: string): boolean {
  return EMAIL.test(value);
}

function isLeapYear(year: number): boolean {
  return year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
}

export function isDate(value: string): boolean {
  const m = DATE.exec(value);
  if (!m) return false;
  const year = Number(m[1]);
  const month = Number(m[2]);
  const day = Number(m[3]);
  if (month < 1 || month > 12) return false;
  const length = month === 2 && isLeapYear(year) ? 29 : DAYS[month];
  return day >= 1 && day <= length;
}

export function isTime(value: string): boolean {
  const m = TIME.exec(value);
  if (!m) return false;
  const hour = Number(m[1]);
  const minute = Number(m[2]);
  const second = Number(m[3]);
  const sign = m[5] === '-' ? -1 : 1;
  const zoneHour = Number(m[6] ?? 0);
  const zoneMinute = Number(m[7] ?? 0);
  if (zoneHour > 23 || zoneMinute > 59) return false;
  if (hour <= 23 && minute <= 59 && second < 60) return true;
  // Only a leap second remains: 23:59:60 in UTC.
  const utcMinute = minute - zoneMinute * sign;
  const utcHour = hour - zoneHour * sign - (utcMinute < 0 ? 1 : 0);
  return (utcHour === 23 || utcHour === -1) && (utcMinute === 59 || utcMinute === -1) && second < 61;
}

const D0 = 48;

function digitsAt(value: string, start: number, count: number): number {
  let n = 0;
  for (let i = start; i < start + count; i++) {
    const d = value.charCodeAt(i) - D0;
    if (d < 0 || d > 9) return -1;
    n = n * 10 + d;
  }
  return n;
}

// The form this program writes, "2024-05-01T10:00:00.000Z", checked without
// splitting or regular expressions: documents hold three of these per item.
function canonicalDateTime(value: string): boolean | undefined {
  if (value.length !== 24 || value.charCodeAt(23) !== 90 /* Z */ || value.charCodeAt(10) !== 84 /* T */) return undefined;
  if (value[4] !== '-' || value[7] !== '-' || value[13] !== ':' || value[16] !== ':' || value[19] !== '.') return undefined;
  const year = digitsAt(value, 0, 4);
  const month = digitsAt(value, 5, 2);
  const day = digitsAt(value, 8, 2);
  const hour = digitsAt(value, 11, 2);
  const minute = digitsAt(value, 14, 2);
  const second = digitsAt(value, 17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || minute < 0 || second < 0 || digitsAt(value, 20, 3) < 0) {
    return undefined;
  }
  const length = month === 2 && isLeapYear(year) ? 29 : DAYS[month];
  if (day > length) return false;
  if (hour <= 23 && minute <= 59 && second <= 59) return true;
  return hour === 23 && minute === 59 && second === 60;
}

export function isDateTime(value: string): boolean {
  const quick = canonicalDateTime(value);
  if (quick !== undefined) return quick;
  const segments = value.split(/t|\s/i);
  return segments.length === 2 && isDate(segments[0]) && isTime(segments[1]);
}

export function isIPv4(value: string): boolean {
  return IPV4.test(value);
}

function countGroups(part: string, mayEndInIPv4: boolean): number {
  // Groups of one side of "::" (or of the whole address); -1 when malformed.
  if (part === '') return 0;
  const groups = part.split(':');
  let count = 0;
  for (let i = 0; i < groups.length; i++) {
    const group = groups[i];
    if (mayEndInIPv4 && i === groups.length - 1 && group.includes('.')) {
      if (!IPV4.test(group)) return -1;
      count += 2;
    } else if (HEX_GROUP.test(group)) {
      count += 1;
    } else {
      return -1;
    }
  }
  return count;
}

export function isIPv6(value: string): boolean {
  const halves = value.split('::');
  if (halves.length > 2) return false;
  if (halves.length === 1) return countGroups(value, true) === 8;
  const [left, right] = halves;
  const leftCount = countGroups(left, false);
  const rightCount = countGroups(right, true);
  if (leftCount < 0 || rightCount < 0) return false;
  // "::" stands for at least one group of zeros.
  return leftCount + rightCount <= 7;
}

export function isUrl(value: string): boolean {
  return URL_FORMAT.test(value);
}

export function isCuid2(value: string): boolean {
  return CUID2.test(value);
}

/** Registers the eight named string formats with the schema library. */
export function registerFormats(): void {
  FormatRegistry.Set('email', isEmail);
  FormatRegistry.Set('date-time', isDateTime);
  FormatRegistry.Set('time', isTime);
  FormatRegistry.Set('date', isDate);
  FormatRegistry.Set('ipv4', isIPv4);
  FormatRegistry.Set('ipv6', isIPv6);
  FormatRegistry.Set('url', isUrl);
  FormatRegistry.Set('cuid2', isCuid2);
}

/** Registers the formats unless that has been done; schemas compile after it. */
export function ensureFormats(): void {
  if (!FormatRegistry.Has('cuid2')) registerFormats();
}
