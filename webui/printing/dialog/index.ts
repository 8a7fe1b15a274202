// The print dialog and its two commands.

export { PrintDialog } from './PrintDialog';
export { PrintButton, printButtonLabel, type PrintButtonProps } from './PrintButton';
export { PrintErrorPanel, printErrorReport, type PrintErrorPanelProps } from './PrintErrorPanel';
export { PrintOptionsForm, changePrintScope } from './PrintOptionsForm';
export { PrintWarnings } from './PrintWarnings';
export { PrintPreview, type PrintPreviewProps } from './preview/PrintPreview';
export { usePrintPreview, type PrintPreviewState } from './preview/usePrintPreview';
export { previewConfigOf, producePreview } from './preview/produce';
export { usePrintDialog, usePrintExecution, usePrintSettingsValidation } from './hooks';
export { countPrintLines } from './countPrintLines';
export {
  MarkPrintedAsFinishedCommand,
  OpenPrintDialogCommand,
  type MarkPrintedAsFinishedParams,
  type OpenPrintDialogParams,
} from './print-commands';
export { PrintRun, printRunOf } from './print-run';
export { PRINT_DIALOG_CONFIG, PRINT_OPTION_ITEMS, PRINT_SCOPE_ITEMS, PRINTING_SUPPORT_URL } from './config';
export type { PrintConfig, PrintError, PrintErrorCode, PrintStatus, PreviewImage, PreviewPage } from './types';
