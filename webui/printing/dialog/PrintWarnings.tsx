// The warning under the options: the ticket limit, else a large print.

import { MAX_PRINT_ITEMS } from '../items/print-item';
import { Icon } from '../../view/widgets';
import { PRINT_DIALOG_CONFIG } from './config';
import type { PrintStatus } from './types';

export function PrintWarnings({ printStatus }: { printStatus: Pick<PrintStatus, 'printItemCount' | 'totalLineCount'> }) {
  if (printStatus.printItemCount >= MAX_PRINT_ITEMS) {
    return (
      <p className="print-warning print-warning--limit">
        <Icon name="warning" />
        {`\u00a0Limited to ${MAX_PRINT_ITEMS} items for performance`}
      </p>
    );
  }
  if (printStatus.totalLineCount > PRINT_DIALOG_CONFIG.PREVIEW.MAX_ITEMS_WARNING) {
    return (
      <p className="print-warning print-warning--large">
        <Icon name="warning" />
        {'\u00a0You are about to print a large number of items.'}
      </p>
    );
  }
  return null;
}
