// The trash dialog's open record.

import { dialogPart, type DialogRecord } from '../document/dialog-part';

export const trashMenuOf = dialogPart<DialogRecord>({ context: 'dialog-trashmenu', rank: 90 });
