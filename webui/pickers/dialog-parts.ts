// The open records of the move picker and the search dialog.

import { dialogPart, type DialogRecord } from '../document/dialog-part';

export interface MoveMenuRecord {
  isOpen: boolean;
  /** Absent: the picker moves the selection. */
  mode?: 'move' | 'restore';
}

export const moveMenuOf = dialogPart<MoveMenuRecord>({ context: 'dialog-movemenu', rank: 80 });

export const searchDialogOf = dialogPart<DialogRecord>({ context: 'dialog-searchmenu', rank: 100 });
