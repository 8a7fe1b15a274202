// The progress of every folder, kept beside the items instead of in a derived
// value per folder. A folder's figures (tasks and finished tasks in its
// subtree, and the sum of its children's progression by level) are worked out
// from its children the first time they are read; after that every change
// adjusts them: a child that joins or leaves a folder, or a task finished or
// reopened, changes the figures of the folders above it by its own share. A
// change costs the depth of the item, whatever the number of its siblings.
//
// A folder whose figures are known has every folder below it known too (they
// were worked out with it), so a change adjusts the known folders above it
// and stops at the first that is not known. Views observe one atom per folder
// they show, made while it is read.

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

// A known folder: its subtree's counts, the sum of its children's levels and their number.
interface Sums {
  tasks: number;
  done: number;
  levels: number;
  children: number;
}

// Marks a folder while its figures are worked out: a loop of parents gives it no weight.
const WORKING: Sums = Object.freeze({ tasks: 0, done: 0, levels: 0, children: 0 });

// An item's share in its parent's figures.
type Share = FolderFigures;

function taskShare(finished: boolean): Share {
  const value = finished ? 1 : 0;
  return { tasks: 1, done: value, level: value };
}

// A folder's level. Its ends are exact: every task below is finished exactly
// when every child is at 1, and none is when every child is at 0; between
// them, the sum kept through the changes, taken to twelve decimals. Shares
// added and taken away again leave the sum a last bit off (a third in and out
// beside a quarter gives 0.24999999999999994), which a ring rounding to whole
// per cent shows wrong at a half (12 % for 12.5): to twelve decimals the
// level is the same whatever changes led to it.
function levelOf(sums: Sums): number {
  if (sums.children === 0) return 0;
  if (sums.done === 0) return 0;
  if (sums.done === sums.tasks) return 1;
  return Math.round((sums.levels / sums.children) * 1e12) / 1e12;
}

function shareOf(sums: Sums): Share {
  return { tasks: sums.tasks, done: sums.done, level: levelOf(sums) };
}

export class ProgressIndex {
  private readonly sums = new Map<string, Sums>();
  private readonly atoms = new KeyAtoms('progress');
  /** Folders worked out from their children since the index was made (for tests: counts of work). */
  worked = 0;

  constructor(private readonly host: ProgressHost) {}

  /** The progression of `item` from 0 to 1, by task count or by level. */
  progression(item: Item, byTaskCount: boolean): number {
    this.atoms.observe(item.id);
    return untracked(() => {
      const sums = this.known(item.id);
      if (!sums) return item.finished ? 1 : 0;
      if (!byTaskCount) return levelOf(sums);
      return sums.tasks === 0 ? 0 : sums.done / sums.tasks;
    });
  }

  /** The figures of the folder `id` (undefined: it has no children). */
  figuresOf(id: string): FolderFigures | undefined {
    return untracked(() => {
      const sums = this.known(id);
      return sums ? shareOf(sums) : undefined;
    });
  }

  /** `child` joined the children of `parentId` (its parent index lists it). */
  childAdded(parentId: string, child: Item): void {
    const sums = this.sums.get(parentId);
    if (sums) {
      const before = shareOf(sums);
      const share = this.shareOf(child);
      sums.children++;
      sums.tasks += share.tasks;
      sums.done += share.done;
      sums.levels += share.level;
      this.adjust(parentId, before, shareOf(sums));
      return;
    }
    this.atoms.changed(parentId);
    // A task that a known folder counts becomes a folder.
    const parent = this.host.getItemById(parentId);
    if (!parent || !this.sums.has(parent.parent_id)) return;
    const folder = this.known(parentId);
    if (folder) this.adjust(parentId, taskShare(parent.finished), shareOf(folder));
  }

  /** `child` left the children of `parentId`. */
  childRemoved(parentId: string, child: Item): void {
    const sums = this.sums.get(parentId);
    if (!sums) {
      this.atoms.changed(parentId);
      return;
    }
    const before = shareOf(sums);
    const share = this.countedShare(child);
    sums.children--;
    sums.tasks -= share.tasks;
    sums.done -= share.done;
    sums.levels -= share.level;
    if (sums.children > 0) {
      this.adjust(parentId, before, shareOf(sums));
      return;
    }
    // The last child left: the folder is a task again.
    this.sums.delete(parentId);
    const parent = this.host.getItemById(parentId);
    this.adjust(parentId, before, taskShare(parent?.finished ?? false));
  }

  /** A task's finished flag changed (a folder's own flag does not count). */
  finishedChanged(item: Item, wasFinished: boolean): void {
    if (this.sums.has(item.id) || wasFinished === item.finished) {
      this.atoms.changed(item.id);
      return;
    }
    this.adjust(item.id, taskShare(wasFinished), taskShare(item.finished));
  }

  /** Forgets every folder's figures (a document replaced or emptied). */
  clear(): void {
    this.sums.clear();
    this.atoms.changedAll();
  }

  // The share of `id` in its parent changed from `before` to `after`: the
  // known folders above it take the difference, each in turn passing on the
  // change of its own share.
  private adjust(id: string, before: Share, after: Share): void {
    let current = id;
    let from = before;
    let to = after;
    // A loop of parents (a file can hold none, but one made in memory could) ends the walk.
    for (let steps = 0; steps <= this.sums.size; steps++) {
      this.atoms.changed(current);
      if (from.tasks === to.tasks && from.done === to.done && from.level === to.level) return;
      const parentId = this.host.getItemById(current)?.parent_id;
      const sums = parentId === undefined ? undefined : this.sums.get(parentId);
      if (parentId === undefined || !sums || sums === WORKING) return;
      const previous = shareOf(sums);
      sums.tasks += to.tasks - from.tasks;
      sums.done += to.done - from.done;
      sums.levels += to.level - from.level;
      current = parentId;
      from = previous;
      to = shareOf(sums);
    }
  }

  // The share of a child as its parent counts it now: a known folder's
  // figures, else a task's flag.
  private countedShare(child: Item): Share {
    const sums = this.sums.get(child.id);
    return sums ? shareOf(sums) : taskShare(child.finished);
  }

  // The share of a child joining a folder: its figures, worked out if they are not known.
  private shareOf(child: Item): Share {
    const sums = this.known(child.id);
    return sums ? shareOf(sums) : taskShare(child.finished);
  }

  // The figures of `id`, worked out when not known; undefined when it has no children.
  private known(id: string): Sums | undefined {
    const sums = this.sums.get(id);
    if (sums) return sums;
    const children = this.host.childrenOf(id);
    return children.length === 0 ? undefined : this.folder(id, children);
  }

  private folder(id: string, children: readonly Item[]): Sums {
    const known = this.sums.get(id);
    if (known) return known;
    this.sums.set(id, WORKING);
    this.worked++;
    let tasks = 0;
    let done = 0;
    let levels = 0;
    for (const child of children) {
      const below = this.host.childrenOf(child.id);
      if (below.length === 0) {
        const finished = child.finished ? 1 : 0;
        tasks += 1;
        done += finished;
        levels += finished;
      } else {
        const sums = this.folder(child.id, below);
        tasks += sums.tasks;
        done += sums.done;
        levels += levelOf(sums);
      }
    }
    const sums: Sums = { tasks, done, levels, children: children.length };
    this.sums.set(id, sums);
    return sums;
  }
}
