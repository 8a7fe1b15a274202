// The badge that names each interface context in the help popup.

import type { InterfaceContext } from './types';

export interface ContextLabel {
  /** The kind of context. */
  leftLabel: string;
  /** Its short name. */
  rightLabel: string;
  /** A CSS colour text. */
  color: string;
}

export const CONTEXT_LABELS: Readonly<Record<InterfaceContext, ContextLabel>> = Object.freeze({
  none: { leftLabel: 'mode', rightLabel: 'none', color: 'rgb(168, 85, 247)' },
  selection: { leftLabel: 'mode', rightLabel: 'selection', color: 'var(--color-app-accent)' },
  edition: { leftLabel: 'mode', rightLabel: 'edit', color: 'var(--color-app-accent-edit)' },
  drag: { leftLabel: 'mode', rightLabel: 'drag', color: 'rgb(113, 113, 122)' },
  nofile: { leftLabel: 'overlay', rightLabel: 'files', color: 'oklch(72% 0.18 55)' },
  'dialog-settings': { leftLabel: 'overlay', rightLabel: 'settings', color: 'oklch(70% 0.18 55)' },
  'dialog-print': { leftLabel: 'overlay', rightLabel: 'print', color: 'oklch(68% 0.18 55)' },
  'dialog-stack': { leftLabel: 'overlay', rightLabel: 'stack', color: 'oklch(67% 0.18 55)' },
  'dialog-commandmenu': { leftLabel: 'overlay', rightLabel: 'command', color: 'oklch(66% 0.18 55)' },
  'dialog-movemenu': { leftLabel: 'overlay', rightLabel: 'move', color: 'oklch(64% 0.18 55)' },
  'dialog-searchmenu': { leftLabel: 'overlay', rightLabel: 'search', color: 'oklch(62% 0.18 55)' },
  'dialog-contextmenu': { leftLabel: 'overlay', rightLabel: 'context', color: 'oklch(60% 0.18 55)' },
  'dialog-trashmenu': { leftLabel: 'overlay', rightLabel: 'trash', color: 'oklch(74% 0.18 55)' },
  'dialog-confirm': { leftLabel: 'overlay', rightLabel: 'confirm', color: 'oklch(76% 0.18 55)' },
  'dialog-templatemenu': { leftLabel: 'overlay', rightLabel: 'template', color: 'oklch(65% 0.18 55)' },
  'local-stack': { leftLabel: 'mode', rightLabel: 'local stack', color: 'oklch(70% 0.18 55)' },
});
