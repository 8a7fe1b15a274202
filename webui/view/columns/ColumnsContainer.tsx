// The view of an open document: the columns side by side in slots of equal
// width, the strip shifted so that the first visible column is
// `columnOffset`, the hierarchy connectors over the strip and the floating
// action menu.

import { observer } from 'mobx-react-lite';
import { useStore } from '../../document/store-context';
import { HierarchyConnectors } from '../connectors';
import { FloatingActionMenu } from '../floating-menu';
import { ColumnView } from './ColumnView';
import { isActiveColumn } from './geometry';
import { RingTooltips } from './ProgressRing';
import '../../styles/columns.css';

export const ColumnsContainer = observer(function ColumnsContainer() {
  const store = useStore();
  const ui = store.ui;
  const width = ui.actualColumnWidth;
  const offset = ui.columnOffset;
  const columns = store.columns.allColumns;
  const last = columns.length - 1;
  // Read here, once, so that a column is drawn again only when its own flag changes.
  const context = ui.context;
  const selectedIndex = ui.selectedColumnIndex;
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
                // Slots are identified by their place: a slot keeps its elements when the path changes.
                <div
                  key={index}
                  className={bordered ? 'column-slot column-slot--bordered' : 'column-slot'}
                  style={{ width, minWidth: width, maxWidth: width }}
                >
                  <ColumnView column={column} active={isActiveColumn(context, index, selectedIndex)} />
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
