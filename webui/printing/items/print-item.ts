// The content of one ticket, and the options that choose which items of the
// document become tickets.

export interface PrintItem {
  /** The item the ticket stands for: the task, or the folder of a folder ticket. */
  id: string;
  /** That item's text, unchanged (it may be empty). */
  title: string;
  /** A folder ticket's leaf children, in position order; empty for a task ticket. */
  checklist: string[];
  /** The ancestors' texts from the top level down to the direct parent. */
  breadcrumb: string[];
}

export type PrintOption = 'individual' | 'individual_recursive' | 'folder_or_task' | 'folder_or_task_recursive';

export interface PrintOptions {
  printOption: PrintOption | string;
  includeBreadcrumb: boolean;
  includeFinishedTasks: boolean;
  itemIds: string[];
}

/** The most tickets that one call collects. */
export const MAX_PRINT_ITEMS = 1000;
