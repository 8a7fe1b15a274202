// The preview area's content: nothing, a spinner, "Nothing to print", or the
// entries one under the other. An entry's canvas exists only while the entry
// is near the visible part of the scroll area; the others keep their place.

import { useEffect, useRef, useState } from 'react';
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

async function decodePng(bytes: Uint8Array): Promise<CanvasImageSource & { close?: () => void }> {
  const blob = new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'image/png' });
  if (typeof createImageBitmap === 'function') return createImageBitmap(blob);
  const url = URL.createObjectURL(blob);
  try {
    const image = new Image();
    image.src = url;
    await image.decode();
    return image;
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** Copies the entry's pixels into the canvas, unchanged. */
export async function drawPreviewImage(canvas: HTMLCanvasElement, image: PreviewImage, width: number, height: number, isCurrent: () => boolean): Promise<void> {
  const context = canvas.getContext('2d');
  if (!context) return;
  if (image.kind === 'rgba') {
    context.putImageData(createImageData(image.data, width, height), 0, 0);
    return;
  }
  const decoded = await decodePng(image.bytes);
  try {
    if (isCurrent()) {
      context.clearRect(0, 0, width, height);
      context.drawImage(decoded, 0, 0);
    }
  } finally {
    decoded.close?.();
  }
}

function PreviewCanvas({ page }: { page: PreviewPage }) {
  const ref = useRef<HTMLCanvasElement>(null);
  const { width, height } = page.dimensions;
  useEffect(() => {
    const canvas = ref.current;
    if (!canvas) return;
    let live = true;
    drawPreviewImage(canvas, page.image, width, height, () => live).catch((error: unknown) =>
      console.error('Failed to draw the preview:', error),
    );
    return () => {
      live = false;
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

function PreviewEntry({ page, cutMark }: { page: PreviewPage; cutMark: boolean }) {
  const frame = useRef<HTMLDivElement>(null);
  const [near, setNear] = useState(() => typeof IntersectionObserver === 'undefined');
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
}

export function PrintPreview({ pagePreviews, isPreviewLoading, printConfig }: PrintPreviewProps) {
  if (printConfig.mode === 'none') return null;
  if (isPreviewLoading) {
    return (
      <div className="print-preview__center">
        <div className="print-spinner print-spinner--large" role="progressbar" aria-label="Loading preview" />
      </div>
    );
  }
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
        {pagePreviews.map((page) => (
          <PreviewEntry key={page.id} page={page} cutMark={cutMarks} />
        ))}
      </div>
    </ScrollContainer>
  );
}
