import { createId } from '@paralleldrive/cuid2';

/** A new item identifier: 24 lower-case letters and digits, a letter first. */
export function createItemId(): string {
  return createId();
}
