import { describe, expect, test } from 'vitest';
import { UI_CONTEXTS } from '../document/contexts';
import { getContextualShortcuts } from '../document/triggers';
import fixture from './help-content.fixture.json';
import { SUPPORT_SITE_BASE_URL } from '../host/constants';
import { HELP_CONTENT, helpFor, supportUrl, type HelpEntry } from './help-content';

type Row = Record<string, unknown>;

/** An entry in the form of the written-down tables. */
function asRow(entry: HelpEntry): Row {
  if (entry.type !== 'hint') return { type: entry.type, title: entry.title, path: entry.url };
  const row: Row = { type: 'hint' };
  if (typeof entry.text === 'string') row.text = entry.text;
  else row.runs = entry.text.map((run) => [run.text, run.color ?? null]);
  if (entry.icon) {
    row.icon = entry.icon;
  } else {
    const styling: Row = {};
    for (const key of ['backgroundColor', 'borderColor', 'borderWidth', 'textColor', 'rounded'] as const) {
      if (entry[key] !== undefined) styling[key] = entry[key];
    }
    row.styling = styling;
  }
  return row;
}

const tables = fixture as Record<string, { showFloatingHelp: boolean; rows: Row[] }>;

describe('HELP_CONTENT', () => {
  test('covers exactly the sixteen contexts', () => {
    expect(Object.keys(HELP_CONTENT).sort()).toEqual([...UI_CONTEXTS].sort());
    expect(Object.keys(tables).sort()).toEqual([...UI_CONTEXTS].sort());
  });

  test.each(Object.keys(tables))('%s holds the written-down table entry by entry', (context) => {
    const help = helpFor(context)!;
    const expected = tables[context];
    expect(help.showFloatingHelp).toBe(expected.showFloatingHelp);
    expect(help.content).toHaveLength(expected.rows.length);
    help.content.forEach((entry, index) => expect(asRow(entry), `${context} #${index + 1}`).toEqual(expected.rows[index]));
  });

  test('every hint with an icon is drawn in the light style in the icon grey', () => {
    const hints = Object.values(HELP_CONTENT).flatMap((help) => help.content.filter((entry) => entry.type === 'hint' && entry.icon));
    expect(hints).toHaveLength(18);
    for (const hint of hints) expect(hint).toMatchObject({ iconLibrary: 'light', iconColor: 'text-app-icon' });
  });

  test('every context with floating help has entries and shortcuts; the others have neither entries', () => {
    for (const context of UI_CONTEXTS) {
      const help = HELP_CONTENT[context];
      if (help.showFloatingHelp) {
        expect(help.content.length, context).toBeGreaterThan(0);
        expect(getContextualShortcuts(context).length, context).toBeGreaterThan(0);
      } else {
        expect(help.content, context).toEqual([]);
      }
    }
  });

  test('links open pages of the support section; an unknown context has no help', () => {
    expect(SUPPORT_SITE_BASE_URL).toBe('https://vellanes.io');
    expect(supportUrl('/support')).toBe('https://vellanes.io/support');
    const links = Object.values(HELP_CONTENT).flatMap((help) => help.content.filter((entry) => entry.type !== 'hint'));
    for (const link of links) expect(link.type === 'link' && /^\/support(\/[a-z0-9/-]+)?$/.test(link.url)).toBe(true);
    expect(helpFor('dialog-nothing')).toBeUndefined();
    expect(helpFor('toString')).toBeUndefined();
  });
});
