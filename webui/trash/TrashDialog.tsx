// The trash: every trashed subtree as one expanded tree under a "Trash" row.
// The user chooses items with check boxes and restores them through the
// restore picker, or empties the whole trash after a confirmation.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import type { RootStore } from '../document/root-store';
import { useStore } from '../document/store-context';
import { Triggers } from '../document/triggers';
import { eventKey } from '../view/hotkeys/keys';
import { Icon } from '../view/widgets/Icon';
import { ListDialog } from '../view/widgets/ListDialog';
import { Widgets } from '../view/widgets/Widgets';
import { ListScrollArea, navigationAction, stepHighlight, useScrollIntoView } from '../view/pickers/query-list';
import { TreePicker } from '../view/pickers/TreePicker';
import type { TreeNode } from '../view/pickers/tree-nodes';
import { EmptyTrashCommand } from './empty-trash';
import { buildTrashNodes, choiceSets, toggleChoice } from './trash-nodes';
import './trash.css';
import { trashMenuOf } from './dialog-part';

interface Remembered {
  choice: readonly string[];
  highlighted: number;
}

function isSpace(key: string): boolean {
  return key === ' ' || key === 'Spacebar';
}

function startRestore(store: RootStore, ids: string[]): void {
  runInAction(() => {
    store.ui.restoreItems.replace(ids);
    store.ui.openModal('dialog-movemenu', { mode: 'restore' });
  });
}

export const TrashDialog = observer(function TrashDialog() {
  const store = useStore();
  const isOpen = trashMenuOf(store).state.isOpen;

  const [wasOpen, setWasOpen] = useState(false);
  const [nodes, setNodes] = useState<TreeNode[]>([]);
  const [choice, setChoice] = useState<readonly string[]>([]);
  const [highlighted, setHighlighted] = useState(0);
  const [fromKeyboard, setFromKeyboard] = useState(false);
  const [asking, setAsking] = useState(false);
  // Whether the open confirmation has had its answer.
  const answered = useRef(true);
  const remembered = useRef<Remembered | null>(null);
  const viewportRef = useRef<HTMLDivElement>(null);

  if (isOpen !== wasOpen) {
    setWasOpen(isOpen);
    if (isOpen) {
      setNodes(runInAction(() => buildTrashNodes(store)));
      const back = remembered.current;
      remembered.current = null;
      setChoice(back?.choice ?? []);
      setHighlighted(back?.highlighted ?? 0);
    } else {
      setNodes([]);
      setChoice([]);
    }
  }

  const sets = useMemo(() => runInAction(() => choiceSets(store, choice)), [store, choice]);
  useScrollIntoView(viewportRef, highlighted, fromKeyboard);

  const hasItems = nodes.length > 1;

  const close = () => {
    setChoice([]);
    runInAction(() => trashMenuOf(store).set({ isOpen: false }));
  };

  const toggle = (id: string) => setChoice((current) => runInAction(() => toggleChoice(store, current, id)));

  const restore = () => {
    if (choice.length === 0) return;
    const ids = [...choice];
    close();
    setTimeout(() => startRestore(store, ids), 0);
  };

  const askToEmpty = () => {
    remembered.current = { choice, highlighted };
    answered.current = false;
    runInAction(() => {
      trashMenuOf(store).set({ isOpen: false });
      store.ui.setConfirmDialog({ isOpen: true });
    });
    setAsking(true);
  };

  const confirmEmpty = () => {
    answered.current = true;
    remembered.current = null;
    setAsking(false);
    runInAction(() => store.ui.setConfirmDialog({ isOpen: false }));
    setTimeout(() => store.commands.executeCommand(new EmptyTrashCommand(Triggers.EmptyTrash)), 0);
  };

  const cancelEmpty = () => {
    answered.current = true;
    setAsking(false);
    runInAction(() => {
      store.ui.setConfirmDialog({ isOpen: false });
      trashMenuOf(store).set({ isOpen: true });
    });
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if ((eventKey(event) === 'Delete' || eventKey(event) === 'Backspace') && event.metaKey) {
      event.preventDefault();
      askToEmpty();
      return;
    }
    if (isSpace(eventKey(event))) {
      event.preventDefault();
      const node = nodes[highlighted];
      if (node) toggle(node.id);
      return;
    }
    const action = navigationAction(event);
    if (action === null) return;
    event.preventDefault();
    if (action === 'next' || action === 'previous') {
      setFromKeyboard(true);
      setHighlighted((index) => stepHighlight(index, action, nodes.length));
    } else if (action === 'choose') {
      event.stopPropagation();
      restore();
    } else {
      close();
    }
  };

  return (
    <>
      <ListDialog
        open={isOpen}
        onClose={close}
        className="list-dialog trash-dialog"
        onKeyDown={onKeyDown}
        header={{ icon: 'trash', title: 'Trash', description: 'Restore or permanently delete items' }}
        footerClassName="trash-dialog__footer"
        footer={
          <>
            <div>
              {hasItems && (
                <Widgets.Button variant="danger" icon="trash" kbd="meta+shift+delete" onClick={askToEmpty}>
                  Empty Trash
                </Widgets.Button>
              )}
            </div>
            <div className="trash-dialog__actions">
              <Widgets.Button variant="secondary" kbd="Escape" onClick={close}>
                Cancel
              </Widgets.Button>
              {hasItems && (
                <Widgets.Button
                  variant="primary"
                  icon="arrow-rotate-left"
                  kbd="Enter"
                  disabled={choice.length === 0}
                  onClick={restore}
                >
                  Restore Selected
                </Widgets.Button>
              )}
            </div>
          </>
        }
      >
        {hasItems ? (
          <ListScrollArea rowCount={nodes.length} viewportRef={viewportRef}>
            <TreePicker
              nodes={nodes}
              selectedIndex={highlighted}
              showCheckboxes
              checkedIds={sets.checkedIds}
              disabledIds={sets.disabledIds}
              onItemClick={(index) => {
                const node = nodes[index];
                if (node) toggle(node.id);
              }}
              onItemHover={(index) => {
                setFromKeyboard(false);
                setHighlighted(index);
              }}
              onCheckChange={toggle}
            />
          </ListScrollArea>
        ) : (
          <div className="trash-dialog__empty">
            <Icon name="trash" className="trash-dialog__empty-icon" />
            <span>Trash is empty</span>
          </div>
        )}
      </ListDialog>
      <Widgets.ConfirmDialog
        open={asking}
        onOpenChange={(open) => {
          if (!open && !answered.current) cancelEmpty();
        }}
        title="Empty Trash"
        message="Are you sure you want to permanently delete all items in trash? This action cannot be undone."
        icon="trash"
        confirmText="Empty Trash"
        cancelText="Cancel"
        onConfirm={confirmEmpty}
        variant="danger"
      />
    </>
  );
});
