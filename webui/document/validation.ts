// Result pairs and schema validation.

import type { TSchema } from '@sinclair/typebox';
import type { TypeCheck } from '@sinclair/typebox/compiler';

export type ResultPair<T> = [error: unknown, value: undefined] | [error: null, value: T];

/** Runs `fn` once and turns a throw into the first member of the pair. */
export function tryCatch<T>(fn: () => T): ResultPair<T> {
  try {
    return [null, fn()];
  } catch (error) {
    return [error, undefined];
  }
}

/** Waits for `fn` and turns a failure into the first member of the pair. */
export async function tryCatchAsync<T>(fn: () => T | Promise<T>): Promise<ResultPair<T>> {
  try {
    return [null, await fn()];
  } catch (error) {
    return [error, undefined];
  }
}

/** The reason a failure gives, as a text (the host rejects with texts, the page with errors). */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

/** Gives `value` back when the compiled check accepts it; throws otherwise. */
export function validateOrThrow<T extends TSchema, V>(check: TypeCheck<T>, value: V): V {
  const [error, result] = tryCatch(() => {
    if (check.Check(value)) return value;
    const errors = [...check.Errors(value)].map((e) => ({
      type: e.type,
      schema: e.schema,
      path: e.path,
      value: e.value,
      message: e.message,
      errors: e.errors,
    }));
    throw new Error('Validation failed: ' + JSON.stringify(errors));
  });
  if (error !== null) throw error;
  return result as V;
}
