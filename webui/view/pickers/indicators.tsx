// The two state marks of an item as the tree rows show them, for display
// only: the finished check box of a task and the progress ring of a folder.

export interface CheckboxProps {
  value: boolean;
  onChange?: (value: boolean) => void;
  size?: number;
  strokeWidth?: number;
  trueColor?: string;
  falseColor?: string;
}

export function Checkbox({
  value,
  onChange,
  size = 20,
  strokeWidth = 2,
  trueColor = '#00aaff',
  falseColor = '#e6e6e6',
}: CheckboxProps) {
  const inset = strokeWidth / 2;
  const side = size - strokeWidth;
  return (
    <svg
      className="item-checkbox"
      width={size}
      height={size}
      viewBox={`0 0 ${size} ${size}`}
      data-checked={value || undefined}
      onClick={onChange ? () => onChange(!value) : undefined}
    >
      <rect
        x={inset}
        y={inset}
        width={side}
        height={side}
        rx={4}
        fill="none"
        stroke={value ? trueColor : falseColor}
        strokeWidth={strokeWidth}
      />
      {value && (
        <polyline
          points={`${size * 0.28},${size * 0.52} ${size * 0.44},${size * 0.68} ${size * 0.74},${size * 0.34}`}
          fill="none"
          stroke={trueColor}
          strokeWidth={strokeWidth}
          strokeLinecap="round"
          strokeLinejoin="round"
        />
      )}
    </svg>
  );
}

export interface ProgressRingProps {
  /** From 0 to 1. */
  progress: number;
  size?: number;
  strokeWidth?: number;
  progressColor?: string;
  outerCircleColor?: string;
}

export function ProgressRing({
  progress,
  size = 20,
  strokeWidth = 2,
  progressColor = '#00aaff',
  outerCircleColor = '#e6e6e6',
}: ProgressRingProps) {
  const radius = (size - strokeWidth) / 2;
  const circumference = 2 * Math.PI * radius;
  const clamped = Math.min(1, Math.max(0, Number.isFinite(progress) ? progress : 0));
  return (
    <svg className="progress-ring" width={size} height={size} viewBox={`0 0 ${size} ${size}`} data-progress={clamped}>
      <circle cx={size / 2} cy={size / 2} r={radius} fill="none" stroke={outerCircleColor} strokeWidth={strokeWidth} opacity={0.35} />
      <circle
        className="progress-ring__value"
        cx={size / 2}
        cy={size / 2}
        r={radius}
        fill="none"
        stroke={progressColor}
        strokeWidth={strokeWidth}
        strokeDasharray={circumference}
        strokeDashoffset={circumference * (1 - clamped)}
        transform={`rotate(-90 ${size / 2} ${size / 2})`}
      />
    </svg>
  );
}
