// Curves from each item of the opened path to the next, across the columns.
// The positions come from the columns at every render (row-geometry.ts: the
// box of a drawn row, or where a row out of view lies); a column's scroll or
// new rows, and resizing, ask for a render on the next frame, and a change of
// the path's ids or positions for one right after the page update.

import { observer } from 'mobx-react-lite';
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import type { RootStore } from '../../document/root-store';
import { useStore } from '../../document/store-context';
import {
  CONNECTOR_COLORS,
  connectorGradient,
  connectorPairs,
  connectorPathData,
  layoutKey,
  measureConnectors,
  type Box,
} from './geometry';
import { columnRowBox, onRowLayout } from './row-geometry';

export const ORIGIN_SELECTOR = '.connectors-overlay-container';
export const SCROLL_AREA_SELECTOR = '.overscroll-contain';

export interface HierarchyConnectorsProps {
  enabled?: boolean;
  layoutVersion?: unknown;
}

/** The box of an item's row, from the column that lists it; null when no column shown lists it. */
export function rowBox(store: RootStore, id: string): Box | null {
  const item = store.pool.getItemById(id);
  return item ? columnRowBox(item.parent_id, id) : null;
}

/** Runs `render` at most once per animation frame, however often it is asked for. */
function frameCoalescer(render: () => void) {
  let frame: number | null = null;
  return {
    request() {
      if (frame !== null) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        render();
      });
    },
    cancel() {
      if (frame !== null) cancelAnimationFrame(frame);
      frame = null;
    },
  };
}

export const HierarchyConnectors = observer(function HierarchyConnectors({
  enabled = false,
  layoutVersion,
}: HierarchyConnectorsProps) {
  const store = useStore();
  const { ui, pool } = store;
  const [, setRenders] = useState(0);
  const bump = () => setRenders((count) => count + 1);

  const path = ui.path.slice();
  const key = layoutKey(path, (id) => pool.getItemById(id)?.position);
  // The columns that list the items of the path (each item's parent), for the rows' notices.
  const pathColumns = useRef<ReadonlySet<string>>(new Set());
  pathColumns.current = new Set(path.map((id) => pool.getItemById(id)?.parent_id ?? ''));
  // Read so that a change of the number of columns draws again.
  void store.columns.allColumns.length;
  void layoutVersion;

  // A new path is measured once the page shows it: the render that sees the
  // change first runs before the rows are on the page, so it keeps what was
  // drawn, and the one asked for here, after the update, measures.
  const committedKey = useRef<string | null>(null);
  const drawn = useRef<ReactNode>(null);
  useLayoutEffect(() => {
    committedKey.current = key;
    if (enabled) bump();
  }, [key, enabled]);

  useEffect(() => {
    if (!enabled) return;
    const refresh = frameCoalescer(bump);
    const request = () => refresh.request();
    // A column's scroll or rows move the connectors only when it lists an item of the path.
    const stopRows = onRowLayout((columnId) => {
      if (pathColumns.current.has(columnId)) request();
    });
    window.addEventListener('resize', request, { passive: true });
    const origin = document.querySelector(ORIGIN_SELECTOR);
    const resizes = origin && typeof ResizeObserver !== 'undefined' ? new ResizeObserver(request) : null;
    if (origin) resizes?.observe(origin);

    return () => {
      refresh.cancel();
      stopRows();
      window.removeEventListener('resize', request);
      resizes?.disconnect();
    };
  }, [enabled]);

  if (!enabled) return null;
  if (key !== committedKey.current) return drawn.current;
  drawn.current = draw();
  return drawn.current;

  function draw(): ReactNode {
    const context = ui.context;
    if (
      context.startsWith('dialog-') ||
      context === 'drag' ||
      store.configuration.get('hideConnectors') ||
      ui.isResizing ||
      ui.contextHoverType !== null
    ) {
      return null;
    }

    const pairs = connectorPairs(path, ui.selection.length > 0 ? ui.selection[0] : null);
    if (pairs.length === 0) return null;
    const origin = document.querySelector(ORIGIN_SELECTOR);
    if (!origin) return null;
    const { paths, lastGradientCandidate } = measureConnectors(pairs, origin.getBoundingClientRect(), (id) => rowBox(store, id));
    if (paths.length === 0) return null;
    const gradient = connectorGradient(lastGradientCandidate, context === 'edition');
    const end = context === 'edition' ? CONNECTOR_COLORS.accentEdit : CONNECTOR_COLORS.accent;

    // The drawing clips its curves to its own box: that box is the overlay,
    // which spans every column at the strip's full height inside the columns
    // container that clips there anyway, so no curve shows less. Left to
    // overflow, a curve to a row scrolled far out of view (thousands of
    // pixels below a long column's view) made each frame of that column's
    // scroll cost several times the scroll itself.
    return (
      <svg
        className="hierarchy-connectors"
        width="100%"
        height="100%"
        aria-hidden="true"
        style={{ display: 'block', overflow: 'hidden', pointerEvents: 'none', willChange: 'transform' }}
      >
        <title>Connecteurs hiérarchiques</title>
        {gradient && (
          <defs>
            <linearGradient
              id={gradient.id}
              gradientUnits="userSpaceOnUse"
              x1={gradient.x1}
              y1={gradient.y1}
              x2={gradient.x2}
              y2={gradient.y2}
            >
              <stop offset="0%" stopColor={CONNECTOR_COLORS.default} />
              <stop offset="100%" stopColor={end} />
            </linearGradient>
          </defs>
        )}
        {paths.map((connector) => (
          <path
            key={`${connector.startId}-${connector.endId}`}
            d={connectorPathData(connector)}
            fill="none"
            strokeWidth={2}
            vectorEffect="non-scaling-stroke"
            stroke={connector.isLast && gradient ? `url(#${gradient.id})` : CONNECTOR_COLORS.default}
          />
        ))}
      </svg>
    );
  }
});
