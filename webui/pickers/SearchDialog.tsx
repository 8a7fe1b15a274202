// Finds an item by its text and jumps to it: the matches stand in their
// places in the tree with their ancestors; choosing a row makes it the
// selection with the columns opened down to it (no command, no undo step).

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useStore } from '../document/store-context';
import { Widgets } from '../view/widgets/Widgets';
import { KeyHint } from './MoveMenu';
import { ListScrollArea, useQueryList, type QueryListSession } from './query-list';
import { TreePicker } from './TreePicker';
import { buildSearchNodes, filterSearchNodes, isBlankQuery, prepareSearch } from './tree-nodes';

export const SearchDialog = observer(function SearchDialog() {
  const store = useStore();
  const isOpen = store.ui.searchDialog.isOpen;

  const close = () => {
    list.reset();
    runInAction(() => store.ui.setSearchDialog({ isOpen: false }));
  };

  const list = useQueryList<QueryListSession>({
    isOpen,
    open: () => ({ whole: buildSearchNodes(store) }),
    filter: (session, query) => filterSearchNodes(session.whole, query, store),
    choose: (_index, node) => {
      close();
      setTimeout(() => {
        try {
          runInAction(() => store.ui.selectedItem(node.id));
        } catch (error) {
          console.error('Error during command execution:', error);
        }
      }, 0);
    },
    close,
    keep: () => prepareSearch(store),
  });

  return (
    <Widgets.Dialog
      open={isOpen}
      onOpenChange={(open) => {
        if (!open) close();
      }}
      width="640px"
      height="600px"
      className="list-dialog search-dialog"
    >
      <Widgets.Header
        icon="magnifying-glass"
        title="Search Tasks"
        description="Find and navigate to any task in your list"
        onClose={close}
      />
      <Widgets.SearchInput
        value={list.query}
        onValueChange={list.setQuery}
        onKeyDown={list.onKeyDown}
        placeholder="Search tasks..."
        autoFocus
      />
      {list.nodes.length === 0 ? (
        <div className="list-dialog__message">{isBlankQuery(list.query) ? 'No tasks available' : 'No tasks found'}</div>
      ) : (
        <ListScrollArea rowCount={list.nodes.length} viewportRef={list.viewportRef}>
          <TreePicker
            nodes={list.nodes}
            selectedIndex={list.highlighted}
            onItemClick={list.onItemClick}
            onItemHover={list.onItemHover}
          />
        </ListScrollArea>
      )}
      <Widgets.Footer className="list-dialog__footer">
        <KeyHint cap="↑↓" word="Navigate" />
        <KeyHint cap="↵" word="Select" />
        <KeyHint cap="Esc" word="Cancel" />
      </Widgets.Footer>
    </Widgets.Dialog>
  );
});
