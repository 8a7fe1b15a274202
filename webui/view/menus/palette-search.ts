// What the command menu lists for a query: the command entries of the
// application context, the tasks whose text holds the query, and the recent
// files, each with the highlights of its match.

import { runInAction } from 'mobx';
import { useMemo } from 'react';
import type { AppContext } from '../../document/contexts';
import type { Item } from '../../document/item';
import { getFileName } from '../../document/paths';
import type { RootStore } from '../../document/root-store';
import { useStore } from '../../document/store-context';
import { applies } from '../../document/command-registry';
import { searchList, type HighlightRange } from './list-search';
import { commandMenuEntries, type CommandMenuEntry } from './palette-entries';

export const MAX_COMMAND_MENU_TASKS = 100;

export interface CommandResult {
  entry: CommandMenuEntry;
  highlightRanges: HighlightRange[];
}

export interface TaskResult {
  item: Item;
  highlightRanges: HighlightRange[];
}

export interface RecentFileResult {
  path: string;
  fileName: string;
  fileNameHighlightRanges: HighlightRange[];
  pathHighlightRanges: HighlightRange[];
}

export interface CommandMenuSearch {
  commands: CommandResult[];
  tasks: TaskResult[];
  recentFiles: RecentFileResult[];
  hasCommands: boolean;
  hasTasks: boolean;
  hasRecentFiles: boolean;
}

interface TaskCandidate {
  id: string;
  text: string;
}

const hasQuery = (query: string) => query.trim() !== '';

/** Active items whose text holds the query (plain lower-cased test), at most 100. */
export function findTaskCandidates(store: RootStore, query: string): TaskCandidate[] {
  if (!hasQuery(query)) return [];
  const wanted = query.toLowerCase();
  const found: TaskCandidate[] = [];
  for (const item of store.pool.activeItems) {
    if (!item.text.toLowerCase().includes(wanted)) continue;
    found.push({ id: item.id, text: item.text });
    if (found.length >= MAX_COMMAND_MENU_TASKS) break;
  }
  return found;
}

export function useCommandMenuSearch(query: string, appContext: AppContext): CommandMenuSearch {
  const store = useStore();
  const isOpen = store.ui.commandMenu.isOpen;
  // Read here so that the task list follows the number of items while the menu is open.
  const itemCount = isOpen ? store.pool.items.length : 0;
  const recent = store.configuration.get('recentFiles');
  const recentPaths = useMemo(() => (Array.isArray(recent) ? recent.slice() : []), [recent]);

  const commands = useMemo(() => {
    const listed = commandMenuEntries().filter((entry) => applies(entry.contexts, appContext));
    return searchList(listed, query, (entry) => [entry.label]).map(
      ({ element, ranges }): CommandResult => ({ entry: element, highlightRanges: ranges[0] }),
    );
  }, [query, appContext]);

  const candidates = useMemo(
    () => (isOpen ? runInAction(() => findTaskCandidates(store, query)) : []),
    // The count is a dependency on purpose: a new or removed item changes the candidates.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [store, query, isOpen, itemCount],
  );

  const tasks = runInAction(() => {
    if (!hasQuery(query)) return [];
    const results: TaskResult[] = [];
    for (const { element, ranges } of searchList(candidates, query, (candidate) => [candidate.text])) {
      const item = store.pool.getItemById(element.id);
      if (item) results.push({ item, highlightRanges: ranges[0] });
    }
    return results;
  });

  const recentFiles = useMemo(() => {
    const files = recentPaths.map((path) => ({ path, fileName: getFileName(path) }));
    const matches = hasQuery(query)
      ? searchList(files, query, (file) => [file.fileName, file.path])
      : files.map((element) => ({ element, ranges: [[], []] as HighlightRange[][] }));
    return matches.map(
      ({ element, ranges }): RecentFileResult => ({
        path: element.path,
        fileName: element.fileName,
        fileNameHighlightRanges: ranges[0],
        pathHighlightRanges: ranges[1],
      }),
    );
  }, [recentPaths, query]);

  return {
    commands,
    tasks,
    recentFiles,
    hasCommands: commands.length > 0,
    hasTasks: tasks.length > 0,
    hasRecentFiles: recentFiles.length > 0,
  };
}
