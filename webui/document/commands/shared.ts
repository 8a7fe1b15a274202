// Helpers that the document commands share: context tests, resolving the
// selection to items, and the small steps that several families repeat.

import { runInAction } from 'mobx';
import { Command, type CommandParams } from '../command';
import type { UIContext } from '../contexts';
import type { Item } from '../item';
import { sortByPosition } from '../positions';
import type { RootStore } from '../root-store';

/** True when the interface context is one of `contexts`. */
export function inContexts(store: RootStore, contexts: readonly UIContext[]): boolean {
  return contexts.includes(store.ui.context);
}

/**
 * The items of `ids` that the pool holds, sorted by position. Ids that are not
 * found are dropped.
 */
export function resolveGroup(store: RootStore, ids: readonly string[]): Item[] {
  const pool = store.pool;
  const items: Item[] = [];
  const seen = new Set<string>();
  for (const id of ids) {
    if (seen.has(id)) continue;
    seen.add(id);
    const item = pool.getItemById(id);
    if (item) items.push(item);
  }
  return sortByPosition(items);
}

/** Whether the item has children, read from the parent index (no per-item caches). */
export function hasChildren(store: RootStore, item: Item): boolean {
  return store.pool.itemsByParentId.has(item.id);
}

/** Text that is empty or holds only white space. */
export function isBlank(text: string): boolean {
  return text.trim() === '';
}

/** Takes an id out of the opened path when it is there. */
export function removeFromPath(store: RootStore, id: string): void {
  const path = store.ui.path;
  const at = path.indexOf(id);
  if (at >= 0) path.splice(at, 1);
}

/** Drops the running command's transaction: nothing is recorded. */
export function nothingToDo(store: RootStore): void {
  store.transactions.cancelCurrentTransactionFromExecution();
}

/** Runs `fn` inside one action after `ms` milliseconds. */
export function later(ms: number, fn: () => void): void {
  setTimeout(() => runInAction(fn), ms);
}

/**
 * Runs `fn` inside one action as soon as the running command has returned
 * (its transaction committed), before the page draws its next frame: what it
 * changes is drawn together with what the command changed.
 */
export function afterCommand(fn: () => void): void {
  queueMicrotask(() => runInAction(fn));
}

/** Base of the commands that change only the interface state. */
export abstract class InterfaceCommand<P extends CommandParams = CommandParams> extends Command<P> {
  override inTransaction = false;
}

/**
 * An interface command that only its entry's key rows make. The press is let
 * through only in the rows' contexts, and the command runs at once, so it
 * tests no context again.
 */
export abstract class KeyOnlyCommand<P extends CommandParams = CommandParams> extends InterfaceCommand<P> {
  canExecute(): boolean {
    return true;
  }
}

/** A parameter that must be a non-empty text, or nothing. */
export function idParam(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}
