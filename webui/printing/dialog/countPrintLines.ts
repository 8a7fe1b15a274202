import type { PrintItem } from '../items/print-item';

/** The lines of a print: each ticket's title, breadcrumb entries and checklist entries. */
export function countPrintLines(items: readonly PrintItem[]): number {
  let lines = 0;
  for (const item of items) lines += 1 + item.breadcrumb.length + item.checklist.length;
  return lines;
}
