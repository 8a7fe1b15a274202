// Fixed values of the print dialog: the preview surface, the warning limit,
// the loading delay, the choices of the options form and the help page.

import { SUPPORT_SITE_BASE_URL } from '../../host/constants';
import type { SelectItem } from '../../view/settings-form';
import type { DialogScope } from '../../document/dialog-scope';
import type { PrintOption } from '../items/print-item';

export const PRINT_DIALOG_CONFIG = {
  PREVIEW: {
    BACKGROUND_COLOR: '#fff',
    MAX_ITEMS_WARNING: 100,
    LOADING_DELAY: 300,
  },
} as const;

/** Our own site; the opener admits https addresses on it. */
export const PRINTING_SUPPORT_URL = `${SUPPORT_SITE_BASE_URL}/support/printing`;

export const PRINT_SCOPE_ITEMS: readonly SelectItem<DialogScope>[] = [
  { value: 'column', label: 'Column', description: 'Print all items in the current column.' },
  { value: 'selection', label: 'Selection', description: 'Print only the selected items.' },
];

export const PRINT_OPTION_ITEMS: readonly SelectItem<PrintOption>[] = [
  {
    value: 'individual',
    label: 'Individual tasks',
    description: ['Each selected task will be printed individually on a separate ticket.', 'Folders are ignored.'],
  },
  {
    value: 'individual_recursive',
    label: 'Recursive individual tasks',
    description: [
      'Each selected task will be printed individually on a separate ticket.',
      'All tasks within the selected folders will be searched recursively and printed individually.',
    ],
  },
  {
    value: 'folder_or_task',
    label: 'Folder or individual task (non-recursive)',
    description: [
      'Selected tasks will be printed individually on separate tickets.',
      'Only the tasks directly contained in the selected folders will be grouped and printed under their immediate parent folder.',
    ],
  },
  {
    value: 'folder_or_task_recursive',
    label: 'Folder or individual task (recursive)',
    description: [
      'Selected tasks will be printed individually on separate tickets.',
      'All tasks within the selected folders will be searched recursively and grouped under their deepest parent folder.',
    ],
  },
];
