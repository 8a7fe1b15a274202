// Shared helpers of the document tests.

import type { PlainItem } from './document-file';
import type { Trigger } from './trigger';

/** A readable identifier of the "cuid2" form: the name padded to 24 characters. */
export function id(name: string): string {
  return (name + '0'.repeat(24)).slice(0, 24);
}

/** A full record as this program writes it. */
export function record(name: string, parent: string, position: string, extra: Partial<PlainItem> = {}): PlainItem {
  return {
    id: id(name),
    parent_id: parent === 'root' || parent === 'trash' ? parent : id(parent),
    position,
    text: name,
    finished: false,
    finishedAt: null,
    createdAt: '2024-05-01T10:00:00.000Z',
    updatedAt: '2024-05-01T10:00:00.000Z',
    ...extra,
  };
}

/** A small tree: a (a1, a2 (a2x)), b (b1), and t in the trash. */
export function sampleDocument(): PlainItem[] {
  return [
    record('a', 'root', 'a0'),
    record('b', 'root', 'a1'),
    record('aone', 'a', 'a0'),
    record('atwo', 'a', 'a1', { finished: true, finishedAt: '2024-05-02T08:30:00.000Z' }),
    record('atwox', 'atwo', 'a0'),
    record('bone', 'b', 'a0'),
    record('t', 'trash', 'a0'),
  ];
}

export function documentText(records: unknown[]): string {
  return JSON.stringify(records);
}


/** A keyboard trigger for commands made up by the tests. */
export function testTrigger(name: string): Trigger {
  return {
    name,
    type: 'Keyboard',
    winKeys: 'x',
    macKeys: 'x',
    context: ['none', 'selection', 'edition'],
    description: name,
    showInContextualHelp: false,
    showInDocumentation: false,
    category: 'editing',
  };
}
