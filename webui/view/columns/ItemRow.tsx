// One item of a column: its check box (a task) or progress ring (a folder),
// its text in the in-place editor, the look of its visual state, and while
// the item is dragged, the image that follows the pointer. The row does not
// follow the pointer itself: the mouse handlers write the hover and drag
// state, the column model turns it into `state`, and the row shows it.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useCallback, type MouseEvent as ReactMouseEvent } from 'react';
import type { ColumnItem, ColumnItemState } from '../../document/columns';
import { useStore } from '../../document/store-context';
import { Triggers } from '../../document/triggers';
import { execute } from '../../document/command-registry';
import { ChangeFinishedCommand } from '../../document/commands/editing/editing-commands';
import { ItemEditor } from '../editor';
import { Icon } from '../widgets';
import { Checkbox } from './Checkbox';
import { ProgressRing } from './ProgressRing';

const WHITE_INDICATOR_STATES: ReadonlySet<ColumnItemState> = new Set(['selected', 'path', 'can-editing-and-path']);
const WHITE = '#ffffff';
const GREY = 'rgb(160, 161, 167)';

/** Both colours of the row's check box or ring in that state. */
export function indicatorColor(state: ColumnItemState): string {
  return WHITE_INDICATOR_STATES.has(state) ? WHITE : GREY;
}

export interface ItemRowProps {
  columnItem: ColumnItem;
  /** The first element of its column's list (a margin above it). */
  first?: boolean;
  /** The last element of its column's list (a margin below it). */
  last?: boolean;
}

export const ItemRow = observer(function ItemRow({ columnItem, first = false, last = false }: ItemRowProps) {
  const store = useStore();
  const ui = store.ui;
  const item = columnItem.item;
  const id = item.id;
  const state = columnItem.state;
  const hasChildren = columnItem.hasChildren;

  // Read per id, so that a drag's frequent updates and a move of the edit
  // redraw only the rows they concern.
  const isDragged = ui.draggedId.is(id);
  const dimmed = ui.draggingParentIds.has(id);
  const editable = ui.editedId.is(id);

  const finished = item.finished;
  const progression = hasChildren ? item.progression : 0;
  const done = hasChildren ? progression === 1 : finished;
  const color = indicatorColor(state);

  // Kept from render to render, so that a row drawn again for its state
  // alone leaves its check box (or ring) as it is.
  const toggle = useCallback(
    (event: ReactMouseEvent) => {
      event.stopPropagation();
      execute(store, new ChangeFinishedCommand(Triggers.ChangeFinishedWithMouse, { itemId: id, value: !runInAction(() => item.finished) }));
    },
    [store, id, item],
  );

  return (
    <div
      className={['item-container group', first && 'item-container--first', last && 'item-container--last'].filter(Boolean).join(' ')}
      data-state={state}
      data-id={id}
    >
      <div className="item" data-id={id}>
        <div className={dimmed ? 'item-indicator item-dimmed' : 'item-indicator'} style={{ color }}>
          {hasChildren ? (
            <ProgressRing progress={progression} size={18} strokeWidth={1.5} outerCircleColor={color} progressColor={color} />
          ) : (
            <Checkbox
              checked={finished}
              size={18}
              strokeWidth={1.3}
              checkedColor={color}
              uncheckedColor={color}
              onChange={toggle}
            />
          )}
        </div>
        <div className={['item-text', done && 'item-text--done', dimmed && 'item-dimmed item-text--blocked'].filter(Boolean).join(' ')}>
          <ItemEditor itemId={id} text={item.text} editable={editable} />
        </div>
        {state === 'dragover-before' && <div className="item-insertion item-insertion--before insertion-line" />}
        {(state === 'dragover-after' || state === 'context-indicator-after') && (
          <div className="item-insertion item-insertion--after insertion-line" />
        )}
        {state === 'dragover-in' && (
          <>
            <span className="item-drop-arrow item-drop-arrow--left">
              <Icon name="angle-right" library="solid" />
            </span>
            <span className="item-drop-arrow item-drop-arrow--right">
              <Icon name="angle-left" library="solid" />
            </span>
          </>
        )}
      </div>
      {isDragged && <DragImage columnItem={columnItem} />}
    </div>
  );
});

/** The image of a dragged row that follows the pointer. */
export const DragImage = observer(function DragImage({ columnItem }: ItemRowProps) {
  const store = useStore();
  const ui = store.ui;
  const dragging = ui.dragging;
  if (!dragging || dragging.status !== 'drag') return null;
  const item = columnItem.item;
  const count = ui.selection.length;
  const { clientX, clientY } = ui.mousePosition;
  return (
    <div
      className="drag-image"
      style={{
        top: clientY - dragging.cloneOffsetY,
        left: clientX - dragging.cloneOffsetX + ui.columnOffset * ui.actualColumnWidth,
        width: dragging.cloneWidth,
        height: dragging.cloneHeight,
      }}
    >
      <div className="drag-image__box">
        <Checkbox checked={item.finished} size={15} strokeWidth={1} />
        <span className="drag-image__text">{item.text}</span>
      </div>
      {count > 1 && <div className="drag-image__badge">{count}</div>}
      {dragging.isCopy && (
        <div className="drag-image__copy">
          <Icon name="copy" />
        </div>
      )}
    </div>
  );
});
