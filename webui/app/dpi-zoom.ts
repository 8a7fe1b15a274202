// The page zoom that makes up for a web view whose pixel ratio disagrees with
// the window's scale factor.

import { appWindow } from '../host/commands';

/** Relative disagreement above which the zoom is corrected. */
const TOLERANCE = 0.1;

/** The zoom text for a scale factor and a device pixel ratio: empty when no correction applies. */
export function zoomCorrection(scaleFactor: number, devicePixelRatio: number): string {
  if (!scaleFactor || !devicePixelRatio) return '';
  if (Math.abs(scaleFactor / devicePixelRatio - 1) > TOLERANCE) return String(devicePixelRatio / scaleFactor);
  return '';
}

/** Reads the window's scale factor and sets (or clears) the zoom of the root element. */
export async function applyDpiZoom(): Promise<void> {
  let scaleFactor: number;
  try {
    scaleFactor = await appWindow.scaleFactor();
  } catch (error) {
    console.warn('⚠️ DPI - Failed to check scale factor:', error);
    return;
  }
  const devicePixelRatio = window.devicePixelRatio;
  const zoom = zoomCorrection(scaleFactor, devicePixelRatio);
  document.documentElement.style.zoom = zoom;
  if (zoom !== '') {
    console.log(
      `🖥️ DPI - Applied zoom correction: ${zoom} (scaleFactor: ${scaleFactor}, devicePixelRatio: ${devicePixelRatio})`,
    );
  }
}
