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

declare const validated: unique symbol;
/** Records that passed `parseDocumentText`. */
export type ValidDocument = ItemRecord[] & { readonly [validated]: true };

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

function describeSchemaError(records: unknown[]): string {
  const first = checks.document().Errors(records).First();
  if (!first) return 'it does not match the document format';
  const [, index, field] = first.path.split('/');
  const position = Number(index);
  const element = records[position];
  const where = `item ${position + 1}`;
  if (typeof element !== 'object' || element === null || Array.isArray(element)) {
    return `${where} is ${kindOf(element)}, not an item record`;
  }
  const id = (element as { id?: unknown }).id;
  const named = typeof id === 'string' ? `${where} ("${id}")` : where;
  return field ? `${named}, field "${field}": ${first.message}` : `${named}: ${first.message}`;
}

/** The id of an item whose parent chain comes back to it, or null. */
function findCycle(records: ItemRecord[]): string | null {
  const parentOf = new Map<string, string>();
  for (const r of records) parentOf.set(r.id, r.parent_id);
  const state = new Map<string, 1 | 2>(); // 1: on the current walk, 2: known to end
  const walk: string[] = [];
  for (let i = 0; i < records.length; i++) {
    let id: string | undefined = records[i].id;
    walk.length = 0;
    while (id !== undefined && parentOf.has(id) && state.get(id) !== 2) {
      if (state.get(id) === 1) return id;
      state.set(id, 1);
      walk.push(id);
      id = parentOf.get(id);
    }
    for (const seen of walk) state.set(seen, 2);
  }
  return null;
}

/** Parses a document text and checks the shape of every record (not ids or parents). */
export function parseDocumentRecords(text: string, filePath: string | null = null): ItemRecord[] {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    throw new DocumentFormatError(filePath, `it is not valid JSON (${(error as Error).message})`);
  }
  if (!Array.isArray(value)) {
    throw new DocumentFormatError(filePath, `it holds ${kindOf(value)}, not a list of items`);
  }
  if (!checks.document().Check(value)) {
    throw new DocumentFormatError(filePath, describeSchemaError(value));
  }
  return value as ItemRecord[];
}

export function duplicateIdProblem(index: number, id: string, firstIndex: number): string {
  return `item ${index + 1} repeats the id "${id}" of item ${firstIndex + 1}`;
}

export function parentLoopProblem(index: number, id: string): string {
  return `item ${index + 1} ("${id}") is inside itself: its parents form a loop`;
}

/**
 * Parses and checks a document text. Throws `DocumentFormatError` for text that
 * is not JSON, is not an array of item records, holds a record of the wrong
 * shape, repeats an id or has a parent chain that loops.
 */
export function parseDocumentText(text: string, filePath: string | null = null): ValidDocument {
  const records = parseDocumentRecords(text, filePath);
  const seen = new Map<string, number>();
  for (let i = 0; i < records.length; i++) {
    const first = seen.get(records[i].id);
    if (first !== undefined) {
      throw new DocumentFormatError(filePath, duplicateIdProblem(i, records[i].id, first));
    }
    seen.set(records[i].id, i);
  }
  const looping = findCycle(records);
  if (looping !== null) {
    throw new DocumentFormatError(filePath, parentLoopProblem(seen.get(looping)!, looping));
  }
  return records as ValidDocument;
}
