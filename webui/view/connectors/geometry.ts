// The geometry of the hierarchy connectors, as pure functions of the opened
// path and the measured boxes of its rows.

export const CONNECTOR_COLORS = Object.freeze({
  default: '#525252',
  accent: 'oklch(62.3% 0.214 259.815)',
  accentEdit: 'oklch(62.7% 0.194 149.214)',
});

export const GRADIENT_IDS = Object.freeze({
  selection: 'connector-selected-gradient',
  edition: 'connector-selected-gradient-edit',
});

/** Below this vertical distance in px a connector counts as horizontal. */
export const NEAR_HORIZONTAL_PX = 5;

export interface ConnectorPair {
  startId: string;
  endId: string;
  isToSelected: boolean;
}

export interface MeasuredConnector {
  startId: string;
  endId: string;
  startX: number;
  startY: number;
  endX: number;
  endY: number;
  isLast: boolean;
}

export interface Measurement {
  paths: MeasuredConnector[];
  lastGradientCandidate: MeasuredConnector | null;
}

export interface ConnectorGradient {
  id: string;
  x1: string;
  y1: string;
  x2: string;
  y2: string;
}

export interface Box {
  left: number;
  top: number;
  right: number;
  width: number;
  height: number;
}

/** One pair per step of the path; the step into the first selected item leads to the selection. */
export function connectorPairs(path: readonly string[], firstSelectedId: string | null | undefined): ConnectorPair[] {
  const pairs: ConnectorPair[] = [];
  for (let i = 0; i < path.length - 1; i++) {
    const startId = path[i];
    const endId = path[i + 1];
    if (!startId || !endId) continue;
    pairs.push({ startId, endId, isToSelected: !!firstSelectedId && endId === firstSelectedId });
  }
  return pairs;
}

function usable(box: Box | null | undefined): box is Box {
  return !!box && box.width !== 0 && box.height !== 0;
}

/**
 * Connectors in whole pixels relative to the origin box: from 1 px inside the
 * parent row's right edge to the child row's left edge, each at the row's
 * vertical middle. `boxOf` is asked once per id.
 */
export function measureConnectors(
  pairs: readonly ConnectorPair[],
  origin: Box,
  boxOf: (id: string) => Box | null | undefined,
): Measurement {
  const boxes = new Map<string, Box | null>();
  const lookup = (id: string): Box | null => {
    if (!boxes.has(id)) boxes.set(id, boxOf(id) ?? null);
    return boxes.get(id) ?? null;
  };
  const paths: MeasuredConnector[] = [];
  let lastGradientCandidate: MeasuredConnector | null = null;
  for (const pair of pairs) {
    const start = lookup(pair.startId);
    const end = lookup(pair.endId);
    if (!usable(start) || !usable(end)) continue;
    const connector: MeasuredConnector = {
      startId: pair.startId,
      endId: pair.endId,
      startX: Math.round(start.right - origin.left - 1),
      startY: Math.round(start.top + start.height / 2 - origin.top),
      endX: Math.round(end.left - origin.left),
      endY: Math.round(end.top + end.height / 2 - origin.top),
      isLast: pair.isToSelected,
    };
    paths.push(connector);
    if (connector.isLast) lastGradientCandidate = connector;
  }
  return { paths, lastGradientCandidate };
}

/** The gradient of the connector into the selection, or null without one. */
export function connectorGradient(candidate: MeasuredConnector | null, editing: boolean): ConnectorGradient | null {
  if (!candidate) return null;
  const flat = Math.abs(candidate.endY - candidate.startY) < NEAR_HORIZONTAL_PX;
  return {
    id: editing ? GRADIENT_IDS.edition : GRADIENT_IDS.selection,
    x1: String(candidate.startX),
    y1: String(candidate.startY),
    x2: String(candidate.endX),
    y2: String(flat ? candidate.startY + 10 : candidate.endY),
  };
}

/** A cubic curve leaving and reaching its ends horizontally. */
export function connectorPathData(connector: MeasuredConnector): string {
  const { startX, startY, endX, endY } = connector;
  const middle = startX + (endX - startX) * 0.5;
  return `M ${startX} ${startY} C ${middle} ${startY}, ${middle} ${endY}, ${endX} ${endY}`;
}

/** The text whose change means the path's rows may stand elsewhere. */
export function layoutKey(path: readonly string[], positionOf: (id: string) => string | undefined): string {
  return path
    .map((id) => {
      const position = positionOf(id);
      return position === undefined ? id : `${id}-${position}`;
    })
    .join(',');
}
