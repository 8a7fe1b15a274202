// The dialog in which the user picks a new parent: in mode "move" for the
// selected items, in mode "restore" for the items chosen in the trash. The
// chosen items and everything inside them are never offered.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import type { RootStore } from '../document/root-store';
import { useStore } from '../document/store-context';
import { Triggers } from '../document/triggers';
import { ListDialog } from '../view/widgets/ListDialog';
import { MoveToItemCommand, RestoreItemsCommand } from '../document/commands/moving/move-commands';
import { usePickingDialog, type QueryListSession } from '../view/pickers/query-list';
import { QueryListRows } from '../view/pickers/TreePicker';
import { buildTreeNodes, filterTreeNodes, prepareSearch, type TreeNode } from '../view/pickers/tree-nodes';
import { moveMenuOf } from './dialog-parts';

export type MoveMode = 'move' | 'restore';

const LABEL_LENGTH = 25;

/** The first 25 characters (code points) of the text, "..." when longer, "Untitled" when empty. */
export function itemLabel(text: string | undefined | null): string {
  const value = text ?? '';
  if (value === '') return 'Untitled';
  const points = Array.from(value);
  return points.length > LABEL_LENGTH ? points.slice(0, LABEL_LENGTH).join('') + '...' : value;
}

export function moveDescription(mode: MoveMode, count: number, label: string): string {
  const lead = mode === 'move' ? 'Choose a new location for ' : 'Choose where to restore ';
  return count === 1 ? `${lead}"${label}"` : `${lead}${count} selected items`;
}

interface MoveSession extends QueryListSession {
  mode: MoveMode;
  ids: string[];
  description: string;
}

function openSession(store: RootStore): MoveSession {
  const mode: MoveMode = moveMenuOf(store).state.mode ?? 'move';
  const ids = mode === 'move' ? [...store.ui.selection] : [...store.ui.restoreItems];
  const first = ids.length > 0 ? store.pool.getItemById(ids[0]) : undefined;
  return {
    mode,
    ids,
    description: moveDescription(mode, ids.length, itemLabel(first?.text)),
    whole: buildTreeNodes(store, [...ids]),
  };
}

function runChoice(store: RootStore, mode: MoveMode, node: TreeNode): void {
  if (mode === 'move') {
    store.commands.executeCommand(new MoveToItemCommand(Triggers.MoveToItemWithCommandMenu, { targetItemId: node.id }));
    return;
  }
  const items = runInAction(() => [...store.ui.restoreItems]);
  try {
    store.commands.executeCommand(
      new RestoreItemsCommand(Triggers.RestoreItems, { items, destinationParentId: node.id }),
    );
  } catch (error) {
    // The destination may have gone meanwhile (a document handed over, say).
    console.error('Error during command execution:', error);
  } finally {
    runInAction(() => store.ui.restoreItems.clear());
  }
}

export const MoveMenu = observer(function MoveMenu() {
  const store = useStore();
  const isOpen = moveMenuOf(store).state.isOpen;

  const { list, close } = usePickingDialog<MoveSession>({
    isOpen,
    setClosed: () => moveMenuOf(store).set({ isOpen: false }),
    open: () => openSession(store),
    filter: (session, query) => filterTreeNodes(session.whole, query, store, [...session.ids]),
    act: (node, session) => runChoice(store, session.mode, node),
    keep: (session) => prepareSearch(store, session.ids),
  });

  const mode = list.session?.mode ?? moveMenuOf(store).state.mode ?? 'move';
  return (
    <ListDialog
      open={isOpen}
      onClose={close}
      className="list-dialog move-menu"
      header={{
        icon: mode === 'move' ? 'arrow-right' : 'arrow-rotate-left',
        title: mode === 'move' ? 'Move Items' : 'Restore Items',
        description: list.session?.description,
      }}
      search={{ value: list.query, onValueChange: list.setQuery, onKeyDown: list.onKeyDown, placeholder: 'Search destination...' }}
      hints={[
        ['↑↓', 'Navigate'],
        ['↵', mode === 'move' ? 'Move' : 'Restore'],
        ['Esc', 'Cancel'],
      ]}
    >
      <QueryListRows list={list} />
    </ListDialog>
  );
});
