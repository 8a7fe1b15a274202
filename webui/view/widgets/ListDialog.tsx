// The frame of every list dialog (the command menu, the move and restore
// picker, the search, the trash and the templates): a modal dialog with an
// optional header and search field above the list, and a footer of key hints
// or of its own buttons below it. Every request to close (Escape, a press
// outside, the header's close button) calls `onClose`.

import type { KeyboardEvent as ReactKeyboardEvent, ReactNode } from 'react';
import { Widgets } from './Widgets';
import './list-dialog.css';

export interface ListDialogProps {
  open: boolean;
  onClose: () => void;
  className: string;
  width?: string;
  height?: string;
  hideBackdrop?: boolean;
  /** Key presses anywhere in the dialog. */
  onKeyDown?: (event: ReactKeyboardEvent<HTMLDivElement>) => void;
  header?: { icon: string; title: string; description?: ReactNode };
  /** A search field above the list; it has the focus when the dialog opens. */
  search?: {
    value: string;
    onValueChange: (value: string) => void;
    onKeyDown: (event: ReactKeyboardEvent<HTMLInputElement>) => void;
    placeholder: string;
  };
  /** The footer's key hints, each a key cap and a word. */
  hints?: ReadonlyArray<readonly [cap: string, word: string]>;
  /** A footer of its own, in place of the hints. */
  footer?: ReactNode;
  footerClassName?: string;
  children?: ReactNode;
}

export function ListDialog({
  open,
  onClose,
  className,
  width = '640px',
  height = '600px',
  hideBackdrop,
  onKeyDown,
  header,
  search,
  hints,
  footer,
  footerClassName = 'list-dialog__footer',
  children,
}: ListDialogProps) {
  return (
    <Widgets.Dialog
      open={open}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
      width={width}
      height={height}
      className={className}
      hideBackdrop={hideBackdrop}
      onKeyDown={onKeyDown}
    >
      {header && <Widgets.Header icon={header.icon} title={header.title} description={header.description} onClose={onClose} />}
      {search && (
        <Widgets.SearchInput
          value={search.value}
          onValueChange={search.onValueChange}
          onKeyDown={search.onKeyDown}
          placeholder={search.placeholder}
          autoFocus
        />
      )}
      {children}
      <Widgets.Footer className={footerClassName}>
        {footer ?? hints?.map(([cap, word]) => <KeyHint key={cap} cap={cap} word={word} />)}
      </Widgets.Footer>
    </Widgets.Dialog>
  );
}

/** A key cap and the word of what the key does. */
export function KeyHint({ cap, word }: { cap: string; word: string }) {
  return (
    <span className="key-hint">
      <Widgets.Kbd>{cap}</Widgets.Kbd>
      <span>{word}</span>
    </span>
  );
}
