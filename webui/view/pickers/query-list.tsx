// The list dialogs' shared behaviour. The navigation core (which key moves
// the highlight where, and smooth scrolling of a row into view after a
// keyboard move) serves all four list dialogs; the query list on top of it
// is the move and restore picker's and the search dialog's: a query field
// that filters a tree list, with its highlight rule, keys, hover and reset.

import { ScrollArea } from '@base-ui/react/scroll-area';
import { autorun, runInAction } from 'mobx';
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import { eventKey } from '../hotkeys/keys';
import { highlightForQuery, type TreeNode } from './tree-nodes';
import './pickers.css';

// ---------------------------------------------------------------- navigation core

export type NavigationAction = 'next' | 'previous' | 'choose' | 'close';

/** What a key does in a list dialog, or null for any other key. */
export function navigationAction(event: { key: string; code?: string; shiftKey?: boolean }): NavigationAction | null {
  switch (eventKey(event)) {
    case 'ArrowDown':
      return 'next';
    case 'ArrowUp':
      return 'previous';
    case 'Tab':
      return event.shiftKey ? 'previous' : 'next';
    case 'Enter':
      return 'choose';
    case 'Escape':
      return 'close';
    default:
      return null;
  }
}

/** The next highlight: one step, staying on the first or last row (no wrap). */
export function stepHighlight(index: number, action: 'next' | 'previous', count: number): number {
  if (count <= 0) return 0;
  if (action === 'next') return Math.min(index + 1, count - 1);
  return Math.max(Math.min(index, count - 1) - 1, 0);
}

/**
 * Brings the row carrying `data-index={index}` into view inside the viewport
 * whenever the index changes while `enabled` is true: smoothly to the top edge
 * when it lies above, to the bottom edge when it lies below.
 */
export function useScrollIntoView(viewport: RefObject<HTMLElement | null>, index: number, enabled: boolean): void {
  useEffect(() => {
    if (!enabled) return;
    const area = viewport.current;
    const row = area?.querySelector<HTMLElement>(`[data-index="${index}"]`);
    if (!area || !row) return;
    const areaBox = area.getBoundingClientRect();
    const rowBox = row.getBoundingClientRect();
    let delta = 0;
    if (rowBox.top < areaBox.top) delta = rowBox.top - areaBox.top;
    else if (rowBox.bottom > areaBox.bottom) delta = rowBox.bottom - areaBox.bottom;
    if (delta === 0) return;
    const top = area.scrollTop + delta;
    if (typeof area.scrollTo === 'function') area.scrollTo({ top, behavior: 'smooth' });
    else area.scrollTop = top;
    // Only a change of the index scrolls; the flag turning on alone does not.
  }, [index]);
}

/** The scroll area of a list dialog; a new row count makes a new area, at the top. */
export function ListScrollArea({
  rowCount,
  viewportRef,
  children,
  className,
}: {
  rowCount: number;
  viewportRef: RefObject<HTMLDivElement | null>;
  children?: ReactNode;
  className?: string;
}) {
  return (
    <ScrollArea.Root key={rowCount} className={'list-scroll' + (className ? ' ' + className : '')}>
      <ScrollArea.Viewport ref={viewportRef} className="list-scroll__viewport">
        {children}
      </ScrollArea.Viewport>
      <ScrollArea.Scrollbar orientation="vertical" className="list-scroll__scrollbar">
        <ScrollArea.Thumb className="list-scroll__thumb" />
      </ScrollArea.Scrollbar>
    </ScrollArea.Root>
  );
}

// ---------------------------------------------------------------- query list

export interface QueryListSession {
  /** The whole list built when the dialog opened. */
  whole: TreeNode[];
}

export interface QueryListOptions<S extends QueryListSession> {
  isOpen: boolean;
  /** Builds the session (its whole list among it) each time the dialog opens. */
  open: () => S;
  /** The list shown for a query. */
  filter: (session: S, query: string) => TreeNode[];
  /** A row was chosen (Enter on the highlight or a click); the list is not empty. */
  choose: (index: number, node: TreeNode, session: S) => void;
  /** Close without a choice. */
  close: () => void;
  /**
   * Derived data the filter reads, kept computed while the dialog is open so
   * that a keystroke does not derive it anew (the list of active items and
   * what the filter prepares from it).
   */
  keep?: (session: S) => unknown;
}

interface QueryListState<S> {
  session: S | null;
  query: string;
  nodes: TreeNode[];
  highlighted: number;
}

export interface QueryList<S> {
  session: S | null;
  query: string;
  nodes: TreeNode[];
  highlighted: number;
  /** Keyboard-scroll flag: on after an arrow or Tab key, off after a hover. */
  keyboardScroll: boolean;
  viewportRef: RefObject<HTMLDivElement | null>;
  setQuery: (query: string) => void;
  onKeyDown: (event: ReactKeyboardEvent<HTMLElement>) => void;
  onItemHover: (index: number) => void;
  onItemClick: (index: number) => void;
  /** Empties the query and sets the highlight back to 0; the scroll flag stays. */
  reset: () => void;
}

export interface PickingDialogOptions<S extends QueryListSession> extends Omit<QueryListOptions<S>, 'choose' | 'close'> {
  /** Clears the dialog's open flag. */
  setClosed: () => void;
  /** What a chosen row does, run once the dialog has closed (so in the context without it). */
  act: (node: TreeNode, session: S) => void;
}

/**
 * The query list of a dialog that shows while its flag is set: closing empties
 * the query and clears the flag, and a choice closes the dialog before its
 * action runs.
 */
export function usePickingDialog<S extends QueryListSession>({ setClosed, act, ...options }: PickingDialogOptions<S>) {
  const close = () => {
    list.reset();
    runInAction(setClosed);
  };
  const list = useQueryList<S>({
    ...options,
    choose: (_index, node, session) => {
      close();
      setTimeout(() => act(node, session), 0);
    },
    close,
  });
  return { list, close };
}

const closedState = <S,>(): QueryListState<S> => ({ session: null, query: '', nodes: [], highlighted: 0 });

export function useQueryList<S extends QueryListSession>(options: QueryListOptions<S>): QueryList<S> {
  const latest = useRef(options);
  latest.current = options;

  const [state, setState] = useState<QueryListState<S>>(closedState);
  const [wasOpen, setWasOpen] = useState(false);
  // Kept for as long as the dialog component lives, across openings.
  const [keyboardScroll, setKeyboardScroll] = useState(true);
  const viewportRef = useRef<HTMLDivElement>(null);

  // The lists exist only while the dialog is open: built as it opens, dropped as it closes.
  let current = state;
  if (options.isOpen !== wasOpen) {
    setWasOpen(options.isOpen);
    if (options.isOpen) {
      const session = runInAction(() => options.open());
      current = { session, query: '', nodes: session.whole, highlighted: 0 };
    } else {
      current = closedState<S>();
    }
    setState(current);
  }

  const setQuery = useCallback((query: string) => {
    setState((previous) => {
      if (!previous.session) return { ...previous, query };
      const session = previous.session;
      const nodes = runInAction(() => latest.current.filter(session, query));
      return { session, query, nodes, highlighted: highlightForQuery(nodes, query) };
    });
  }, []);

  const reset = useCallback(() => {
    setState((previous) => ({ ...previous, query: '', highlighted: 0, nodes: previous.session?.whole ?? [] }));
  }, []);

  // The rows keep one click handler for as long as the dialog lives; it reads
  // the list last rendered.
  const shown = useRef(current);
  shown.current = current;
  const choose = useCallback((index: number) => {
    const { session, nodes } = shown.current;
    const node = nodes[index];
    if (!session || !node) return;
    latest.current.choose(index, node, session);
  }, []);

  const onKeyDown = useCallback(
    (event: ReactKeyboardEvent<HTMLElement>) => {
      const action = navigationAction(event);
      if (action === null) return;
      event.preventDefault();
      if (action === 'next' || action === 'previous') {
        setKeyboardScroll(true);
        setState((previous) => ({
          ...previous,
          highlighted: stepHighlight(previous.highlighted, action, previous.nodes.length),
        }));
      } else if (action === 'choose') {
        event.stopPropagation();
        if (current.nodes.length > 0) choose(current.highlighted);
      } else {
        latest.current.close();
      }
    },
    [current, choose],
  );

  const onItemHover = useCallback((index: number) => {
    setKeyboardScroll(false);
    setState((previous) => (previous.highlighted === index ? previous : { ...previous, highlighted: index }));
  }, []);

  useScrollIntoView(viewportRef, current.highlighted, keyboardScroll);

  const isOpen = options.isOpen;
  useEffect(() => {
    const keep = latest.current.keep;
    const session = shown.current.session;
    if (!isOpen || !keep || !session) return;
    return autorun(() => void keep(session));
  }, [isOpen]);

  return {
    session: current.session,
    query: current.query,
    nodes: current.nodes,
    highlighted: current.highlighted,
    keyboardScroll,
    viewportRef,
    setQuery,
    onKeyDown,
    onItemHover,
    onItemClick: choose,
    reset,
  };
}
