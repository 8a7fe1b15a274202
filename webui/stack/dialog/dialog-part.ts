// The stack dialog's open record: the items it opened on and its scope.

import type { DialogScope } from '../../document/dialog-scope';
import { dialogPart } from '../../document/dialog-part';

export interface StackDialogRecord {
  isOpen: boolean;
  firstLevelItemIds?: string[];
  stackScope?: DialogScope;
  parentColumnId?: string | null;
}

export const stackDialogOf = dialogPart<StackDialogRecord>({ context: 'dialog-stack', rank: 60 });
