// Local mirrors of types owned by the interface state store.

export type { Trigger } from '../hotkeys/types';

/**
 * The interface contexts of the interface state store (`ui.context`). Mirrors
 * the store's context type.
 */
export type InterfaceContext =
  | 'none'
  | 'selection'
  | 'edition'
  | 'drag'
  | 'nofile'
  | 'dialog-settings'
  | 'dialog-print'
  | 'dialog-stack'
  | 'dialog-commandmenu'
  | 'dialog-movemenu'
  | 'dialog-searchmenu'
  | 'dialog-contextmenu'
  | 'dialog-trashmenu'
  | 'dialog-confirm'
  | 'dialog-templatemenu'
  | 'local-stack';
