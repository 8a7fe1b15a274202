// @vitest-environment jsdom
import { act } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { printErrorReport } from '../PrintErrorPanel';
import type { PreviewPage } from '../types';
import { PrintPreview } from './PrintPreview';
import { mountPoint, unmountPoint } from '../../../view/mount-testing';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let container: HTMLDivElement;
let observed: Map<Element, (entries: { isIntersecting: boolean }[]) => void>;
let drawn: { canvas: HTMLCanvasElement; what: unknown }[];

beforeEach(() => {
  observed = new Map();
  drawn = [];
  class FakeObserver {
    constructor(private readonly callback: (entries: { isIntersecting: boolean }[]) => void) {}
    observe(element: Element) {
      observed.set(element, this.callback);
    }
    disconnect() {}
  }
  vi.stubGlobal('IntersectionObserver', FakeObserver);
  vi.stubGlobal('ImageData', class {
    constructor(readonly data: Uint8ClampedArray, readonly width: number, readonly height: number) {}
  });
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    const canvas = this;
    return {
      putImageData: (image: ImageData) => drawn.push({ canvas, what: image.data }),
    } as unknown as CanvasRenderingContext2D;
  } as never);
  ({ container, root } = mountPoint());
});
afterEach(async () => {
  await unmountPoint({ container, root });
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const rgbaPage = (index: number): PreviewPage => ({
  id: `image-${index}`,
  image: { kind: 'rgba', data: new Uint8ClampedArray(4 * 6).fill(index) },
  dimensions: { width: 3, height: 2 },
});

async function show(target: Element, visible: boolean) {
  await act(async () => {
    observed.get(target)!([{ isIntersecting: visible }]);
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

describe('PrintPreview', () => {
  test('canvases exist only for entries near the visible part (the first two at once), and get the entries\' pixels', async () => {
    const pages = [0, 1, 2, 3].map(rgbaPage);
    await act(async () => root.render(<PrintPreview pagePreviews={pages} isPreviewLoading={false} printConfig={{ mode: 'single_images' }} />));
    const frames = [...container.querySelectorAll('.print-preview__frame')];
    const shown = () => [...container.querySelectorAll('canvas')].map((canvas) => canvas.dataset.previewId);
    expect(frames).toHaveLength(4);
    // The top of the list is drawn without waiting for the observer's first report.
    expect(shown()).toEqual(['image-0', 'image-1']);
    // Each ticket is followed by a cut mark, the last one too.
    expect(container.querySelectorAll('.print-preview__cut')).toHaveLength(4);

    await show(frames[0], false);
    await show(frames[1], false);
    await show(frames[2], true);
    const canvases = [...container.querySelectorAll('canvas')];
    expect(shown()).toEqual(['image-2']);
    expect([canvases[0].width, canvases[0].height]).toEqual([3, 2]);
    expect(drawn.at(-1)).toEqual({ canvas: canvases[0], what: pages[2].image.kind === 'rgba' && pages[2].image.data });

    await show(frames[2], false);
    expect(container.querySelectorAll('canvas')).toHaveLength(0);
  });

  test('a page draws itself onto each canvas made for it; pages have no cut marks', async () => {
    const contexts: unknown[] = [];
    const pages: PreviewPage[] = [0, 1, 2].map((index) => ({
      id: `page-${index}`,
      image: { kind: 'drawn', draw: (context) => contexts.push([index, context]) },
      dimensions: { width: 3, height: 2 },
    }));
    await act(async () => root.render(<PrintPreview pagePreviews={pages} isPreviewLoading={false} printConfig={{ mode: 'pages' }} />));
    expect(contexts.map((entry) => (entry as [number])[0])).toEqual([0, 1]);
    const frames = [...container.querySelectorAll('.print-preview__frame')];
    await show(frames[0], false);
    await show(frames[0], true);
    expect(contexts.map((entry) => (entry as [number])[0])).toEqual([0, 1, 0]);
    expect(container.querySelectorAll('.print-preview__cut')).toHaveLength(0);
    expect(drawn).toHaveLength(0);
  });

  test.each<[string, Parameters<typeof PrintPreview>[0], string]>([
    ['mode none shows nothing', { pagePreviews: [], isPreviewLoading: true, printConfig: { mode: 'none' } }, ''],
    ['loading shows the spinner', { pagePreviews: [], isPreviewLoading: true, printConfig: { mode: 'pages' } }, 'progressbar'],
    ['ticket images show only once all are drawn', { pagePreviews: [rgbaPage(0)], isPreviewLoading: true, printConfig: { mode: 'single_images' } }, 'progressbar'],
    ['pages show as they are made, the spinner below them', { pagePreviews: [rgbaPage(0)], isPreviewLoading: true, printConfig: { mode: 'pages' } }, 'entries+progressbar'],
    ['no entries', { pagePreviews: [], isPreviewLoading: false, printConfig: { mode: 'single_images' } }, 'Nothing to print'],
  ])('%s', async (_name, props, expected) => {
    await act(async () => root.render(<PrintPreview {...props} />));
    if (expected === '') expect(container.innerHTML).toBe('');
    else if (expected === 'progressbar') {
      expect(container.querySelector('[role="progressbar"]')).not.toBeNull();
      expect(container.querySelector('.print-preview__frame')).toBeNull();
    } else if (expected === 'entries+progressbar') {
      expect(container.querySelectorAll('.print-preview__frame')).toHaveLength(1);
      expect(container.querySelector('.print-preview__entries [role="progressbar"]')).not.toBeNull();
    }
    else expect(container.textContent).toBe(expected);
  });
});

test('an error without a code reports "Code: UNKNOWN"', () => {
  const report = printErrorReport({ message: 'Something broke' }, new Date('2025-03-01T14:05:09.123Z'));
  expect(report).toBe('[Print Error]\nCode: UNKNOWN\nTime: 2025-03-01T14:05:09.123Z\nMessage: Something broke');
});
