// The hooks of the print dialog: the print (kept with the store, see
// print-run.ts), the settings check, and the two joined with the preview.

import { runInAction } from 'mobx';
import { useCallback } from 'react';
import { useStore } from '../../document/store-context';
import type { PrintItem } from '../items/print-item';
import { countPrintLines } from './countPrintLines';
import { usePrintPreview } from './preview/usePrintPreview';
import { printRunOf } from './print-run';
import type { PrintConfig, PrintError, PrintStatus, PreviewPage } from './types';

export interface PrintExecution {
  isPrinting: boolean;
  printError: PrintError | undefined;
  handlePrint: (items: PrintItem[]) => Promise<boolean>;
  clearPrintError: () => void;
  resetPrintExecution: () => void;
}

export function usePrintExecution(): PrintExecution {
  const store = useStore();
  const run = printRunOf(store);
  const handlePrint = useCallback((items: PrintItem[]) => run.print(items), [run]);
  const clearPrintError = useCallback(() => run.clearError(), [run]);
  return {
    isPrinting: run.isPrinting,
    printError: run.error,
    handlePrint,
    clearPrintError,
    // A print that still runs goes on and keeps its flag: it cannot be undone
    // from here, and a second one must not start beside it.
    resetPrintExecution: clearPrintError,
  };
}

export interface PrintSettingsValidation {
  isValid: boolean;
  errorMessage: string | null;
  openSettingsWithPrintTab: () => void;
}

export function usePrintSettingsValidation(): PrintSettingsValidation {
  const store = useStore();
  const errorMessage = store.configuration.validatePrintSettings();
  const openSettingsWithPrintTab = useCallback(
    () => runInAction(() => store.ui.setSettingsDialog({ isOpen: true, activeTab: 'printing' })),
    [store],
  );
  return { isValid: !errorMessage, errorMessage: errorMessage || null, openSettingsWithPrintTab };
}

export interface PrintDialogState {
  pagePreviews: PreviewPage[];
  printItems: PrintItem[];
  printStatus: PrintStatus;
  isPrintDisabled: boolean;
  handlePrint: () => Promise<boolean>;
  resetPreview: () => void;
  resetPrintExecution: () => void;
  clearPrintError: () => void;
  printConfig: PrintConfig;
}

export function usePrintDialog(): PrintDialogState {
  const preview = usePrintPreview();
  const execution = usePrintExecution();
  const { printItems, pagePreviews, isPreviewLoading, printConfig } = preview;
  const nothingToPrint = printConfig.mode === 'none' ? printItems.length === 0 : pagePreviews.length === 0;
  const printStatus: PrintStatus = {
    isPrinting: execution.isPrinting,
    isPreviewLoading,
    totalLineCount: countPrintLines(printItems),
    printItemCount: printItems.length,
    error: execution.printError,
  };
  const run = execution.handlePrint;
  return {
    pagePreviews,
    printItems,
    printStatus,
    isPrintDisabled: execution.isPrinting || isPreviewLoading || nothingToPrint,
    handlePrint: () => run(printItems),
    resetPreview: preview.resetPreview,
    resetPrintExecution: execution.resetPrintExecution,
    clearPrintError: execution.clearPrintError,
    printConfig,
  };
}
