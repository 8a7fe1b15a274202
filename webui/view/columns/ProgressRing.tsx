// The progress of a folder: a ring, a filled wedge for the part done and,
// once complete, the check mark. The shown value glides to a new progress
// over 500 ms; a tooltip gives it in per cent.

import { Tooltip } from '@base-ui/react/tooltip';
import { createContext, memo, useContext, useEffect, useRef, useState, type ReactNode } from 'react';
import { checkMarkPath } from './Checkbox';

export interface ProgressRingProps {
  progress: number;
  size?: number;
  strokeWidth?: number;
  padding?: number;
  outerCircleColor?: string;
  progressColor?: string;
}

export const PROGRESS_ANIMATION_MS = 500;

export function clampProgress(progress: number): number {
  if (Number.isNaN(progress)) return 0;
  return Math.min(1, Math.max(0, progress));
}

/** The tooltip text: the value in whole per cent, then " %". */
export function progressLabel(value: number): string {
  return `${Math.round(value * 100)} %`;
}

/**
 * Outline of the wedge that fills `value` of a circle of radius `r` around
 * (cx, cy), clockwise from 12 o'clock.
 */
export function wedgePath(cx: number, cy: number, r: number, value: number): string {
  const angle = value * 360;
  const point = (degrees: number) => {
    const radians = ((degrees - 90) * Math.PI) / 180;
    return [cx + r * Math.cos(radians), cy + r * Math.sin(radians)];
  };
  const [ex, ey] = point(angle);
  const [sx, sy] = point(0);
  const largeArc = angle <= 180 ? 0 : 1;
  return `M ${cx} ${cy} L ${ex} ${ey} A ${r} ${r} 0 ${largeArc} 0 ${sx} ${sy} Z`;
}

/** The shown value, moving linearly to each new target over 500 ms. */
function useAnimatedValue(target: number): number {
  const [value, setValue] = useState(target);
  const shown = useRef(target);
  const lastTarget = useRef(target);
  const frame = useRef<number | null>(null);

  useEffect(() => {
    if (target === lastTarget.current) return;
    lastTarget.current = target;
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    const from = shown.current;
    let startTime: number | null = null;
    const step = (now: number) => {
      if (startTime === null) startTime = now;
      const fraction = Math.min(1, (now - startTime) / PROGRESS_ANIMATION_MS);
      const next = fraction >= 1 ? target : from + (target - from) * fraction;
      shown.current = next;
      setValue(next);
      frame.current = fraction >= 1 ? null : requestAnimationFrame(step);
    };
    frame.current = requestAnimationFrame(step);
  }, [target]);

  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
    },
    [],
  );
  return value;
}

/** Whether the completion mark is there and whether it has been drawn. */
function useCompletionMark(complete: boolean): { shown: boolean; drawn: boolean } {
  const [mark, setMark] = useState({ shown: complete, drawn: complete });
  useEffect(() => {
    if (!complete) {
      setMark((current) => (current.shown || current.drawn ? { shown: false, drawn: false } : current));
      return;
    }
    // Added undrawn, then drawn on the next frame so the stroke animates.
    setMark((current) => (current.shown ? current : { shown: true, drawn: false }));
    const frame = requestAnimationFrame(() => setMark({ shown: true, drawn: true }));
    return () => cancelAnimationFrame(frame);
  }, [complete]);
  return complete ? mark : { shown: false, drawn: false };
}

/** Drawn again only when its props change (a row's state change alone leaves it). */
export const ProgressRing = memo(function ProgressRing({
  progress,
  size = 20,
  strokeWidth = 2,
  padding = 3,
  outerCircleColor = '#e6e6e6',
  progressColor = '#00aaff',
}: ProgressRingProps) {
  const value = useAnimatedValue(clampProgress(progress));
  const complete = value >= 1;
  const mark = useCompletionMark(complete);
  const side = size + 4;
  const c = side / 2;
  const ringRadius = (size - strokeWidth) / 2;
  const wedgeRadius = ringRadius - padding;
  const ringColor = complete ? progressColor : outerCircleColor;

  const drawing = (
    <svg
      className="progress-ring"
      width={side}
      height={side}
      viewBox={`0 0 ${side} ${side}`}
      style={{ cursor: 'pointer' }}
      data-progress={value}
    >
      <circle
        className="indicator-halo"
        cx={c}
        cy={c}
        r={ringRadius + 2}
        fill="none"
        stroke={ringColor}
        strokeWidth={strokeWidth}
        strokeOpacity={0.2}
      />
      <circle cx={c} cy={c} r={ringRadius} fill="none" stroke={ringColor} strokeWidth={strokeWidth} />
      {value > 0 && value < 1 && wedgeRadius > 0 && (
        <path className="progress-ring-wedge" d={wedgePath(c, c, wedgeRadius, value)} fill="currentColor" />
      )}
      {complete && mark.shown && (
        <path
          className="progress-ring-mark"
          d={checkMarkPath(side)}
          pathLength={1}
          fill="none"
          stroke={progressColor}
          strokeWidth={strokeWidth}
          strokeLinecap="round"
          strokeLinejoin="round"
          style={{
            strokeDasharray: 1,
            strokeDashoffset: mark.drawn ? 0 : 1,
            transition: 'stroke-dashoffset 0.3s ease-in-out',
          }}
        />
      )}
    </svg>
  );

  const label = progressLabel(value);
  const shared = useContext(SharedRingTooltip);
  if (shared) return <Tooltip.Trigger handle={shared} payload={label} render={drawing} />;
  return (
    <Tooltip.Root>
      <Tooltip.Trigger render={drawing} />
      <RingTooltipPopup label={label} />
    </Tooltip.Root>
  );
});

function RingTooltipPopup({ label }: { label: string | undefined }) {
  return (
    <Tooltip.Portal>
      <Tooltip.Positioner sideOffset={3} className="progress-ring-tooltip-positioner">
        <Tooltip.Popup className="progress-ring-tooltip">{label}</Tooltip.Popup>
      </Tooltip.Positioner>
    </Tooltip.Portal>
  );
}

const SharedRingTooltip = createContext<Tooltip.Handle<string> | null>(null);

/**
 * One tooltip for every ring inside: a ring then carries only its trigger,
 * so a column that draws new rows does not set up a tooltip for each folder.
 */
export function RingTooltips({ children }: { children?: ReactNode }) {
  const [handle] = useState(() => Tooltip.createHandle<string>());
  return (
    <SharedRingTooltip.Provider value={handle}>
      {children}
      <SharedRingTooltipRoot handle={handle} />
    </SharedRingTooltip.Provider>
  );
}

// Apart from the rings, so that drawing them again leaves it alone.
const SharedRingTooltipRoot = memo(function SharedRingTooltipRoot({ handle }: { handle: Tooltip.Handle<string> }) {
  return <Tooltip.Root handle={handle}>{({ payload }) => <RingTooltipPopup label={payload} />}</Tooltip.Root>;
});
