// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { Checkbox, checkMarkLength } from './Checkbox';
import { clampProgress, ProgressRing, progressLabel, RingTooltips } from './ProgressRing';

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

  test('boxes drawn from one template keep their own state and colours', () => {
    render(
      <>
        <Checkbox checked size={18} strokeWidth={1.3} checkedColor="#ffffff" uncheckedColor="#ffffff" />
        <Checkbox checked={false} size={18} strokeWidth={1.3} checkedColor="#a0a1a7" uncheckedColor="#a0a1a7" />
        <Checkbox checked={false} size={15} strokeWidth={1} />
      </>,
    );
    const boxes = [...container.querySelectorAll('svg.item-checkbox')];
    const look = (svg: Element) => ({
      parts: [...svg.children].map((child) => child.tagName.toLowerCase()),
      strokes: [...svg.querySelectorAll('rect')].map((rect) => rect.getAttribute('stroke')),
      mark: svg.querySelector('.checkbox-mark')!.getAttribute('stroke'),
      offset: (svg.querySelector('.checkbox-mark') as SVGPathElement).style.strokeDashoffset,
    });
    expect(boxes.map(look)).toEqual([
      { parts: ['title', 'rect', 'rect', 'path'], strokes: ['#ffffff', '#ffffff'], mark: '#ffffff', offset: '0' },
      { parts: ['title', 'rect', 'rect', 'path'], strokes: ['#a0a1a7', '#a0a1a7'], mark: 'none', offset: String(checkMarkLength(22)) },
      { parts: ['title', 'rect', 'rect', 'path'], strokes: ['#e6e6e6', '#e6e6e6'], mark: 'none', offset: String(checkMarkLength(19)) },
    ]);
    expect(boxes[2].querySelectorAll('rect')[0].getAttribute('width')).toBe('17');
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

  // The glide is the wedge's transition: a new progress draws the ring once,
  // not in each frame of the 500 ms.
  test('a change of progress glides by the wedge\'s transition over 500 ms, then the completion mark is added and drawn', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      render(<ProgressRing progress={0.5} />);
      const ring = () => container.querySelector('svg.progress-ring')!;
      const wedge = ring().querySelector('.progress-ring-wedge') as SVGCircleElement;
      // A circle of half the wedge's radius (20 − 2 over 2, less the 3 of padding: 6), stroked as wide.
      expect([wedge.getAttribute('r'), wedge.getAttribute('stroke-width'), wedge.getAttribute('transform')]).toEqual(['3', '6', 'rotate(-90 12 12)']);
      const turn = Math.PI * 6;
      expect(Number(wedge.style.strokeDasharray)).toBeCloseTo(turn);
      expect(Number(wedge.style.strokeDashoffset)).toBeCloseTo(turn / 2);
      expect(wedge.style.transition).toBe('stroke-dashoffset 500ms linear');

      render(<ProgressRing progress={1} />);
      expect(frames.size).toBe(0);
      expect(ring().querySelector('.progress-ring-wedge')).toBe(wedge);
      expect(Number(wedge.style.strokeDashoffset)).toBe(0);
      expect(ring().getAttribute('data-progress')).toBe('1');
      // Until the glide ends: the wedge shown, no mark, the ring grey.
      act(() => vi.advanceTimersByTime(499));
      expect(wedge.getAttribute('visibility')).toBeNull();
      expect(ring().querySelector('.progress-ring-mark')).toBeNull();
      expect(ring().querySelectorAll('circle')[1].getAttribute('stroke')).toBe('#e6e6e6');
      act(() => vi.advanceTimersByTime(1));
      expect(wedge.getAttribute('visibility')).toBe('hidden');
      const mark = ring().querySelector('.progress-ring-mark') as SVGPathElement;
      expect(mark.style.strokeDashoffset).toBe('1');
      runFrames(1516);
      expect(mark.style.strokeDashoffset).toBe('0');
      // Complete: the ring itself takes the progress colour.
      expect(ring().querySelectorAll('circle')[1].getAttribute('stroke')).toBe('#00aaff');

      // Falling below 1 takes the mark away at once; the wedge glides back from full.
      render(<ProgressRing progress={0.2} />);
      expect(ring().querySelector('.progress-ring-mark')).toBeNull();
      expect(wedge.getAttribute('visibility')).toBeNull();
      expect(Number(wedge.style.strokeDashoffset)).toBeCloseTo(turn * 0.8);
      expect(frames.size).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });

  test('a ring complete when first shown shows its mark at once; going away in a glide leaves no timer', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      render(<ProgressRing progress={1} />);
      expect(container.querySelector('.progress-ring-mark')).not.toBeNull();
      expect(container.querySelector('.progress-ring-wedge')!.getAttribute('visibility')).toBe('hidden');
      render(<ProgressRing progress={0} />);
      render(<ProgressRing progress={1} />);
      expect(vi.getTimerCount()).toBe(1);
      render(null);
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });

  // A ring under the shared tooltip is its drawing alone: no trigger of its
  // own to set up for each row; the tooltip finds the ring by its label.
  test('under the shared tooltip a ring carries only its label; resting on it opens the tooltip, leaving closes it', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      render(
        <RingTooltips>
          <ProgressRing progress={2 / 3} />
          <span className="away" />
          <ProgressRing progress={0.25} />
        </RingTooltips>,
      );
      const [first, second] = [...container.querySelectorAll('svg.progress-ring')];
      expect([first.getAttribute('data-ring-label'), second.getAttribute('data-ring-label')]).toEqual(['67 %', '25 %']);
      // None of a trigger's marks: no id, no trigger attribute.
      expect([first.id, first.hasAttribute('data-base-ui-tooltip-trigger')]).toEqual(['', false]);
      const tooltip = () => document.querySelector('.progress-ring-tooltip')?.textContent ?? null;
      const hover = (element: Element) => act(() => element.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));

      hover(first.querySelector('circle')!);
      act(() => vi.advanceTimersByTime(599));
      expect(tooltip()).toBeNull();
      act(() => vi.advanceTimersByTime(1));
      expect(tooltip()).toBe('67 %');

      hover(second);
      act(() => vi.advanceTimersByTime(600));
      expect(tooltip()).toBe('25 %');

      hover(container.querySelector('.away')!);
      act(() => vi.advanceTimersByTime(1000));
      runFrames(2000);
      expect(tooltip()).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
