// A part of the document tree as a flat list of rows, each indented by its
// depth and joined to its parent by thin connector lines, with one
// highlighted row. The trash dialog alone switches on the check boxes.

import { observer } from 'mobx-react-lite';
import { memo, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { isPointerMove } from '../mouse/pointer-moves';
import { Icon } from '../widgets/Icon';
import { Checkbox, ProgressRing } from './indicators';
import {
  TREE_BASE_INSET,
  TREE_ICON_SIZE,
  TREE_LEVEL_WIDTH,
  TREE_LINE_OFFSET,
  type TreeNode,
} from './tree-nodes';
import { ListScrollArea, type QueryList } from './query-list';
import './pickers.css';

export interface TreePickerProps {
  nodes: readonly TreeNode[];
  selectedIndex: number;
  onItemClick?: (index: number) => void;
  onItemHover?: (index: number) => void;
  showCheckboxes?: boolean;
  checkedIds?: ReadonlySet<string>;
  disabledIds?: ReadonlySet<string>;
  onCheckChange?: (id: string) => void;
}

const MARK_COLOR = 'rgb(160, 161, 167)';

export function TreePicker({
  nodes,
  selectedIndex,
  onItemClick,
  onItemHover,
  showCheckboxes = false,
  checkedIds,
  disabledIds,
  onCheckChange,
}: TreePickerProps) {
  if (nodes.length === 0) return <div className="tree-picker__empty">No items found</div>;
  return (
    <div className="tree-picker" role="listbox">
      {nodes.map((node, index) => (
        <TreePickerRow
          key={node.id + ':' + index}
          node={node}
          index={index}
          highlighted={index === selectedIndex}
          onClick={onItemClick}
          onHover={onItemHover}
          showCheckbox={showCheckboxes}
          checked={checkedIds?.has(node.id) ?? false}
          disabled={disabledIds?.has(node.id) ?? false}
          onCheckChange={onCheckChange}
        />
      ))}
    </div>
  );
}

/** The rows of a picking dialog's list, scrolled in its scroll area. */
export function QueryListRows({ list }: { list: QueryList<unknown> }) {
  return (
    <ListScrollArea rowCount={list.nodes.length} viewportRef={list.viewportRef}>
      <TreePicker nodes={list.nodes} selectedIndex={list.highlighted} onItemClick={list.onItemClick} onItemHover={list.onItemHover} />
    </ListScrollArea>
  );
}

export interface TreePickerRowProps {
  node: TreeNode;
  index: number;
  highlighted: boolean;
  onClick?: (index: number) => void;
  onHover?: (index: number) => void;
  showCheckbox: boolean;
  checked: boolean;
  disabled: boolean;
  onCheckChange?: (id: string) => void;
}

function sameFlags(a: readonly boolean[] | undefined, b: readonly boolean[] | undefined): boolean {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** Whether two rows show the same: lists are built afresh, so equal rows are often distinct objects. */
function sameNode(a: TreeNode, b: TreeNode): boolean {
  return (
    a === b ||
    (a.id === b.id &&
      a.text === b.text &&
      a.isRoot === b.isRoot &&
      a.level === b.level &&
      a.item === b.item &&
      a.hasChildren === b.hasChildren &&
      sameFlags(a.isLastAtLevel, b.isLastAtLevel))
  );
}

function sameRowProps(a: TreePickerRowProps, b: TreePickerRowProps): boolean {
  return (
    sameNode(a.node, b.node) &&
    a.index === b.index &&
    a.highlighted === b.highlighted &&
    a.onClick === b.onClick &&
    a.onHover === b.onHover &&
    a.showCheckbox === b.showCheckbox &&
    a.checked === b.checked &&
    a.disabled === b.disabled &&
    a.onCheckChange === b.onCheckChange
  );
}

/**
 * One row; it renders again only when what it shows or its handlers change,
 * so a new list with the same rows (the next keystroke, a highlight step)
 * re-renders only the rows that differ. Its marks follow the live item.
 */
export const TreePickerRow = memo(function TreePickerRow({
  node,
  index,
  highlighted,
  onClick,
  onHover,
  showCheckbox,
  checked,
  disabled,
  onCheckChange,
}: TreePickerRowProps) {
  const [hovered, setHovered] = useState(false);
  const lit = highlighted || hovered;
  const text = node.isRoot ? node.text : node.text.trim();
  return (
    <div
      className={'tree-row' + (highlighted ? ' tree-row--highlighted' : '')}
      role="option"
      aria-selected={highlighted}
      data-index={index}
      data-id={node.id}
      onClick={() => onClick?.(index)}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      // Only a pointer that moves takes the highlight, not rows scrolling under a resting one.
      onMouseMove={(event) => {
        if (isPointerMove(event.nativeEvent)) onHover?.(index);
      }}
    >
      <TreeConnectors node={node} />
      <div className="tree-row__content" style={{ paddingLeft: TREE_BASE_INSET + TREE_LEVEL_WIDTH * node.level }}>
        {showCheckbox && !node.isRoot && (
          <TreeCheckbox id={node.id} checked={checked} disabled={disabled} onCheckChange={onCheckChange} />
        )}
        {node.isRoot && (
          <span className={'tree-row__icon-box' + (lit ? ' tree-row__icon-box--lit' : '')}>
            {node.id === 'trash' ? (
              <Icon name="trash" className="tree-row__root-icon" style={{ fontSize: TREE_ICON_SIZE * 0.95 }} />
            ) : (
              <Icon name="house" className="tree-row__root-icon" style={{ fontSize: TREE_ICON_SIZE * 0.9 }} />
            )}
          </span>
        )}
        {!node.isRoot && !showCheckbox && (
          <span className={'tree-row__icon-box tree-row__icon-box--round' + (lit ? ' tree-row__icon-box--lit' : '')}>
            <ItemMark node={node} />
          </span>
        )}
        {text === '' ? (
          <span className="tree-row__text tree-row__text--empty">empty</span>
        ) : (
          <span className="tree-row__text">{text}</span>
        )}
      </div>
      {node.hasChildren && (
        <span
          className="tree-row__stub"
          style={{ left: TREE_BASE_INSET + TREE_LEVEL_WIDTH * node.level + TREE_LINE_OFFSET }}
        />
      )}
      {highlighted && !showCheckbox && <Icon name="chevron-right" className="tree-row__chevron" />}
    </div>
  );
}, sameRowProps);

/** The progress ring of a folder row or the finished mark of a task row; follows the live item. */
const ItemMark = observer(function ItemMark({ node }: { node: TreeNode }) {
  if (node.hasChildren) {
    return (
      <ProgressRing
        progress={node.item?.progression ?? 0}
        size={18}
        strokeWidth={1.5}
        progressColor={MARK_COLOR}
        outerCircleColor={MARK_COLOR}
      />
    );
  }
  return (
    <Checkbox
      value={node.item?.finished ?? false}
      size={18}
      strokeWidth={1.5}
      trueColor={MARK_COLOR}
      falseColor={MARK_COLOR}
    />
  );
});

/**
 * The lines that join a row to its ancestors: one 24 px cell per level, the
 * row's own cell with its elbow; the first cell starts at the base inset.
 */
export function TreeConnectors({ node }: { node: TreeNode }) {
  if (node.isRoot || node.level === 0) return null;
  const flags = node.isLastAtLevel ?? [];
  const cells = [];
  for (let i = 0; i < node.level; i++) {
    const own = i === node.level - 1;
    const last = flags[i] === true;
    cells.push(
      <span
        key={i}
        className="tree-connector"
        data-cell={i}
        style={{ left: TREE_BASE_INSET + TREE_LEVEL_WIDTH * i, width: TREE_LEVEL_WIDTH }}
      >
        {own ? (
          <>
            <span
              className={'tree-connector__vertical' + (last ? ' tree-connector__vertical--half' : '')}
              style={{ left: TREE_LINE_OFFSET }}
            />
            <span
              className="tree-connector__horizontal"
              style={{ left: TREE_LINE_OFFSET, width: TREE_LEVEL_WIDTH }}
            />
          </>
        ) : (
          !last && <span className="tree-connector__vertical" style={{ left: TREE_LINE_OFFSET }} />
        )}
      </span>,
    );
  }
  return <>{cells}</>;
}

export interface TreeCheckboxProps {
  id: string;
  checked: boolean;
  disabled: boolean;
  onCheckChange?: (id: string) => void;
}

/** The trash dialog's check box; a click on it never reaches the row. */
export function TreeCheckbox({ id, checked, disabled, onCheckChange }: TreeCheckboxProps) {
  const onClick = (event: ReactMouseEvent) => {
    event.stopPropagation();
    if (!disabled) onCheckChange?.(id);
  };
  return (
    <span
      className={
        'tree-checkbox' + (checked ? ' tree-checkbox--checked' : '') + (disabled ? ' tree-checkbox--disabled' : '')
      }
      role="checkbox"
      aria-checked={checked}
      aria-disabled={disabled || undefined}
      onClick={onClick}
    >
      {checked && <Icon name="check" library="solid" className="tree-checkbox__mark" />}
    </span>
  );
}
