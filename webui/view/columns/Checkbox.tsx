// The check box of a task: a rounded square, a hover halo and a check mark
// that draws itself along its stroke when the box becomes checked.

import { memo, useLayoutEffect, useRef, type MouseEvent as ReactMouseEvent } from 'react';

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

const SVG = 'http://www.w3.org/2000/svg';

function part(name: string, attributes: Record<string, string | number>): SVGElement {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
  return element;
}

// The parts of a drawing, made once for each size and line width and cloned
// for every check box: a column shows many at once, and the engine copies
// four elements far faster than a renderer makes them one attribute at a
// time. What depends on `checked` and the colours is set on the copy.
const drawings = new Map<string, DocumentFragment>();

function drawingParts(size: number, strokeWidth: number): DocumentFragment {
  const key = `${size} ${strokeWidth}`;
  let drawing = drawings.get(key);
  if (!drawing) {
    const side = size + 4;
    const markLength = checkMarkLength(side);
    drawing = document.createDocumentFragment();
    const title = part('title', {});
    title.textContent = 'Check box';
    const mark = part('path', {
      class: 'checkbox-mark',
      d: checkMarkPath(side),
      fill: 'none',
      'stroke-width': strokeWidth,
      'stroke-linecap': 'round',
      'stroke-linejoin': 'round',
    });
    mark.style.strokeDasharray = String(markLength);
    mark.style.transition = 'stroke-dashoffset 0.3s ease-in-out';
    drawing.append(
      title,
      part('rect', {
        class: 'indicator-halo',
        x: 1,
        y: 1,
        width: size + 2,
        height: size + 2,
        rx: 6,
        fill: 'none',
        'stroke-width': strokeWidth,
        'stroke-opacity': 0.2,
      }),
      part('rect', {
        x: 2 + strokeWidth / 2,
        y: 2 + strokeWidth / 2,
        width: size - strokeWidth,
        height: size - strokeWidth,
        rx: 4,
        fill: 'none',
        'stroke-width': strokeWidth,
      }),
      mark,
    );
    drawings.set(key, drawing);
  }
  return drawing.cloneNode(true) as DocumentFragment;
}

/**
 * Drawn again only when its props change (a row's state change alone leaves
 * it). The drawing's parts are the engine's copies, not rendered elements:
 * they are put in when the box enters the page, before its first frame, and
 * given their colours and the mark's dash whenever those change.
 */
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
  const ref = useRef<SVGSVGElement>(null);
  useLayoutEffect(() => {
    ref.current?.replaceChildren(drawingParts(size, strokeWidth));
  }, [size, strokeWidth]);
  useLayoutEffect(() => {
    const svg = ref.current;
    if (!svg) return;
    const [halo, box] = svg.querySelectorAll('rect');
    halo?.setAttribute('stroke', color);
    box?.setAttribute('stroke', color);
    const mark = svg.querySelector<SVGPathElement>('.checkbox-mark');
    if (!mark) return;
    mark.setAttribute('stroke', checked ? checkedColor : 'none');
    // A box that becomes checked draws its mark along the stroke (the
    // transition); one checked when first shown has it drawn at once.
    mark.style.strokeDashoffset = checked ? '0' : String(checkMarkLength(side));
  }, [checked, color, checkedColor, side, size, strokeWidth]);
  return (
    <svg
      ref={ref}
      className="item-checkbox"
      width={side}
      height={side}
      viewBox={`0 0 ${side} ${side}`}
      style={{ cursor: 'pointer' }}
      onClick={(event) => onChange?.(event)}
    />
  );
});
