// A document text read as it arrives, in byte arrays, parsed in batches of
// whole records. The whole text is never held at once, so a collection of
// the page's heap while a large document is read finds only the records
// parsed so far, which the items are built from anyway.
//
// A batch ends where one record ends and the next begins, "},{" as the
// program writes its files. Those three characters can also stand inside a
// text or a nested value; a batch cut there is no list of whole values, and
// the next place is tried. A text read this way gives the records that
// parsing it whole would give; one written another way (with spaces between
// its records) is parsed in one piece at its end. A text that is no list of
// records gives null, and the caller reads it whole, for the exact problem.

/** A batch is cut at the first place that ends a record after this many bytes. */
const BATCH_BYTES = 1 << 20;
/** Places that look like the end of a record tried for one batch before it waits for more text. */
const TRIES = 8;

const BRACE = 0x7d; // "}"
const COMMA = 0x2c;
const OPEN_BRACE = 0x7b;
const OPEN_LIST = 0x5b;
const BOM = [0xef, 0xbb, 0xbf];

function isSpace(byte: number): boolean {
  return byte === 0x20 || byte === 0x0a || byte === 0x0d || byte === 0x09;
}

export interface ReadRecords {
  elements: unknown[];
  /** The bytes read. */
  size: number;
}

export async function readRecordBatches(chunks: AsyncIterable<Uint8Array>, batchBytes = BATCH_BYTES): Promise<ReadRecords | null> {
  const decoder = new TextDecoder('utf-8', { fatal: true });
  const elements: unknown[] = [];
  // The bytes not yet parsed: `buffer` from `from`.
  let buffer: Uint8Array = new Uint8Array(0);
  let from = 0;
  let started = false;
  let size = 0;
  let nextTry = batchBytes;
  let bom = 0; // the bytes of a byte-order mark at the very start

  // Parses '[' + the bytes + close into the elements; false when that is no list.
  const take = (bytes: Uint8Array, close: string): boolean => {
    let batch: unknown;
    try {
      batch = JSON.parse('[' + decoder.decode(bytes) + close);
    } catch {
      return false;
    }
    if (!Array.isArray(batch)) return false;
    for (const element of batch) elements.push(element);
    return true;
  };

  // Parses the records up to the first place after `target` that ends a list
  // of whole values there; gives the place's "}", or -1 when none of the
  // first TRIES places in the buffer does.
  const cut = (target: number): number => {
    let tries = 0;
    for (let at = buffer.indexOf(BRACE, target); at >= 0 && at + 2 < buffer.length && tries < TRIES; at = buffer.indexOf(BRACE, at + 1)) {
      if (buffer[at + 1] !== COMMA || buffer[at + 2] !== OPEN_BRACE) continue;
      tries++;
      if (take(buffer.subarray(from, at + 1), ']')) return at;
    }
    return -1;
  };

  for await (const chunk of chunks) {
    const offset = size;
    size += chunk.length;
    buffer = from < buffer.length ? joined(buffer.subarray(from), chunk) : chunk;
    from = 0;
    if (!started) {
      // Spaces, and a byte-order mark at the very start, before the list's "[".
      let at = 0;
      while (at < buffer.length && bom < BOM.length && offset + at === bom && buffer[at] === BOM[bom]) {
        bom++;
        at++;
      }
      if (bom > 0 && bom < BOM.length && at < buffer.length) return null;
      while (at < buffer.length && isSpace(buffer[at])) at++;
      if (at === buffer.length) {
        buffer = new Uint8Array(0);
        continue;
      }
      if (buffer[at] !== OPEN_LIST) return null;
      started = true;
      from = at + 1;
    }
    while (buffer.length - from >= nextTry) {
      const at = cut(from + batchBytes - 1);
      if (at < 0) {
        // A record longer than a batch, or places that end records only
        // inside them: the next try waits for twice the text.
        nextTry = 2 * (buffer.length - from);
        break;
      }
      from = at + 2;
      nextTry = batchBytes;
    }
  }
  // The last records, the list's "]" and what follows it.
  if (!started || !take(buffer.subarray(from), '')) return null;
  return { elements, size };
}

function joined(a: Uint8Array, b: Uint8Array): Uint8Array {
  const all = new Uint8Array(a.length + b.length);
  all.set(a, 0);
  all.set(b, a.length);
  return all;
}
