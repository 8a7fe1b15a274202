// The document file: a JSON array of item records, and the schemas that
// describe one record and the whole document.

import { Type, type Static, type TSchema } from '@sinclair/typebox';
import { TypeCompiler, type TypeCheck } from '@sinclair/typebox/compiler';
import { ensureFormats } from './formats';

/** A time: a time value set during this run, or the text read from a file. */
export type TimeValue = Date | string | null;

export interface PlainItem {
  id: string;
  parent_id: string;
  position: string;
  text: string;
  finished: boolean;
  finishedAt: TimeValue;
  createdAt: TimeValue;
  updatedAt: TimeValue;
}

export type ItemKey = keyof PlainItem;

/** The eight record keys, in the order in which a record is written. */
export const ITEM_KEYS: ReadonlySet<ItemKey> = new Set<ItemKey>([
  'id',
  'parent_id',
  'position',
  'text',
  'finished',
  'finishedAt',
  'createdAt',
  'updatedAt',
]);

export const parentIdSchema = Type.Union([
  Type.String({ format: 'cuid2' }),
  Type.Literal('root'),
  Type.Literal('trash'),
]);
export const positionSchema = Type.String();
export const textSchema = Type.String();
export const finishedSchema = Type.Boolean();
export const timeSchema = Type.Union([Type.String({ format: 'date-time' }), Type.Null()]);

export const itemSchema = Type.Object({
  id: Type.String({ format: 'cuid2' }),
  parent_id: parentIdSchema,
  position: positionSchema,
  text: Type.Optional(textSchema),
  finished: Type.Optional(finishedSchema),
  finishedAt: Type.Optional(timeSchema),
  createdAt: Type.Optional(timeSchema),
  updatedAt: Type.Optional(timeSchema),
});

export const documentSchema = Type.Array(itemSchema);

export type ItemRecord = Static<typeof itemSchema>;

function lazyCheck<T extends TSchema>(schema: T): () => TypeCheck<T> {
  let compiled: TypeCheck<T> | undefined;
  return () => {
    if (!compiled) {
      ensureFormats();
      compiled = TypeCompiler.Compile(schema);
    }
    return compiled;
  };
}

/** Compiled checks, built on first use (after the formats are registered). */
export const checks = {
  parentId: lazyCheck(parentIdSchema),
  position: lazyCheck(positionSchema),
  text: lazyCheck(textSchema),
  finished: lazyCheck(finishedSchema),
  item: lazyCheck(itemSchema),
  document: lazyCheck(documentSchema),
};

/** A document text that cannot be opened: names the file and the first problem. */
export class DocumentFormatError extends Error {
  constructor(
    readonly filePath: string | null,
    readonly problem: string,
  ) {
    super(
      filePath
        ? `Cannot open the document "${filePath}": ${problem}`
        : `Cannot open the document: ${problem}`,
    );
    this.name = 'DocumentFormatError';
  }
}

function kindOf(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'a list';
  switch (typeof value) {
    case 'object':
      return 'an object';
    case 'number':
      return 'a number';
    case 'string':
      return 'a text';
    case 'boolean':
      return 'a boolean';
    default:
      return typeof value;
  }
}

// ---------------------------------------------------------------- the bytes

const UTF8 = new TextDecoder('utf-8', { fatal: true });

/** The bytes of an ArrayBuffer, a byte view or a list of byte values (from any realm); null for anything else. */
export function asBytes(raw: unknown): Uint8Array | null {
  if (ArrayBuffer.isView(raw)) return new Uint8Array(raw.buffer, raw.byteOffset, raw.byteLength);
  if (Object.prototype.toString.call(raw) === '[object ArrayBuffer]') return new Uint8Array(raw as ArrayBuffer);
  if (Array.isArray(raw)) return Uint8Array.from(raw as number[]);
  return null;
}

/**
 * The text of a document file, without a leading byte-order mark. The host
 * hands it over as text (it refuses bytes that are not UTF-8 text, saying
 * where they are); bytes are decoded as UTF-8, and refused the same way.
 */
export function decodeDocumentBytes(raw: unknown, filePath: string | null = null): string {
  let text: string;
  if (typeof raw === 'string') text = raw;
  else {
    const bytes = asBytes(raw);
    if (bytes === null) throw new DocumentFormatError(filePath, 'the host answered no text');
    try {
      text = UTF8.decode(bytes);
    } catch {
      throw new DocumentFormatError(filePath, 'it holds bytes that are not UTF-8 text; they would be lost when it is saved');
    }
  }
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

// ---------------------------------------------------------------- the records

/**
 * One element of a document as the pool takes it: the fields it gives the item,
 * and the values of fields that had the wrong type. Such a field takes its
 * default, and its value as written goes back to the file until it is set.
 */
export interface ReadRecord {
  fields: Partial<PlainItem>;
  kept: Partial<Record<ItemKey, unknown>> | null;
}

type FieldRule = (value: unknown) => boolean;
const isText: FieldRule = (value) => typeof value === 'string';
const isTime: FieldRule = (value) => value === null || typeof value === 'string';
const FIELD_RULES: [ItemKey, FieldRule][] = [
  ['parent_id', isText],
  ['position', isText],
  ['text', isText],
  ['finished', (value) => typeof value === 'boolean'],
  ['finishedAt', isTime],
  ['createdAt', isTime],
  ['updatedAt', isTime],
];

export function itemLabel(index: number, id?: unknown): string {
  return typeof id === 'string' && id !== '' ? `item ${index + 1} ("${id}")` : `item ${index + 1}`;
}

/**
 * Reads element `index` of a document. Refuses (`DocumentFormatError`) only
 * what cannot be an item: an element that is not an object, or one without a
 * text id. Any other text is taken as it stands (ids of any form, time texts
 * in any form); keys outside the eight are dropped.
 */
export function readRecord(element: unknown, index: number, filePath: string | null = null): ReadRecord {
  const kept = checkRecord(element, index, filePath);
  if (kept === null) return { fields: element as Partial<PlainItem>, kept: null };
  const fields: Partial<PlainItem> = {};
  for (const key of ITEM_KEYS) {
    if (key in (element as object) && !(key in kept)) {
      (fields as Record<string, unknown>)[key] = (element as Record<string, unknown>)[key];
    }
  }
  return { fields, kept };
}

/**
 * Checks element `index` of a document as `readRecord` does, without copying
 * it: gives the values of the fields that have the wrong type, or null when
 * every field fits (the element itself then serves as the item's fields).
 */
export function checkRecord(element: unknown, index: number, filePath: string | null = null): Partial<Record<ItemKey, unknown>> | null {
  if (typeof element !== 'object' || element === null || Array.isArray(element)) {
    throw new DocumentFormatError(filePath, `${itemLabel(index)} is ${kindOf(element)}, not an item record`);
  }
  const record = element as Record<string, unknown>;
  const id = record.id;
  if (id === undefined || id === '' || id === null) {
    throw new DocumentFormatError(filePath, `${itemLabel(index)} has no id`);
  }
  if (typeof id !== 'string') {
    throw new DocumentFormatError(filePath, `${itemLabel(index)}, field "id": ${kindOf(id)} where a text is expected`);
  }
  let kept: Partial<Record<ItemKey, unknown>> | null = null;
  for (let i = 0; i < FIELD_RULES.length; i++) {
    const rule = FIELD_RULES[i];
    const value = record[rule[0]];
    if (value === undefined && !(rule[0] in record)) continue;
    if (!rule[1](value)) (kept ??= {})[rule[0]] = value;
  }
  return kept;
}

/**
 * Parses a document text into its elements. Throws `DocumentFormatError` for
 * an empty text, text that is not JSON, or JSON that is not a list.
 */
export function parseDocumentElements(text: string, filePath: string | null = null): unknown[] {
  if (!/\S/.test(text)) throw new DocumentFormatError(filePath, 'it is empty');
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    throw new DocumentFormatError(filePath, `it is not valid JSON (${(error as Error).message})`);
  }
  if (!Array.isArray(value)) {
    throw new DocumentFormatError(filePath, `it holds ${kindOf(value)}, not a list of items`);
  }
  return value;
}

export function duplicateIdProblem(index: number, id: string, firstIndex: number): string {
  return `item ${index + 1} repeats the id "${id}" of item ${firstIndex + 1}`;
}

export function parentLoopProblem(index: number, id: string): string {
  return `${itemLabel(index, id)} is inside itself: its parents form a loop`;
}
