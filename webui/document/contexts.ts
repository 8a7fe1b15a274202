// The interface contexts: the one word against which every trigger and every
// command decides whether it applies. The interface state computes the
// current one; modal contexts (a running local stack, then the open dialog)
// outrank the application contexts. Which modal context outranks which is
// the rank that each one's part registers it with, not the order here.

/** Contexts of the document area, the first that applies wins. */
export const APP_CONTEXTS = ['nofile', 'drag', 'edition', 'selection', 'none'] as const;

/** The modal contexts, listed as their parts rank them. */
export const MODAL_CONTEXTS = [
  'local-stack',
  'dialog-contextmenu',
  'dialog-confirm',
  'dialog-settings',
  'dialog-print',
  'dialog-stack',
  'dialog-commandmenu',
  'dialog-movemenu',
  'dialog-trashmenu',
  'dialog-searchmenu',
  'dialog-templatemenu',
] as const;

export type AppContext = (typeof APP_CONTEXTS)[number];
export type ModalContext = (typeof MODAL_CONTEXTS)[number];

/** One of the sixteen interface contexts. */
export type UIContext = AppContext | ModalContext;

/** All sixteen interface contexts. */
export const UI_CONTEXTS: readonly UIContext[] = [...MODAL_CONTEXTS, ...APP_CONTEXTS];
