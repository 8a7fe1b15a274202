// The template dialog's open record.

import { dialogPart, type DialogRecord } from '../document/dialog-part';

export const templateDialogOf = dialogPart<DialogRecord>({ context: 'dialog-templatemenu', rank: 110 });
