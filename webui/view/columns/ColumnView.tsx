// One column: its header, its rows in a scroll area, the create button or the
// edit-mode hints, the previews the menus ask for and the progress bar.

import { observer } from 'mobx-react-lite';
import { useCallback, useLayoutEffect, useRef, type ReactNode } from 'react';
import { ROOT_COLUMN_ID, type Column } from '../../document/columns';
import { useStore } from '../../document/store-context';
import { Triggers } from '../../document/triggers';
import { execute } from '../../document/command-registry';
import { CreateChildCommand } from '../../document/commands/editing/editing-commands';
import { getPlatformKeys, isMac } from '../hotkeys';
import { FileMenu } from '../menus/FileMenu';
import { ScrollContainer, ShortcutKeys } from '../widgets';
import { ColumnHeaderMenu } from './ColumnHeaderMenu';
import { CreateItemButton } from './CreateItemButton';
import { accentColor, columnProgress, documentName, progressFillPercent } from './geometry';
import { ColumnRows } from './ColumnRows';

export interface ColumnViewProps {
  column?: Column;
  /** Whether the column holds the selection (or is the first column while nothing is selected). */
  active: boolean;
}

const CREATE_LABEL = 'Create a new item';

export const ColumnView = observer(function ColumnView({ column, active }: ColumnViewProps) {
  const store = useStore();
  const viewportRef = useRef<HTMLDivElement>(null);
  const viewport = useCallback(() => viewportRef.current, []);
  const shownColumn = useRef('');
  const shownColumnId = useCallback(() => shownColumn.current, []);
  if (!column || !column.columnId) return null;
  shownColumn.current = column.columnId;
  const { ui, configuration } = store;
  const columnId = column.columnId;
  const isRoot = columnId === ROOT_COLUMN_ID;
  const entries = column.columnItems;
  const parent = column.parentItem;

  const hideHeaders = configuration.get('hideColumnHeaders');
  const hidePrintButtons = configuration.get('hidePrintButtons');
  const hideCreateButton = configuration.get('hideCreateItemButton');
  const showProgress = configuration.get('columnsProgressBar') !== 'hide';

  const hoverType = ui.contextHoverType;
  const showColumnOutline = hoverType === 'context-column' && ui.contextMenu.columnId === columnId;
  const showInsertion = hoverType === 'context-column-indicator' && ui.contextHoverTargetItemId === columnId;

  // What the context changes in a column (its title's accent, the create
  // button or the edit hints) is drawn by parts of their own: entering or
  // leaving the edit leaves the column, its scroll area and its list as they are.
  const createArea = hideCreateButton ? null : (
    <CreateArea columnId={columnId} isRoot={isRoot} empty={entries.length === 0} active={active} showInsertion={showInsertion} />
  );

  return (
    <div className={column.disabled ? 'column column--disabled' : 'column'} data-id={columnId}>
      {!hideHeaders && (
        <div className="column-header">
          {isRoot ? (
            <>
              <FileMenu />
              <ColumnTitle className="column-header__title column-header__title--document" active={active}>
                {documentName(store.file.currentFile)}
              </ColumnTitle>
            </>
          ) : (
            <ColumnTitle className="column-header__title" active={active}>
              {' ' + (parent?.text ?? '')}
            </ColumnTitle>
          )}
          {!hidePrintButtons && <ColumnHeaderMenu columnId={shownColumnId} />}
        </div>
      )}
      <div className="column-content" data-id={columnId}>
        {entries.length > 0 ? (
          <ScrollContainer viewportRef={viewportRef}>
            {/* A slot that shows another column when the path changes keeps its
                list element, its row heights and its observers: only the rows change. */}
            <ColumnRows column={column} after={createArea} viewport={viewport} />
          </ScrollContainer>
        ) : (
          createArea
        )}
        {showColumnOutline && <div className="column-preview-outline" />}
        {showInsertion && (
          <div className="column-preview-insertion">
            <div className="insertion-line" />
          </div>
        )}
      </div>
      {showProgress && <ColumnProgressBar column={column} active={active} />}
    </div>
  );
});

/** A column's title, in the accent of the context while the column is active. */
const ColumnTitle = observer(function ColumnTitle({ className, active, children }: { className: string; active: boolean; children: ReactNode }) {
  const context = useStore().ui.context;
  const style = active ? { color: accentColor(context) } : undefined;
  return (
    <span className={className} style={style}>
      {children}
    </span>
  );
});

interface CreateAreaProps {
  columnId: string;
  isRoot: boolean;
  /** The column lists no item. */
  empty: boolean;
  active: boolean;
  /** The context menu shows where a new item of the column would go. */
  showInsertion: boolean;
}

/** Below a column's rows: the create button, or in the edited item's column the edit hints; in an empty column, the create button alone. */
const CreateArea = observer(function CreateArea({ columnId, isRoot, empty, active, showInsertion }: CreateAreaProps) {
  const store = useStore();
  const context = store.ui.context;
  const create = () => execute(store, new CreateChildCommand(Triggers.CreateItemWithColumnMenu, { parentId: columnId }));
  if (!empty) {
    let content = null;
    if (context === 'edition') {
      if (active) content = <EditHints />;
    } else {
      content = <CreateItemButton icon="plus" label={CREATE_LABEL} onClick={create} />;
    }
    return <div className="column-create-area">{content}</div>;
  }
  if ((!isRoot && context !== 'selection') || showInsertion) return null;
  return (
    <div className="column-create-area column-create-area--empty">
      <CreateItemButton icon="plus" label={CREATE_LABEL} onClick={create} showShortcut />
    </div>
  );
});

/** The two hint lines of the edited item's column. */
function EditHints() {
  const mac = isMac();
  return (
    <div className="column-edit-hints">
      <div className="column-edit-hints__line">
        <ShortcutKeys shortcut={getPlatformKeys(Triggers.CreateItemFromEditWithKeyboard)} isMac={mac} variant="app" />
        <span>to create a new item</span>
      </div>
      <div className="column-edit-hints__line">
        <ShortcutKeys shortcut={getPlatformKeys(Triggers.ExitEditWithKeyboard)} isMac={mac} variant="app" />
        <span>to exit edit mode</span>
      </div>
    </div>
  );
}

// The progress bar draws itself: a change below the column marks its
// progress as unknown, and only the bar asks for it again. A slot that shows
// another column keeps its bar and shows that column's value at once, with
// the transition off for that drawing: only a change of the same column's
// progress animates.
const ColumnProgressBar = observer(function ColumnProgressBar({ column, active }: { column: Column; active: boolean }) {
  const columnId = column.columnId;
  const drawnFor = useRef(columnId);
  const jump = drawnFor.current !== columnId;
  useLayoutEffect(() => {
    drawnFor.current = columnId;
  });
  return (
    <div className="column-progress">
      <div
        className={active ? 'column-progress__fill column-progress__fill--active' : 'column-progress__fill'}
        style={{
          transform: `scaleX(${progressFillPercent(columnProgress(column)) / 100})`,
          transition: jump ? 'none' : undefined,
        }}
      />
    </div>
  );
});
