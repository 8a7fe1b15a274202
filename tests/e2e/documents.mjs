// Documents of the end-to-end tests: records of a .vel file named by short
// names, and the file read back from disk.
import { readFileSync } from 'node:fs';

/** A 24-character identifier made from a short name. */
export const id = (name) => (name + '0'.repeat(24)).slice(0, 24);
const stamp = '2024-05-01T10:00:00.000Z';

/** One record of a .vel document; `parent` is a name, "root" or "trash". */
export const item = (name, parent, position, text, extra = {}) => ({
  id: id(name),
  parent_id: parent === 'root' || parent === 'trash' ? parent : id(parent),
  position,
  text,
  finished: false,
  finishedAt: null,
  createdAt: stamp,
  updatedAt: stamp,
  ...extra,
});

export const readDocument = (path) => JSON.parse(readFileSync(path, 'utf8'));
