// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { Checkbox, checkMarkLength } from './Checkbox';
import { clampProgress, ProgressRing, progressLabel, wedgePath } from './ProgressRing';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;
let frames: Map<number, FrameRequestCallback>;
let nextFrame = 1;

/** Runs the pending animation frames at time `now`. */
function runFrames(now: number): void {
  const pending = [...frames.entries()];
  frames.clear();
  act(() => {
    for (const [, callback] of pending) callback(now);
  });
}

beforeEach(() => {
  frames = new Map();
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    const handle = nextFrame++;
    frames.set(handle, callback);
    return handle;
  });
  vi.stubGlobal('cancelAnimationFrame', (handle: number) => frames.delete(handle));
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.unstubAllGlobals();
});

const render = (node: React.ReactNode) => act(() => root.render(node));

describe('Checkbox', () => {
  test('the mark is dashed to its length: hidden unchecked, drawn checked, and the click reaches onChange', () => {
    const onChange = vi.fn();
    render(<Checkbox checked={false} onChange={onChange} size={18} strokeWidth={1.3} />);
    const svg = container.querySelector('svg.item-checkbox')!;
    expect(svg.querySelector('title')!.textContent).toBe('Check box');
    expect(svg.getAttribute('viewBox')).toBe('0 0 22 22');
    const mark = svg.querySelector('.checkbox-mark') as SVGPathElement;
    const length = checkMarkLength(22);
    expect(length).toBeCloseTo(22 * (Math.SQRT2 / 10 + Math.hypot(0.2, 0.25)), 10);
    expect(mark.style.strokeDashoffset).toBe(String(length));
    expect(mark.getAttribute('stroke')).toBe('none');
    expect(mark.style.transition).toBe('stroke-dashoffset 0.3s ease-in-out');

    act(() => svg.dispatchEvent(new MouseEvent('click', { bubbles: true })));
    expect(onChange).toHaveBeenCalledTimes(1);

    render(<Checkbox checked onChange={onChange} size={18} strokeWidth={1.3} checkedColor="#ffffff" />);
    expect(mark.style.strokeDashoffset).toBe('0');
    expect(mark.getAttribute('stroke')).toBe('#ffffff');
    // The box: 2 + half the stroke from the edge, side = size − stroke.
    const box = svg.querySelectorAll('rect')[1];
    expect([box.getAttribute('x'), box.getAttribute('width'), box.getAttribute('rx')]).toEqual(['2.65', '16.7', '4']);
  });
});

describe('ProgressRing', () => {
  test.each([
    [1.7, 1],
    [-0.2, 0],
    [0.25, 0.25],
    [Number.NaN, 0],
  ])('progress %s is taken as %s', (progress, clamped) => {
    expect(clampProgress(progress)).toBe(clamped);
  });

  test.each([
    [2 / 3, '67 %'],
    [0.42, '42 %'],
    [0, '0 %'],
    [1, '100 %'],
  ])('the tooltip of %s reads %s', (value, label) => {
    expect(progressLabel(value)).toBe(label);
  });

  test('the wedge runs clockwise from 12 o\'clock; past half a turn it takes the large arc', () => {
    expect(wedgePath(10, 10, 5, 0.25)).toBe(`M 10 10 L 15 10 A 5 5 0 0 0 ${10 + 5 * Math.cos(-Math.PI / 2)} 5 Z`);
    expect(wedgePath(10, 10, 5, 0.75)).toMatch(/A 5 5 0 1 0 /);
  });

  test('a change of progress glides over 500 ms, then the completion mark is added and drawn', () => {
    render(<ProgressRing progress={0.5} />);
    const ring = () => container.querySelector('svg.progress-ring')!;
    expect(ring().getAttribute('data-progress')).toBe('0.5');
    expect(frames.size).toBe(0); // no animation when first shown
    expect(ring().querySelector('.progress-ring-wedge')).not.toBeNull();

    render(<ProgressRing progress={1} />);
    runFrames(1000); // first frame: fraction 0
    expect(ring().getAttribute('data-progress')).toBe('0.5');
    runFrames(1250);
    expect(Number(ring().getAttribute('data-progress'))).toBeCloseTo(0.75);
    expect(ring().querySelector('.progress-ring-mark')).toBeNull();
    runFrames(1500);
    expect(ring().getAttribute('data-progress')).toBe('1');
    expect(ring().querySelector('.progress-ring-wedge')).toBeNull();
    const mark = ring().querySelector('.progress-ring-mark') as SVGPathElement;
    expect(mark.style.strokeDashoffset).toBe('1');
    runFrames(1516);
    expect(mark.style.strokeDashoffset).toBe('0');
    // Complete: the ring itself takes the progress colour.
    expect(ring().querySelectorAll('circle')[1].getAttribute('stroke')).toBe('#00aaff');

    // Falling below 1 takes the mark away at once.
    render(<ProgressRing progress={0.2} />);
    runFrames(2000);
    runFrames(2010);
    expect(ring().querySelector('.progress-ring-mark')).toBeNull();
  });

  test('a ring complete when first shown shows its mark; going away cancels the animation', () => {
    render(<ProgressRing progress={1} />);
    expect(container.querySelector('.progress-ring-mark')).not.toBeNull();
    render(<ProgressRing progress={0} />);
    expect(frames.size).toBeGreaterThan(0);
    render(null);
    expect(frames.size).toBe(0);
  });
});
