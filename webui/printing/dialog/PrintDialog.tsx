// The print dialog: preview on the left, options and warnings on the right,
// the error panel in place of both after a failed print, and Enter to print.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { opener } from '../../host/commands';
import { useStore } from '../../document/store-context';
import { eventKey, useEventListener } from '../../view/hotkeys';
import { Icon, Widgets } from '../../view/widgets';
import { PRINT_DIALOG_CONFIG, PRINTING_SUPPORT_URL } from './config';
import { usePrintDialog, usePrintSettingsValidation } from './hooks';
import { PrintButton } from './PrintButton';
import { PrintErrorPanel } from './PrintErrorPanel';
import { PrintOptionsForm } from './PrintOptionsForm';
import { PrintWarnings } from './PrintWarnings';
import { PrintPreview } from './preview/PrintPreview';
import './print-dialog.css';
import { printDialogOf } from './dialog-part';

/**
 * Controls that answer Enter themselves: a select's trigger, list and entries
 * (choosing or opening) and a switch (toggling). Printing on that same key
 * would print with the options from before the change.
 */
const SELECT_PARTS = '[role="combobox"], [role="listbox"], [role="option"], [role="switch"]';

function insideSelect(target: EventTarget | null): boolean {
  return typeof Element !== 'undefined' && target instanceof Element && target.closest(SELECT_PARTS) !== null;
}

function keyTarget(): EventTarget | undefined {
  return typeof document !== 'undefined' ? (document.body ?? undefined) : undefined;
}

export const PrintDialog = observer(function PrintDialog() {
  const store = useStore();
  const isOpen = printDialogOf(store).state.isOpen;
  const dialog = usePrintDialog();
  const { isValid, errorMessage, openSettingsWithPrintTab } = usePrintSettingsValidation();
  const { printStatus, isPrintDisabled } = dialog;
  const error = printStatus.error;
  const canRetry = error !== undefined && error.printed !== true;

  const close = () => {
    dialog.resetPreview();
    dialog.resetPrintExecution();
    runInAction(() => printDialogOf(store).set({ isOpen: false }));
  };

  // A successful print closes the dialog by itself (also one started from
  // "Try Again", or one that ends after the dialog was closed and opened again).
  const print = () => {
    void dialog.handlePrint();
  };

  const retry = () => {
    dialog.clearPrintError();
    print();
  };

  const openSettings = () => {
    close();
    openSettingsWithPrintTab();
  };

  const openHelp = () => {
    opener.openUrl(PRINTING_SUPPORT_URL).catch((failure: unknown) =>
      console.error('Failed to open compatible printers URL:', failure),
    );
  };

  // On the body, in the bubbling phase: after the controls' own handlers (a
  // select that takes Enter marks it handled) and before the page-wide key
  // bindings on the document, which claim Enter for the columns whatever the
  // context and so cannot tell us whether a control took it.
  useEventListener('keydown', (event: KeyboardEvent) => {
    if (!isOpen || eventKey(event) !== 'Enter') return;
    if (event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) {
      // Enter with a modifier does nothing here, not even press the focused
      // button (the dialog opens with focus on its close button).
      if (!event.defaultPrevented && !insideSelect(event.target)) event.preventDefault();
      return;
    }
    // An Enter that a control has taken (a select choosing or opening) is the
    // control's. Any other is the dialog's, whatever has the focus: it prints
    // or does nothing, and never presses a focused button.
    if (event.defaultPrevented || insideSelect(event.target)) return;
    event.preventDefault();
    // A held key repeats.
    if (event.repeat || !isValid || isPrintDisabled) return;
    if (error !== undefined && !canRetry) return;
    if (error !== undefined) retry();
    else print();
  }, keyTarget());

  return (
    <Widgets.Dialog
      open={isOpen}
      onOpenChange={(open) => {
        if (!open) close();
      }}
      width="860px"
      height="600px"
      className="print-dialog"
    >
      <Widgets.Header
        icon="print"
        title="Print"
        description="Configure your print settings and preview the output"
        onClose={close}
      />
      <div className="print-dialog__body">
        {error !== undefined ? (
          <div className="print-dialog__error-frame">
            <PrintErrorPanel error={error} onRetry={canRetry ? retry : undefined} onDismiss={dialog.clearPrintError} />
          </div>
        ) : (
          <>
            <div className="print-dialog__preview" style={{ background: PRINT_DIALOG_CONFIG.PREVIEW.BACKGROUND_COLOR }}>
              <PrintPreview
                pagePreviews={dialog.pagePreviews}
                isPreviewLoading={printStatus.isPreviewLoading}
                printConfig={dialog.printConfig}
              />
            </div>
            <div className="print-dialog__side">
              {isValid ? (
                <>
                  <PrintOptionsForm />
                  <PrintWarnings printStatus={printStatus} />
                </>
              ) : (
                <div className="print-dialog__invalid">
                  <Icon name="triangle-exclamation" className="print-dialog__invalid-icon" />
                  <p className="print-dialog__invalid-message">{errorMessage}</p>
                  <Widgets.Button variant="danger" onClick={openSettings}>
                    Open Print Settings
                  </Widgets.Button>
                </div>
              )}
            </div>
          </>
        )}
      </div>
      <Widgets.Footer className="print-dialog__footer">
        <div className="print-dialog__footer-tools">
          <Widgets.Button
            variant="ghost"
            size="icon-only"
            icon="circle-question"
            className="print-dialog__help"
            disabled={printStatus.isPrinting}
            onClick={openHelp}
          />
          <Widgets.Button
            variant="ghost"
            size="icon-only"
            icon="cog"
            className="print-dialog__settings"
            disabled={printStatus.isPrinting}
            onClick={openSettings}
          />
        </div>
        {error === undefined ? (
          <p className="print-dialog__note">The printed result may differ from what you see on screen.</p>
        ) : (
          <div className="print-dialog__note" />
        )}
        <div className="print-dialog__footer-actions">
          <Widgets.Button variant="secondary" disabled={printStatus.isPrinting} onClick={close}>
            {error !== undefined ? 'Close' : 'Cancel'}
          </Widgets.Button>
          {isValid && error === undefined && (
            <PrintButton printStatus={printStatus} isPrintDisabled={isPrintDisabled || !isValid} onPrint={print} />
          )}
        </div>
      </Widgets.Footer>
    </Widgets.Dialog>
  );
});
