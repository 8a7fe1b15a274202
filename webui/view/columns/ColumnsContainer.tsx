// The view of an open document: the columns side by side in slots of equal
// width, the strip shifted so that the first visible column is
// `columnOffset`, the hierarchy connectors over the strip and the floating
// action menu.

import { computed } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useMemo, useRef } from 'react';
import { useStore } from '../../document/store-context';
import { HierarchyConnectors } from '../connectors';
import { FloatingActionMenu } from '../floating-menu';
import { ColumnView } from './ColumnView';
import { activeColumnIndex, slotKeys, type SlotKeys } from './geometry';
import { RingTooltips } from './ProgressRing';
import '../../styles/columns.css';

export const ColumnsContainer = observer(function ColumnsContainer() {
  const store = useStore();
  const ui = store.ui;
  const width = ui.actualColumnWidth;
  const offset = ui.columnOffset;
  const columns = store.columns.allColumns;
  const last = columns.length - 1;
  // A slot stays with its column (see slotKeys): an indent or its undo
  // keeps the rows of the columns that only move.
  const slots = useRef<SlotKeys>({ keys: new Map(), next: 0 });
  slots.current = slotKeys(columns.map((column) => column.columnId), slots.current);
  const keys = slots.current.keys;
  // Read here, once, so that a column is drawn again only when its own flag
  // changes; and through one value, so that a change of the context that
  // keeps the active column (entering the edit) leaves the strip as it is.
  const active = useMemo(() => computed(() => activeColumnIndex(ui.context, ui.selectedColumnIndex)), [ui]).get();
  return (
    <>
      <div className="columns-container">
        <RingTooltips>
          <div
            className={ui.disableTransitions ? 'columns-strip columns-strip--instant' : 'columns-strip'}
            style={{ transform: `translateX(${-offset * width}px)` }}
          >
            {columns.map((column, index) => {
              const bordered = index === 0 || (index < last && !column.disabled);
              return (
                <div
                  key={keys.get(column.columnId)}
                  className={bordered ? 'column-slot column-slot--bordered' : 'column-slot'}
                  style={{ width, minWidth: width, maxWidth: width }}
                >
                  <ColumnView column={column} active={index === active} />
                </div>
              );
            })}
            <div className="connectors-overlay-container" style={{ width: columns.length * width }}>
              <HierarchyConnectors enabled layoutVersion={offset} />
            </div>
          </div>
        </RingTooltips>
      </div>
      {!store.configuration.get('hideFloatingActionMenu') && <FloatingActionMenu />}
    </>
  );
});
