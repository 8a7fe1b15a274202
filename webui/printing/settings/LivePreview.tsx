// The live preview of the ticket image panels: a sample ticket rendered with
// the panel's settings. Only the newest render draws, and the canvas is shown
// at half its pixel size at most, smaller when the box is narrower.

import { useEffect, useRef, useState } from 'react';
import type { PrintItem } from '../items/print-item';
import type { ImageConfig } from '../render/image-config';
import { createImageData } from '../render/surface';
import { renderTicketImage } from '../render/ticket-renderer';
import { Widgets } from '../../view/widgets';

export const SAMPLE_TICKET: PrintItem = {
  id: 'sample',
  title: 'Sample task title for preview',
  breadcrumb: ['Home', 'Project'],
  checklist: ['First checklist item', 'Second checklist item'],
};

/** The shown size: at most half the image, at most the box's width. */
export function previewDisplaySize(imageWidth: number, imageHeight: number, boxWidth: number): { width: number; height: number } {
  const scale = Math.min(0.5, Math.max(1, boxWidth) / imageWidth);
  return { width: Math.round(imageWidth * scale), height: Math.round(imageHeight * scale) };
}

export function LivePreview({ config }: { config: ImageConfig }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const [image, setImage] = useState<{ width: number; height: number } | null>(null);
  const [boxWidth, setBoxWidth] = useState(0);
  const key = JSON.stringify(config);

  useEffect(() => {
    let current = true;
    renderTicketImage(SAMPLE_TICKET, JSON.parse(key) as ImageConfig).then(
      (ticket) => {
        const target = canvas.current;
        if (!current || !target || !box.current) return;
        target.width = ticket.width;
        target.height = ticket.height;
        const context = target.getContext('2d');
        if (context) context.putImageData(createImageData(ticket.data, ticket.width, ticket.height), 0, 0);
        setBoxWidth(box.current.clientWidth);
        setImage({ width: ticket.width, height: ticket.height });
      },
      (error: unknown) => {
        if (current) console.error('Failed to render image preview:', error);
      },
    );
    return () => {
      current = false;
    };
  }, [key]);

  useEffect(() => {
    const element = box.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setBoxWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const shown = image ? previewDisplaySize(image.width, image.height, boxWidth) : undefined;
  return (
    <div className="live-preview">
      <Widgets.Description className="live-preview__caption">Live preview</Widgets.Description>
      <div ref={box} className="live-preview__box">
        <canvas
          ref={canvas}
          className="live-preview__canvas"
          data-image-width={image?.width}
          data-image-height={image?.height}
          style={shown ? { width: `${shown.width}px`, height: `${shown.height}px` } : undefined}
        />
      </div>
    </div>
  );
}
