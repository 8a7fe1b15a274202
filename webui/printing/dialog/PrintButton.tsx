// The footer's print button: "Print (n items)", or a spinner and
// "Printing..." while a print runs.

import { Widgets } from '../../view/widgets';
import type { PrintStatus } from './types';

export interface PrintButtonProps {
  printStatus: PrintStatus;
  isPrintDisabled: boolean;
  onPrint: () => void;
}

export function printButtonLabel(count: number): string {
  return `Print (${count} item${count === 1 ? '' : 's'})`;
}

export function PrintButton({ printStatus, isPrintDisabled, onPrint }: PrintButtonProps) {
  if (printStatus.isPrinting) {
    return (
      <Widgets.Button variant="primary" disabled onClick={onPrint} className="print-button">
        <span className="print-button__busy">
          <span className="print-spinner" aria-hidden="true" />
          Printing...
        </span>
      </Widgets.Button>
    );
  }
  return (
    <Widgets.Button variant="primary" icon="print" disabled={isPrintDisabled} onClick={onPrint} className="print-button">
      {printButtonLabel(printStatus.printItemCount)}
    </Widgets.Button>
  );
}
