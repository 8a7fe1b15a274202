// The print dialog's open record: the items it opened on and its scope.

import type { DialogScope } from '../../document/dialog-scope';
import { dialogPart } from '../../document/dialog-part';

export interface PrintDialogRecord {
  isOpen: boolean;
  firstLevelItemIds?: string[];
  printScope?: DialogScope;
  parentColumnId?: string | null;
}

export const printDialogOf = dialogPart<PrintDialogRecord>({ context: 'dialog-print', rank: 50 });
