// A vertical scroll area that fills its parent: the page's own scrolling, with
// its bar hidden and a thin thumb drawn over the right edge. Its viewport
// carries the class "overscroll-contain", by which the hierarchy connectors
// find scroll areas.
//
// The area never reads its sizes while the page is being changed (a key that
// adds a column would make the page lay itself out inside the key's task): a
// resize observer reads them after the frame's layout, and a scroll reads only
// the scroll position. The thumb is placed by writing its style directly, so
// neither a scroll nor a size change draws the area again.

import { useCallback, useEffect, useRef, type PointerEvent as ReactPointerEvent, type ReactNode, type Ref } from 'react';

/** The shortest the thumb gets, in pixels. */
const MIN_THUMB_PX = 16;

interface Sizes {
  view: number;
  content: number;
  track: number;
}

/** The thumb's length and offset along its track for these sizes and scroll position; null when nothing overflows. */
export function thumbPlacement(sizes: Sizes, scrollTop: number): { length: number; offset: number } | null {
  const { view, content, track } = sizes;
  if (view <= 0 || content <= view + 0.5 || track <= 0) return null;
  const length = Math.min(track, Math.max(MIN_THUMB_PX, (track * view) / content));
  const maxScroll = content - view;
  const ratio = Math.min(1, Math.max(0, scrollTop / maxScroll));
  return { length, offset: ratio * (track - length) };
}

function assignRef<T>(ref: Ref<T> | undefined, value: T | null): void {
  if (typeof ref === 'function') ref(value);
  else if (ref) (ref as { current: T | null }).current = value;
}

export function ScrollContainer({ children, viewportRef }: { children?: ReactNode; viewportRef?: Ref<HTMLDivElement> }) {
  const viewport = useRef<HTMLDivElement | null>(null);
  const track = useRef<HTMLDivElement>(null);
  const thumb = useRef<HTMLDivElement>(null);
  const sizes = useRef<Sizes>({ view: 0, content: 0, track: 0 });
  const outerRef = useRef(viewportRef);
  outerRef.current = viewportRef;
  const setViewport = useCallback((element: HTMLDivElement | null) => {
    viewport.current = element;
    assignRef(outerRef.current, element);
  }, []);

  // Places the thumb from the sizes last measured and the scroll position.
  // Only what changed is written: a frame whose rows changed but not the
  // thumb has no style to work out again.
  const shown = useRef({ visible: false, length: -1, offset: -1 });
  const place = useCallback(() => {
    const element = viewport.current;
    const bar = track.current;
    const knob = thumb.current;
    if (!element || !bar || !knob) return;
    const placement = thumbPlacement(sizes.current, element.scrollTop);
    const last = shown.current;
    if (!placement) {
      if (last.visible) {
        bar.style.visibility = 'hidden';
        element.tabIndex = -1;
        last.visible = false;
      }
      return;
    }
    if (!last.visible) {
      bar.style.visibility = '';
      element.tabIndex = 0;
      last.visible = true;
    }
    if (placement.length !== last.length) knob.style.height = `${placement.length}px`;
    if (placement.offset !== last.offset) knob.style.transform = `translate3d(0,${placement.offset}px,0)`;
    last.length = placement.length;
    last.offset = placement.offset;
  }, []);

  useEffect(() => {
    const element = viewport.current;
    const bar = track.current;
    if (!element || !bar || typeof ResizeObserver === 'undefined') return;
    // Called after the frame's layout: these reads cost nothing more.
    const measure = () => {
      sizes.current = { view: element.clientHeight, content: element.scrollHeight, track: bar.clientHeight };
      place();
    };
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    // The content's height changes with its children's sizes; the viewport's own box does not.
    const watched = new Set<Element>();
    const watchChildren = () => {
      for (const child of element.children) {
        if (!watched.has(child)) {
          watched.add(child);
          observer.observe(child);
        }
      }
      for (const child of watched) {
        if (child.parentElement !== element) {
          watched.delete(child);
          observer.unobserve(child);
        }
      }
    };
    watchChildren();
    const children = new MutationObserver(watchChildren);
    children.observe(element, { childList: true });
    element.addEventListener('scroll', place, { passive: true });
    return () => {
      observer.disconnect();
      children.disconnect();
      element.removeEventListener('scroll', place);
    };
  }, [place]);

  // Dragging the thumb scrolls in proportion; a press on the track beside it
  // brings the thumb's middle to the press, then drags from there.
  const press = useCallback((event: ReactPointerEvent<HTMLDivElement>) => {
    const element = viewport.current;
    const bar = track.current;
    const knob = thumb.current;
    if (event.button !== 0 || !element || !bar || !knob) return;
    const placement = thumbPlacement(sizes.current, element.scrollTop);
    if (!placement) return;
    event.preventDefault();
    const { view, content, track: trackLength } = sizes.current;
    const perPixel = (content - view) / Math.max(1, trackLength - placement.length);
    if (event.target !== knob) {
      const y = event.clientY - bar.getBoundingClientRect().top;
      element.scrollTop = (y - placement.length / 2) * perPixel;
    }
    const startY = event.clientY;
    const startTop = element.scrollTop;
    bar.setPointerCapture?.(event.pointerId);
    const move = (moved: PointerEvent) => {
      element.scrollTop = startTop + (moved.clientY - startY) * perPixel;
    };
    const release = () => {
      bar.removeEventListener('pointermove', move);
      bar.removeEventListener('pointerup', release);
      bar.removeEventListener('pointercancel', release);
    };
    bar.addEventListener('pointermove', move);
    bar.addEventListener('pointerup', release);
    bar.addEventListener('pointercancel', release);
  }, []);

  return (
    <div className="scroll-container">
      <div ref={setViewport} className="scroll-container__viewport overscroll-contain" tabIndex={-1}>
        {children}
      </div>
      <div ref={track} className="scroll-container__scrollbar" aria-hidden="true" style={{ visibility: 'hidden' }} onPointerDown={press}>
        <div ref={thumb} className="scroll-container__thumb" />
      </div>
    </div>
  );
}
