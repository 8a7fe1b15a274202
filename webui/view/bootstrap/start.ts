// The interface's first steps, run once as this module loads and before the
// root store exists: the first screen's fonts, the schema formats, the strict
// configuration of the observable state and error reporting; after the first
// frame, the shadows drawn once as images.

import { configure } from 'mobx';
import { registerFormats } from '../../document/formats';
import { loadFirstScreenFonts } from './first-fonts';
import { initErrorReporting } from './error-reporting';
import { installDrawnShadows } from '../widgets/drawn-shadows';

/** Observable state changes only inside actions and is read only inside reactions or actions. */
export const STRICT_STATE = {
  enforceActions: 'always',
  computedRequiresReaction: true,
  reactionRequiresObservable: true,
  observableRequiresReaction: true,
  disableErrorBoundaries: true,
} as const;

loadFirstScreenFonts();
registerFormats();
configure(STRICT_STATE);
initErrorReporting();
// Until they are drawn, the engine draws the same shadows itself.
if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(installDrawnShadows, 0));
