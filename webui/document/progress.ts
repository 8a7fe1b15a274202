// The progress of every folder, kept beside the items instead of in a derived
// value per folder. Each folder remembers the counts of its subtree (tasks,
// finished tasks) and the mean of its children's progression, worked out from
// its children the first time it is read. A change marks the folder it
// touches and the folders above it as unknown: a change costs the depth of
// the item, and the next read works out again only the folders on that path.
//
// A folder whose figures are known has every folder below it known too, so
// marking stops at the first folder above the change that is already unknown.
// Views observe one atom per folder they show, made while it is read.

import { untracked } from 'mobx';
import { KeyAtoms } from './key-atoms';
import type { Item } from './item';

/** What a folder's subtree holds, as its progress ring shows it. */
export interface FolderFigures {
  /** Tasks (items without children) anywhere below. */
  tasks: number;
  /** Finished ones among them. */
  done: number;
  /** The mean of the children's progression by level. */
  level: number;
}

export interface ProgressHost {
  getItemById(id: string): Item | undefined;
  childrenOf(id: string): readonly Item[];
}

// Marks a folder while its figures are worked out: a loop of parents gives it no weight.
const WORKING: FolderFigures = Object.freeze({ tasks: 0, done: 0, level: 0 });

export class ProgressIndex {
  private readonly figures = new Map<string, FolderFigures>();
  private readonly atoms = new KeyAtoms('progress');
  /** Folders worked out since the index was made (for tests: counts of work). */
  worked = 0;

  constructor(private readonly host: ProgressHost) {}

  /** The progression of `item` from 0 to 1, by task count or by level. */
  progression(item: Item, byTaskCount: boolean): number {
    this.atoms.observe(item.id);
    return untracked(() => {
      const children = this.host.childrenOf(item.id);
      if (children.length === 0) return item.finished ? 1 : 0;
      const figures = this.folder(item.id, children);
      if (!byTaskCount) return figures.level;
      return figures.tasks === 0 ? 0 : figures.done / figures.tasks;
    });
  }

  /** The figures of the folder `id` (undefined: it has no children). */
  figuresOf(id: string): FolderFigures | undefined {
    return untracked(() => {
      const children = this.host.childrenOf(id);
      return children.length === 0 ? undefined : this.folder(id, children);
    });
  }

  /**
   * The progress of `id` may have changed (its finished flag, or the list of
   * its children): it and the folders above it are worked out again when next read.
   */
  invalidate(id: string): void {
    let current: string | undefined = id;
    let first = true;
    while (current !== undefined) {
      const known = this.figures.delete(current);
      this.atoms.changed(current);
      if (!known && !first) return;
      first = false;
      current = this.host.getItemById(current)?.parent_id;
    }
  }

  /** Forgets every folder's figures (a document replaced or emptied). */
  clear(): void {
    this.figures.clear();
    this.atoms.changedAll();
  }

  private folder(id: string, children: readonly Item[]): FolderFigures {
    const known = this.figures.get(id);
    if (known) return known;
    this.figures.set(id, WORKING);
    this.worked++;
    let tasks = 0;
    let done = 0;
    let sum = 0;
    for (const child of children) {
      const below = this.host.childrenOf(child.id);
      if (below.length === 0) {
        const finished = child.finished ? 1 : 0;
        tasks += 1;
        done += finished;
        sum += finished;
      } else {
        const figures = this.folder(child.id, below);
        tasks += figures.tasks;
        done += figures.done;
        sum += figures.level;
      }
    }
    const figures: FolderFigures = { tasks, done, level: sum / children.length };
    this.figures.set(id, figures);
    return figures;
  }
}
