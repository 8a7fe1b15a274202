// Turns the item ids chosen in the print dialog into ticket contents, one
// PrintItem per ticket, under the four print options. Reads the pool only.

import { sortByPosition } from '../../document/positions';
import { MAX_PRINT_ITEMS, type PrintItem, type PrintOptions } from './print-item';

/** The fields of a document item that printing reads. */
export interface PrintableItem {
  readonly id: string;
  readonly parent_id: string;
  readonly position: string;
  readonly text: string;
  readonly finished: boolean;
}

/** What printing needs of the pool (the document's `Pool` has both). */
export interface PrintItemSource {
  getItemById(id: string): PrintableItem | undefined;
  /** A new list of the children of `id`, sorted by position. */
  getItemsByParentId(id: string): PrintableItem[];
}

/** The part of the root store that printing reads. */
export interface PrintDataStore {
  readonly pool: PrintItemSource;
}

interface Walk {
  readonly out: PrintItem[];
  readonly includeBreadcrumb: boolean;
  readonly skipFinished: boolean;
}

export class PrintDataService {
  constructor(private readonly store: PrintDataStore) {}

  private get pool(): PrintItemSource {
    return this.store.pool;
  }

  generatePrintItems(options: PrintOptions): PrintItem[] {
    const found: PrintableItem[] = [];
    for (const id of options.itemIds) {
      const item = this.pool.getItemById(id);
      if (item) found.push(item);
    }
    const ids = sortByPosition(found).map((item) => item.id);
    // Finished tickets are left out while collecting, so that they do not
    // take places under the cap that unfinished ones would get.
    const skipFinished = !options.includeFinishedTasks;
    let tickets: PrintItem[];
    switch (options.printOption) {
      case 'individual':
        tickets = this.findDirectLeafItems(ids, options.includeBreadcrumb, skipFinished);
        break;
      case 'individual_recursive':
        tickets = this.findRecursiveLeafItems(ids, options.includeBreadcrumb, skipFinished);
        break;
      case 'folder_or_task':
        tickets = this.findFolderOrTaskItems(ids, options.includeBreadcrumb, skipFinished);
        break;
      case 'folder_or_task_recursive':
        tickets = this.findFolderOrTaskRecursiveItems(ids, options.includeBreadcrumb, skipFinished);
        break;
      default:
        return [];
    }
    if (options.includeFinishedTasks) return tickets;
    return tickets.filter((ticket) => this.pool.getItemById(ticket.id)?.finished !== true);
  }

  /** The texts of the item's ancestors, from the top level down to its parent. */
  getBreadcrumb(itemId: string): string[] {
    const item = this.pool.getItemById(itemId);
    if (!item) return [];
    const path: string[] = [];
    const seen = new Set<string>([item.id]);
    let parentId = item.parent_id;
    while (parentId !== 'root' && parentId !== 'trash' && !seen.has(parentId)) {
      const parent = this.pool.getItemById(parentId);
      if (!parent) break;
      seen.add(parentId);
      path.push(parent.text);
      parentId = parent.parent_id;
    }
    return path.reverse();
  }

  /** "individual": a ticket for each leaf among the ids; folders give nothing. */
  findDirectLeafItems(ids: string[], includeBreadcrumb: boolean, skipFinished = false): PrintItem[] {
    const walk: Walk = { out: [], includeBreadcrumb, skipFinished };
    for (const id of ids) {
      if (walk.out.length >= MAX_PRINT_ITEMS) break;
      const item = this.pool.getItemById(id);
      if (item && this.isLeaf(item)) this.addLeaf(walk, item);
    }
    return walk.out;
  }

  /** "individual_recursive": a ticket for every leaf at or below the ids, depth first. */
  findRecursiveLeafItems(ids: string[], includeBreadcrumb: boolean, skipFinished = false): PrintItem[] {
    const walk: Walk = { out: [], includeBreadcrumb, skipFinished };
    const stack: { items: PrintableItem[]; next: number }[] = [{ items: this.lookUp(ids), next: 0 }];
    while (stack.length > 0) {
      const top = stack[stack.length - 1];
      if (top.next >= top.items.length) {
        stack.pop();
        continue;
      }
      if (walk.out.length >= MAX_PRINT_ITEMS) break;
      const item = top.items[top.next++];
      const children = this.pool.getItemsByParentId(item.id);
      if (children.length === 0) this.addLeaf(walk, item);
      else stack.push({ items: children, next: 0 });
    }
    return walk.out;
  }

  /** "folder_or_task": a ticket for each leaf, a checklist ticket for each folder. */
  findFolderOrTaskItems(ids: string[], includeBreadcrumb: boolean, skipFinished = false): PrintItem[] {
    const walk: Walk = { out: [], includeBreadcrumb, skipFinished };
    for (const id of ids) {
      if (walk.out.length >= MAX_PRINT_ITEMS) break;
      const item = this.pool.getItemById(id);
      if (!item) continue;
      const children = this.pool.getItemsByParentId(item.id);
      if (children.length === 0) this.addLeaf(walk, item);
      else this.addFolder(walk, item, children);
    }
    return walk.out;
  }

  /**
   * "folder_or_task_recursive": as "folder_or_task", and every folder below
   * gets its own checklist ticket after its parent's, depth first.
   */
  findFolderOrTaskRecursiveItems(ids: string[], includeBreadcrumb: boolean, skipFinished = false): PrintItem[] {
    const walk: Walk = { out: [], includeBreadcrumb, skipFinished };
    const stack: { items: PrintableItem[]; next: number }[] = [{ items: this.lookUp(ids), next: 0 }];
    while (stack.length > 0) {
      const top = stack[stack.length - 1];
      if (top.next >= top.items.length) {
        stack.pop();
        continue;
      }
      if (walk.out.length >= MAX_PRINT_ITEMS) break;
      const item = top.items[top.next++];
      const children = this.pool.getItemsByParentId(item.id);
      if (children.length === 0) {
        this.addLeaf(walk, item);
        continue;
      }
      const folders = this.addFolder(walk, item, children);
      if (folders.length > 0) stack.push({ items: folders, next: 0 });
    }
    return walk.out;
  }

  private lookUp(ids: string[]): PrintableItem[] {
    const items: PrintableItem[] = [];
    for (const id of ids) {
      const item = this.pool.getItemById(id);
      if (item) items.push(item);
    }
    return items;
  }

  private isLeaf(item: PrintableItem): boolean {
    return this.pool.getItemsByParentId(item.id).length === 0;
  }

  private breadcrumbOf(walk: Walk, item: PrintableItem): string[] {
    return walk.includeBreadcrumb ? this.getBreadcrumb(item.id) : [];
  }

  private addLeaf(walk: Walk, item: PrintableItem): void {
    if (walk.skipFinished && item.finished) return;
    walk.out.push({ id: item.id, title: item.text, checklist: [], breadcrumb: this.breadcrumbOf(walk, item) });
  }

  /** Adds the folder's ticket when it has leaf children; gives its sub-folders. */
  private addFolder(walk: Walk, folder: PrintableItem, children: PrintableItem[]): PrintableItem[] {
    const checklist: string[] = [];
    const folders: PrintableItem[] = [];
    for (const child of children) {
      if (this.isLeaf(child)) checklist.push(child.text);
      else folders.push(child);
    }
    if (checklist.length > 0 && !(walk.skipFinished && folder.finished)) {
      walk.out.push({ id: folder.id, title: folder.text, checklist, breadcrumb: this.breadcrumbOf(walk, folder) });
    }
    return folders;
  }
}
