// A failed print: the message and a report that can be copied for support.

import { useEffect, useRef, useState } from 'react';
import { clipboard } from '../../host/commands';
import { Icon, Widgets } from '../../view/widgets';
import type { PrintError } from './types';

export interface PrintErrorPanelProps {
  error: PrintError;
  onRetry?: () => void;
  onDismiss?: () => void;
}

const COPIED_MS = 2000;

/** The four lines of the report, timed now. */
export function printErrorReport(error: PrintError, now: Date = new Date()): string {
  return [
    '[Print Error]',
    `Code: ${error.code ? error.code : 'UNKNOWN'}`,
    `Time: ${now.toISOString()}`,
    `Message: ${error.message}`,
  ].join('\n');
}

function selectAll(element: HTMLElement) {
  const selection = window.getSelection?.();
  if (!selection) return;
  const range = document.createRange();
  range.selectNodeContents(element);
  selection.removeAllRanges();
  selection.addRange(range);
}

export function PrintErrorPanel({ error, onRetry, onDismiss }: PrintErrorPanelProps) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  const report = printErrorReport(error);
  const copy = () => {
    clipboard.writeText(report).then(
      () => {
        setCopied(true);
        if (timer.current !== null) clearTimeout(timer.current);
        timer.current = setTimeout(() => {
          timer.current = null;
          setCopied(false);
        }, COPIED_MS);
      },
      (failure: unknown) => console.error('Failed to copy error to clipboard:', failure),
    );
  };
  return (
    <div className="print-error">
      <Icon name="triangle-exclamation" className="print-error__icon" />
      <h3 className="print-error__title">Print Failed</h3>
      <div className="print-error__actions">
        {onDismiss && (
          <Widgets.Button variant="secondary" onClick={onDismiss}>
            Dismiss
          </Widgets.Button>
        )}
        {onRetry && (
          <Widgets.Button variant="primary" icon="rotate" onClick={onRetry}>
            Try Again
          </Widgets.Button>
        )}
      </div>
      <p className="print-error__message">{error.message}</p>
      <div className="print-error__details">
        <div className="print-error__details-header">
          <span>Error Details</span>
          <Widgets.Button variant="ghost" size="compact" icon={copied ? 'check' : 'copy'} onClick={copy}>
            {copied ? 'Copied!' : 'Copy'}
          </Widgets.Button>
        </div>
        <pre className="print-error__report" onClick={(event) => selectAll(event.currentTarget)}>
          {report}
        </pre>
      </div>
    </div>
  );
}
