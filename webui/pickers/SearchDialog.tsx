// Finds an item by its text and jumps to it: the matches stand in their
// places in the tree with their ancestors; choosing a row makes it the
// selection with the columns opened down to it (no command, no undo step).

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useStore } from '../document/store-context';
import { ListDialog } from '../view/widgets/ListDialog';
import { usePickingDialog, type QueryListSession } from '../view/pickers/query-list';
import { QueryListRows } from '../view/pickers/TreePicker';
import { buildSearchNodes, filterSearchNodes, isBlankQuery, prepareSearch } from '../view/pickers/tree-nodes';
import { searchDialogOf } from './dialog-parts';

const HINTS = [
  ['↑↓', 'Navigate'],
  ['↵', 'Select'],
  ['Esc', 'Cancel'],
] as const;

export const SearchDialog = observer(function SearchDialog() {
  const store = useStore();
  const isOpen = searchDialogOf(store).state.isOpen;

  const { list, close } = usePickingDialog<QueryListSession>({
    isOpen,
    setClosed: () => searchDialogOf(store).set({ isOpen: false }),
    open: () => ({ whole: buildSearchNodes(store) }),
    filter: (session, query) => filterSearchNodes(session.whole, query, store),
    act: (node) => {
      try {
        runInAction(() => store.ui.selectedItem(node.id));
      } catch (error) {
        console.error('Error during command execution:', error);
      }
    },
    keep: () => prepareSearch(store),
  });

  return (
    <ListDialog
      open={isOpen}
      onClose={close}
      className="list-dialog search-dialog"
      header={{ icon: 'magnifying-glass', title: 'Search Tasks', description: 'Find and navigate to any task in your list' }}
      search={{ value: list.query, onValueChange: list.setQuery, onKeyDown: list.onKeyDown, placeholder: 'Search tasks...' }}
      hints={HINTS}
    >
      {list.nodes.length === 0 ? (
        <div className="list-dialog__message">{isBlankQuery(list.query) ? 'No tasks available' : 'No tasks found'}</div>
      ) : (
        <QueryListRows list={list} />
      )}
    </ListDialog>
  );
});
