import { describe, expect, test } from 'vitest';
import { checks } from '../document/document-file';
import { registerFormats } from '../document/formats';
import { findTemplate, TEMPLATES, type TemplateItem, type TemplateNode } from './templates';
import { WEBSITE_CREATION_TREE } from './website-creation-tree';
import checklistText from './website-creation.fixture.txt?raw';

registerFormats();

// The checklist as written down by hand, one line per level-2 node:
//   Top > Level 2: "a" ("b", "c"); "d"; ...
function parseChecklist(text: string): TemplateNode[] {
  const tops: TemplateNode[] = [];
  for (const line of text.split('\n').filter((l) => l.trim() !== '')) {
    const head = /^(.+?) > (.+?): (.*)\.$/.exec(line);
    if (!head) throw new Error('unreadable line: ' + line);
    const [, topText, levelTwo, rest] = head;
    let top = tops.find((node) => node.text === topText);
    if (!top) {
      top = { text: topText, children: [] };
      tops.push(top);
    }
    const node: TemplateNode = { text: levelTwo, children: [] };
    top.children!.push(node);
    for (const part of rest.split('; ')) {
      const entry = /^"([^"]*)"(?: \((.*)\))?$/.exec(part);
      if (!entry) throw new Error(`unreadable entry ${part} in: ${line}`);
      const child: TemplateNode = { text: entry[1] };
      if (entry[2] !== undefined) child.children = [...entry[2].matchAll(/"([^"]*)"/g)].map((m) => ({ text: m[1] }));
      node.children!.push(child);
    }
  }
  return tops;
}

const fixture = parseChecklist(checklistText);

/** Every node as "depth|path > text|leaf", in tree order. */
function flatten(nodes: readonly TemplateNode[], path: string[] = []): string[] {
  const out: string[] = [];
  for (const node of nodes) {
    const isLeaf = !node.children || node.children.length === 0;
    out.push(`${path.length + 1}|${[...path, node.text].join(' > ')}|${isLeaf ? 'leaf' : 'folder'}`);
    if (!isLeaf) out.push(...flatten(node.children!, [...path, node.text]));
  }
  return out;
}

function count(nodes: readonly TemplateNode[], depth = 1, tally: number[] = []): number[] {
  for (const node of nodes) {
    tally[depth - 1] = (tally[depth - 1] ?? 0) + 1;
    if (node.children?.length) count(node.children, depth + 1, tally);
  }
  return tally;
}

describe('the website checklist', () => {
  test('holds, node by node and in order, the checklist written down by hand', () => {
    const expected = flatten(fixture);
    const actual = flatten(WEBSITE_CREATION_TREE);
    expect(expected).toHaveLength(830);
    for (let i = 0; i < expected.length; i++) expect(actual[i], `node ${i}`).toBe(expected[i]);
    expect(actual).toHaveLength(expected.length);
  });

  test('has the announced shape: 4, 44, 280 and 502 nodes by level, 699 leaves', () => {
    expect(count(WEBSITE_CREATION_TREE)).toEqual([4, 44, 280, 502]);
    expect(flatten(WEBSITE_CREATION_TREE).filter((line) => line.endsWith('|leaf'))).toHaveLength(699);
    expect(
      WEBSITE_CREATION_TREE.map((top) => [top.text, ...count(top.children!), flatten([top]).length]),
    ).toEqual([
      ['Requirements specification', 14, 88, 129, 232],
      ['Design system and wireframes', 4, 30, 182, 217],
      ['Development', 7, 64, 181, 253],
      ['Analytics & SEO', 19, 98, 10, 128],
    ]);
  });
});

describe('TEMPLATES', () => {
  test('offers the two templates in order', () => {
    expect(TEMPLATES.map(({ id, name, description, icon }) => ({ id, name, description, icon }))).toEqual([
      {
        id: 'website-creation',
        name: 'Website Creation',
        description: 'Complete checklist for building a website from scratch',
        icon: 'globe',
      },
      {
        id: 'stress-test',
        name: 'Stress Test',
        description: 'Large dataset for performance testing (20k+ items)',
        icon: 'chart-line',
      },
    ]);
    expect(findTemplate('stress-test')?.name).toBe('Stress Test');
    expect(findTemplate('missing')).toBeUndefined();
  });
});

/** Each record's parent comes before it, and siblings carry increasing keys and one time. */
function checkRecords(records: TemplateItem[]): void {
  const seen = new Map<string, TemplateItem>();
  const lastKey = new Map<string, string>();
  const timeOf = new Map<string, string>();
  const problems: string[] = [];
  for (const item of records) {
    if (item.parent_id !== 'root' && !seen.has(item.parent_id)) problems.push(`${item.text}: parent not before it`);
    if (seen.has(item.id)) problems.push(`${item.text}: id used twice`);
    seen.set(item.id, item);
    const before = lastKey.get(item.parent_id);
    if (before !== undefined && !(item.position > before)) problems.push(`${item.text}: key not after its sibling`);
    lastKey.set(item.parent_id, item.position);
    if (item.createdAt !== item.updatedAt) problems.push(`${item.text}: createdAt differs`);
    if (new Date(item.createdAt).toISOString() !== item.createdAt) problems.push(`${item.text}: not a time as written`);
    const time = timeOf.get(item.parent_id) ?? item.createdAt;
    if (item.createdAt !== time) problems.push(`${item.text}: another time than its siblings`);
    timeOf.set(item.parent_id, time);
    if (item.finished !== false || item.finishedAt !== null) problems.push(`${item.text}: finished`);
  }
  expect(problems).toEqual([]);
}

// One run of each template, shared by the tests below.
const firstRuns = new Map<string, TemplateItem[]>();
function firstRun(templateId: string): TemplateItem[] {
  if (!firstRuns.has(templateId)) firstRuns.set(templateId, findTemplate(templateId)!.generate());
  return firstRuns.get(templateId)!;
}

describe('generate', () => {
  test('the website template yields 830 records of the checklist, in tree order, as a valid document', () => {
    const records = firstRun('website-creation');
    expect(records).toHaveLength(830);
    checkRecords(records);
    const tops = records.filter((item) => item.parent_id === 'root');
    expect(tops.map((item) => item.text)).toEqual(WEBSITE_CREATION_TREE.map((node) => node.text));
    expect([...tops].sort((a, b) => (a.position < b.position ? -1 : 1))[0].text).toBe('Requirements specification');
    const parents = new Set(records.map((item) => item.parent_id));
    expect(records.filter((item) => !parents.has(item.id))).toHaveLength(699);
    // The texts in pre-order are the checklist's.
    expect(records.map((item) => item.text)).toEqual(flatten(WEBSITE_CREATION_TREE).map((l) => l.split('|')[1].split(' > ').at(-1)));
    expect(checks.document().Check(JSON.parse(JSON.stringify(records)))).toBe(true);
  });

  test('the stress test yields 23,430 records: 30 at the top, five under every item of levels 1 to 4', () => {
    const records = firstRun('stress-test');
    expect(records).toHaveLength(23430);
    checkRecords(records);
    const childCount = new Map<string, number>();
    for (const item of records) childCount.set(item.parent_id, (childCount.get(item.parent_id) ?? 0) + 1);
    expect(childCount.get('root')).toBe(30);
    const wrong = records.filter((item) => {
      const level = Number(/^Task level (\d), item \d+$/.exec(item.text)![1]);
      return (childCount.get(item.id) ?? 0) !== (level < 5 ? 5 : 0);
    });
    expect(wrong).toEqual([]);
    expect(records[0].text).toBe('Task level 1, item 1');
    expect(records[1].text).toBe('Task level 2, item 1');
    expect(records.at(-1)!.text).toBe('Task level 5, item 5');
    expect(checks.document().Check(JSON.parse(JSON.stringify(records)))).toBe(true);
  });

  // New identifiers on every call: nothing is kept from one call to the next.
  test.each(TEMPLATES.map((template) => [template.id]))(
    'two runs of %s share no identifier',
    (templateId) => {
      const first = new Set(firstRun(templateId).map((item) => item.id));
      const second = findTemplate(templateId)!.generate();
      expect(second).toHaveLength(first.size);
      expect(second.some((item) => first.has(item.id))).toBe(false);
    },
  );
});
