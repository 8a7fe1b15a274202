// Sorting the finished items after the others: the command menu's rows.

import { columnParams, commandOf, selectionColumnId, type CommandEntry } from '../../command-registry';
import { Triggers } from '../../triggers/table';
import { SortFinishedItemsCommand, SortFinishedItemsInColumnCommand } from './sort-commands';

export const sortingEntries = [
  {
    id: 'sort-finished-items',
    create: commandOf(SortFinishedItemsCommand),
    menus: [
      {
        menu: 'command',
        id: 'sort-finished-items',
        order: 33,
        label: 'Sort Finished Items (All Data)',
        icon: 'sort',
        trigger: Triggers.SortFinishedItems,
        when: ['selection', 'none'],
      },
    ],
  },
  {
    id: 'sort-finished-items-in-column',
    create: commandOf(SortFinishedItemsInColumnCommand),
    menus: [
      {
        menu: 'command',
        id: 'sort-finished-items-column',
        order: 34,
        label: 'Sort Finished Items (Current Column)',
        icon: 'sort',
        trigger: Triggers.SortFinishedItems,
        when: ['selection'],
        params: columnParams('columnId', selectionColumnId),
      },
    ],
  },
] as const satisfies readonly CommandEntry[];
