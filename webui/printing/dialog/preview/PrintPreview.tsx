// The preview area's content: nothing, a spinner, "Nothing to print", or the
// entries one under the other. An entry's canvas exists only while the entry
// is near the visible part of the scroll area; the others keep their place.

import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { Icon, ScrollContainer } from '../../../view/widgets';
import { createImageData } from '../../render/surface';
import { PRINT_DIALOG_CONFIG } from '../config';
import type { PrintConfig, PreviewImage, PreviewPage } from '../types';

export interface PrintPreviewProps {
  pagePreviews: PreviewPage[];
  isPreviewLoading: boolean;
  printConfig: PrintConfig;
}

const BACKGROUND = PRINT_DIALOG_CONFIG.PREVIEW.BACKGROUND_COLOR;
/** How far outside the visible part an entry keeps (or gets) its canvas. */
const NEARBY_MARGIN = '150% 0px';

/** How many entries at the top get their canvas at once, before the observer has reported. */
const NEAR_AT_FIRST = 2;

/**
 * Puts the entry's pixels into the canvas: a ticket's copied unchanged, a
 * page drawn onto it. The canvas is kept in memory rather than on the
 * graphics card: a page is put together from small bitmaps, and the first
 * drawing on a fresh card-backed canvas of a page's size costs several times
 * as much (measured in the program's web view).
 */
export function drawPreviewImage(canvas: HTMLCanvasElement, image: PreviewImage, width: number, height: number): void {
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) return;
  if (image.kind === 'rgba') context.putImageData(createImageData(image.data, width, height), 0, 0);
  else image.draw(context);
}

function PreviewCanvas({ page }: { page: PreviewPage }) {
  const ref = useRef<HTMLCanvasElement>(null);
  const { width, height } = page.dimensions;
  // Before the frame, so that the canvas never shows empty.
  useLayoutEffect(() => {
    const canvas = ref.current;
    if (!canvas) return;
    try {
      drawPreviewImage(canvas, page.image, width, height);
    } catch (error) {
      console.error('Failed to draw the preview:', error);
    }
    return () => {
      // Gives the pixels back at once; the entry keeps its place without them.
      canvas.width = 0;
      canvas.height = 0;
    };
  }, [page, width, height]);
  return <canvas ref={ref} className="print-preview__canvas" width={width} height={height} data-preview-id={page.id} />;
}

function CutMark() {
  return (
    <div className="print-preview__cut" aria-hidden="true">
      <div className="print-preview__cut-line" />
      <span className="print-preview__cut-icon">
        <Icon name="scissors" library="regular" />
      </span>
    </div>
  );
}

const PreviewEntry = memo(function PreviewEntry({ page, cutMark, nearAtFirst }: { page: PreviewPage; cutMark: boolean; nearAtFirst: boolean }) {
  const frame = useRef<HTMLDivElement>(null);
  const [near, setNear] = useState(() => nearAtFirst || typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    const element = frame.current;
    if (!element || typeof IntersectionObserver === 'undefined') return;
    const root = element.closest('.scroll-container__viewport');
    const observer = new IntersectionObserver((entries) => setNear(entries.some((entry) => entry.isIntersecting)), {
      root,
      rootMargin: NEARBY_MARGIN,
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const { width, height } = page.dimensions;
  return (
    <>
      <div className="print-preview__entry" style={{ background: BACKGROUND }}>
        <div
          ref={frame}
          className="print-preview__frame"
          style={{ width: `${width}px`, aspectRatio: `${width} / ${height}` }}
        >
          {near && <PreviewCanvas page={page} />}
        </div>
      </div>
      {cutMark && <CutMark />}
    </>
  );
});

export function PrintPreview({ pagePreviews, isPreviewLoading, printConfig }: PrintPreviewProps) {
  if (printConfig.mode === 'none') return null;
  // Pages are shown as they are composed, with the spinner below them until
  // the preview is complete; ticket images only once all of them are drawn.
  const partial = isPreviewLoading && printConfig.mode === 'pages' && pagePreviews.length > 0;
  const spinner = <div className="print-spinner print-spinner--large" role="progressbar" aria-label="Loading preview" />;
  if (isPreviewLoading && !partial) return <div className="print-preview__center">{spinner}</div>;
  if (pagePreviews.length === 0) {
    return (
      <div className="print-preview__center print-preview__empty">
        <Icon name="filter-circle-xmark" className="print-preview__empty-icon" />
        <span>Nothing to print</span>
      </div>
    );
  }
  const cutMarks = printConfig.mode === 'single_images';
  return (
    <ScrollContainer>
      <div className="print-preview__entries">
        {pagePreviews.map((page, index) => (
          <PreviewEntry key={page.id} page={page} cutMark={cutMarks} nearAtFirst={index < NEAR_AT_FIRST} />
        ))}
        {partial && <div className="print-preview__more">{spinner}</div>}
      </div>
    </ScrollContainer>
  );
}
