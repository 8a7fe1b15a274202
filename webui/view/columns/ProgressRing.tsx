// The progress of a folder: a ring, a filled wedge for the part done and,
// once complete, the check mark. The wedge glides to a new progress over
// 500 ms by a transition; a tooltip gives the progress in per cent.

import { Tooltip } from '@base-ui/react/tooltip';
import { createContext, memo, useContext, useEffect, useState, type ReactNode } from 'react';
import { SharedTooltip } from '../widgets';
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
 * Whether the ring shows itself complete: at once when it is first shown
 * complete, else once the wedge has glided to full (500 ms after the
 * progress reached 1); at once no longer when the progress falls below 1.
 */
function useCompleteAfterGlide(complete: boolean): boolean {
  const [shown, setShown] = useState(complete);
  useEffect(() => {
    if (!complete) {
      setShown(false);
      return;
    }
    const timer = setTimeout(() => setShown(true), PROGRESS_ANIMATION_MS);
    return () => clearTimeout(timer);
  }, [complete]);
  return complete && shown;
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
  const value = clampProgress(progress);
  const complete = useCompleteAfterGlide(value >= 1);
  const mark = useCompletionMark(complete);
  const side = size + 4;
  const c = side / 2;
  const ringRadius = (size - strokeWidth) / 2;
  const wedgeRadius = ringRadius - padding;
  const ringColor = complete ? progressColor : outerCircleColor;
  // The wedge is a circle of half its radius stroked as wide as that radius,
  // dashed to the value from 12 o'clock clockwise: a new value glides by the
  // dash offset's transition, with no drawing of the ring in each frame.
  const wedgeTurn = Math.PI * wedgeRadius;
  const label = progressLabel(value);
  const shared = useContext(SharedRingTooltip);

  const drawing = (
    <svg
      className="progress-ring"
      width={side}
      height={side}
      viewBox={`0 0 ${side} ${side}`}
      style={{ cursor: 'pointer' }}
      data-progress={value}
      data-ring-label={shared ? label : undefined}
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
      {wedgeRadius > 0 && (
        <circle
          className="progress-ring-wedge"
          cx={c}
          cy={c}
          r={wedgeRadius / 2}
          fill="none"
          stroke="currentColor"
          strokeWidth={wedgeRadius}
          transform={`rotate(-90 ${c} ${c})`}
          visibility={complete ? 'hidden' : undefined}
          style={{
            strokeDasharray: wedgeTurn,
            strokeDashoffset: wedgeTurn * (1 - value),
            transition: `stroke-dashoffset ${PROGRESS_ANIMATION_MS}ms linear`,
          }}
        />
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

  // Under the shared tooltip a ring is its drawing alone, its label in an attribute.
  if (shared) return drawing;
  return (
    <Tooltip.Root>
      <Tooltip.Trigger render={drawing} />
      <RingTooltipPopup label={label} />
    </Tooltip.Root>
  );
});

function RingTooltipPopup({ label }: { label: string }) {
  return (
    <Tooltip.Portal>
      <Tooltip.Positioner sideOffset={3} className="progress-ring-tooltip-positioner">
        <Tooltip.Popup className="progress-ring-tooltip">{label}</Tooltip.Popup>
      </Tooltip.Positioner>
    </Tooltip.Portal>
  );
}

/** The attribute that gives a ring's label to the shared tooltip. */
const RING_LABEL = 'data-ring-label';

const SharedRingTooltip = createContext(false);

/**
 * One tooltip for every ring inside: a ring is then a plain drawing with its
 * label in an attribute, so a row pays nothing for it.
 */
export function RingTooltips({ children }: { children?: ReactNode }) {
  return (
    <SharedRingTooltip.Provider value>
      {children}
      <SharedTooltip
        attribute={RING_LABEL}
        sideOffset={3}
        positionerClassName="progress-ring-tooltip-positioner"
        popupClassName="progress-ring-tooltip"
      />
    </SharedRingTooltip.Provider>
  );
}
