// Turns the items of a stack's scope into the tasks it runs through: leaves
// only, folders skipped or searched depth first, at most MAX_STACK_TASKS
// tasks, finished leaves dropped or taken in as unfinished, each with its
// breadcrumb when asked. Reads the pool only, without subscribing the caller.

import { untracked } from 'mobx';
import type { Item } from '../../document/item';
import { sortByPosition } from '../../document/positions';
import type { RootStore } from '../../document/root-store';
import type { StackOption, StackTask } from '../types';

export const MAX_STACK_TASKS = 1000;

export interface StackTaskRequest {
  stackOption: StackOption | (string & {});
  includeBreadcrumb: boolean;
  includeFinishedTasks: boolean;
  itemIds: readonly string[];
}

type PoolReader = Pick<RootStore, 'pool'>;

export class StackTaskService {
  readonly store: PoolReader;

  constructor(store: PoolReader) {
    this.store = store;
  }

  generateStackTasks(request: StackTaskRequest): StackTask[] {
    return untracked(() => {
      const pool = this.store.pool;
      const found: Item[] = [];
      for (const id of request.itemIds) {
        const item = pool.getItemById(id);
        if (item) found.push(item);
      }
      const ids = sortByPosition(found).map((item) => item.id);
      const { includeBreadcrumb, includeFinishedTasks } = request;
      if (request.stackOption === 'individual') return this.findDirectLeafItems(ids, includeBreadcrumb, includeFinishedTasks);
      if (request.stackOption === 'individual_recursive') {
        return this.findRecursiveLeafItems(ids, includeBreadcrumb, includeFinishedTasks);
      }
      return [];
    });
  }

  /** The texts of the item's ancestors, top level first; empty for a top-level or unknown item. */
  getBreadcrumb(itemId: string): string[] {
    return untracked(() => {
      const pool = this.store.pool;
      const item = pool.getItemById(itemId);
      if (!item) return [];
      const texts: string[] = [];
      const seen = new Set<string>([item.id]);
      let parentId = item.parent_id;
      while (parentId !== 'root' && parentId !== 'trash' && !seen.has(parentId)) {
        const parent = pool.getItemById(parentId);
        if (!parent) break;
        seen.add(parentId);
        texts.unshift(parent.text);
        parentId = parent.parent_id;
      }
      return texts;
    });
  }

  /** The leaves among the given items, in the given order. */
  findDirectLeafItems(itemIds: readonly string[], includeBreadcrumb: boolean, includeFinishedTasks: boolean): StackTask[] {
    return untracked(() => {
      const pool = this.store.pool;
      const tasks: StackTask[] = [];
      for (const id of itemIds) {
        if (tasks.length >= MAX_STACK_TASKS) break;
        if (this.hasChildren(id)) continue;
        const item = pool.getItemById(id);
        if (!item) continue;
        if (!includeFinishedTasks && item.finished) continue;
        tasks.push(this.taskOf(item, includeBreadcrumb, includeFinishedTasks));
      }
      return tasks;
    });
  }

  /** Every leaf at or below the given items, each folder's children in position order before its next sibling. */
  findRecursiveLeafItems(itemIds: readonly string[], includeBreadcrumb: boolean, includeFinishedTasks: boolean): StackTask[] {
    return untracked(() => {
      const pool = this.store.pool;
      const tasks: StackTask[] = [];
      const visiting = new Set<string>();
      // False once the cap is reached: the whole walk ends.
      const walk = (ids: readonly string[]): boolean => {
        for (const id of ids) {
          if (tasks.length >= MAX_STACK_TASKS) return false;
          if (visiting.has(id)) continue;
          const children = pool.getItemsByParentId(id);
          if (children.length === 0) {
            const item = pool.getItemById(id);
            if (item && (includeFinishedTasks || !item.finished)) {
              tasks.push(this.taskOf(item, includeBreadcrumb, includeFinishedTasks));
            }
            continue;
          }
          visiting.add(id);
          const goOn = walk(children.map((child) => child.id));
          visiting.delete(id);
          if (!goOn) return false;
        }
        return true;
      };
      walk(itemIds);
      return tasks;
    });
  }

  private hasChildren(id: string): boolean {
    return (this.store.pool.itemsByParentId.get(id)?.length ?? 0) > 0;
  }

  private taskOf(item: Item, includeBreadcrumb: boolean, includeFinishedTasks: boolean): StackTask {
    const task: StackTask = {
      id: item.id,
      text: item.text,
      finished: includeFinishedTasks ? false : item.finished === true,
    };
    if (includeBreadcrumb) task.breadcrumb = this.getBreadcrumb(item.id);
    return task;
  }
}
