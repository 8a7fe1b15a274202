// The check box of a task: a rounded square, a hover halo and a check mark
// that draws itself along its stroke when the box becomes checked.

import { memo, type MouseEvent as ReactMouseEvent } from 'react';

export interface CheckboxProps {
  checked: boolean;
  onChange?: (event: ReactMouseEvent<SVGSVGElement>) => void;
  size?: number;
  strokeWidth?: number;
  checkedColor?: string;
  uncheckedColor?: string;
}

/** The three points of the check mark in a drawing of side `side`. */
export function checkMarkPoints(side: number): Array<[number, number]> {
  return [
    [0.35 * side, 0.55 * side],
    [0.45 * side, 0.65 * side],
    [0.65 * side, 0.4 * side],
  ];
}

export function checkMarkPath(side: number): string {
  const [a, b, c] = checkMarkPoints(side);
  return `M ${a[0]} ${a[1]} L ${b[0]} ${b[1]} L ${c[0]} ${c[1]}`;
}

/** Total length of the mark's two strokes. */
export function checkMarkLength(side: number): number {
  const [a, b, c] = checkMarkPoints(side);
  return Math.hypot(b[0] - a[0], b[1] - a[1]) + Math.hypot(c[0] - b[0], c[1] - b[1]);
}

/** Drawn again only when its props change (a row's state change alone leaves it). */
export const Checkbox = memo(function Checkbox({
  checked,
  onChange,
  size = 20,
  strokeWidth = 2,
  checkedColor = '#00aaff',
  uncheckedColor = '#e6e6e6',
}: CheckboxProps) {
  const side = size + 4;
  const color = checked ? checkedColor : uncheckedColor;
  const markLength = checkMarkLength(side);
  return (
    <svg
      className="item-checkbox"
      width={side}
      height={side}
      viewBox={`0 0 ${side} ${side}`}
      style={{ cursor: 'pointer' }}
      onClick={(event) => onChange?.(event)}
    >
      <title>Check box</title>
      <rect
        className="indicator-halo"
        x={1}
        y={1}
        width={size + 2}
        height={size + 2}
        rx={6}
        fill="none"
        stroke={color}
        strokeWidth={strokeWidth}
        strokeOpacity={0.2}
      />
      <rect
        x={2 + strokeWidth / 2}
        y={2 + strokeWidth / 2}
        width={size - strokeWidth}
        height={size - strokeWidth}
        rx={4}
        fill="none"
        stroke={color}
        strokeWidth={strokeWidth}
      />
      <path
        className="checkbox-mark"
        d={checkMarkPath(side)}
        fill="none"
        stroke={checked ? checkedColor : 'none'}
        strokeWidth={strokeWidth}
        strokeLinecap="round"
        strokeLinejoin="round"
        style={{
          strokeDasharray: markLength,
          strokeDashoffset: checked ? 0 : markLength,
          transition: 'stroke-dashoffset 0.3s ease-in-out',
        }}
      />
    </svg>
  );
});
