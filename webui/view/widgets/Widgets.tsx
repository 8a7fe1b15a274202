// The dialog kit: texts, labels, buttons, the dialog frame with its header
// and footer, the confirmation dialog, the search field, the empty state and
// key hints. Open state always belongs to the caller.

import { Dialog as BaseDialog } from '@base-ui/react/dialog';
import { Input as BaseInput } from '@base-ui/react/input';
import {
  useEffect,
  useRef,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
  type ReactNode,
} from 'react';
import { eventKey } from '../hotkeys/keys';
import { isMac as platformIsMac } from '../hotkeys/platform';
import { cx } from './cx';
import { Icon as FontIcon } from './Icon';
import { ShortcutKeys } from './ShortcutKeys';
import { shortcutCaps } from './shortcut';

// ---- texts --------------------------------------------------------------

export interface TextProps {
  children?: ReactNode;
  alignment?: 'left' | 'center' | 'right';
  color?: 'standard' | 'error' | 'warning';
  className?: string;
}

function Text({ children, alignment = 'left', color = 'standard', className }: TextProps) {
  return <p className={cx('w-text', `w-text--${alignment}`, `w-text--${color}`, className)}>{children}</p>;
}

export interface LabelProps {
  htmlFor?: string;
  children?: ReactNode;
  className?: string;
}

function Label({ htmlFor, children, className }: LabelProps) {
  return (
    <label htmlFor={htmlFor} className={cx('w-label', className)}>
      {children}
    </label>
  );
}

function Description({ children, className }: { children?: ReactNode; className?: string }) {
  return <p className={cx('w-description', className)}>{children}</p>;
}

export interface WidgetIconProps {
  name: string;
  size?: 'small' | 'base';
  fixedWidth?: boolean;
  className?: string;
}

function Icon({ name, size = 'base', fixedWidth = false, className }: WidgetIconProps) {
  return (
    <FontIcon
      name={name}
      library="light"
      fixedWidth={fixedWidth}
      className={cx('w-icon', `w-icon--${size}`, fixedWidth && 'w-icon--fixed', className)}
    />
  );
}

// ---- button -------------------------------------------------------------

export type ButtonVariant = 'default' | 'secondary' | 'primary' | 'ghost' | 'danger';
export type ButtonSize = 'default' | 'compact' | 'icon-only';

export interface ButtonProps {
  children?: ReactNode;
  onClick?: (event: ReactMouseEvent<HTMLButtonElement>) => void;
  disabled?: boolean;
  variant?: ButtonVariant;
  size?: ButtonSize;
  /** Glyph name of an icon before the label. */
  icon?: string;
  type?: 'button' | 'submit' | 'reset';
  className?: string;
  /** A key combination shown after the label. */
  kbd?: string | readonly string[];
  isMac?: boolean;
}

function Button({
  children,
  onClick,
  disabled = false,
  variant = 'default',
  size = 'default',
  icon,
  type = 'button',
  className,
  kbd,
  isMac,
}: ButtonProps) {
  const hasLabel = children !== undefined && children !== null && children !== false;
  const showKbd = kbd !== undefined && shortcutCaps(kbd).length > 0;
  return (
    <button
      type={type}
      disabled={disabled}
      onClick={disabled ? undefined : onClick}
      className={cx('w-button', `w-button--${variant}`, `w-button--size-${size}`, className)}
    >
      {icon && <Icon name={icon} size="small" fixedWidth={size !== 'icon-only'} className="w-button__icon" />}
      {hasLabel && <span className={cx('w-button__label', icon && 'w-button__label--after-icon')}>{children}</span>}
      {showKbd && (
        <span className="w-button__kbd">
          <ShortcutKeys shortcut={kbd} isMac={isMac ?? platformIsMac()} />
        </span>
      )}
    </button>
  );
}

// ---- frames -------------------------------------------------------------

export interface HeaderProps {
  icon?: string;
  title?: ReactNode;
  description?: ReactNode;
  onClose?: () => void;
  className?: string;
}

function Header({ icon, title, description, onClose, className }: HeaderProps) {
  return (
    <div className={cx('w-header', className)}>
      {icon && <FontIcon name={icon} className="w-header__icon" />}
      <div className="w-header__titles">
        <h2 className="w-header__title">{title}</h2>
        {description !== undefined && description !== null && <p className="w-header__description">{description}</p>}
      </div>
      {onClose && (
        <button type="button" className="w-header__close" aria-label="Close" onClick={() => onClose()}>
          <FontIcon name="xmark" />
        </button>
      )}
    </div>
  );
}

function PopupContainer({ children, className }: { children?: ReactNode; className?: string }) {
  return <div className={cx('w-popup-frame', 'w-popup-container', className)}>{children}</div>;
}

function Footer({ children, className }: { children?: ReactNode; className?: string }) {
  return <div className={cx('w-footer', className)}>{children}</div>;
}

function SectionHeader({ children, className }: { children?: ReactNode; className?: string }) {
  return <div className={cx('w-section-header', className)}>{children}</div>;
}

export interface EmptyStateProps {
  icon?: string;
  message?: ReactNode;
  className?: string;
}

function EmptyState({ icon = 'inbox', message, className }: EmptyStateProps) {
  return (
    <div className={cx('w-empty-state', className)}>
      <FontIcon name={icon} className="w-empty-state__icon" />
      <Text className="w-empty-state__message">{message}</Text>
    </div>
  );
}

function Kbd({ children, className }: { children?: ReactNode; className?: string }) {
  return <kbd className={cx('w-kbd', className)}>{children}</kbd>;
}

// ---- dialogs ------------------------------------------------------------

export type DialogChangeDetails = BaseDialog.Root.ChangeEventDetails;

export interface DialogProps {
  open: boolean;
  /** Called with false for every request to close (Escape, a press outside). */
  onOpenChange?: (open: boolean, details?: DialogChangeDetails) => void;
  children?: ReactNode;
  width?: string;
  height?: string;
  className?: string;
  hideBackdrop?: boolean;
  /** Key presses inside the popup. */
  onKeyDown?: (event: ReactKeyboardEvent<HTMLDivElement>) => void;
}

function Dialog({
  open,
  onOpenChange,
  children,
  width = '860px',
  height = '560px',
  className,
  hideBackdrop = false,
  onKeyDown,
}: DialogProps) {
  return (
    <BaseDialog.Root open={open} onOpenChange={(next, details) => onOpenChange?.(next, details)}>
      <BaseDialog.Portal>
        {!hideBackdrop && <BaseDialog.Backdrop className="w-dialog-backdrop" />}
        <BaseDialog.Popup
          className={cx('w-popup-frame', 'w-dialog', className)}
          style={{ width, height }}
          onKeyDown={onKeyDown}
        >
          {children}
        </BaseDialog.Popup>
      </BaseDialog.Portal>
    </BaseDialog.Root>
  );
}

export interface ConfirmDialogProps {
  open: boolean;
  onOpenChange?: (open: boolean) => void;
  title?: ReactNode;
  message?: ReactNode;
  icon?: string;
  confirmText?: ReactNode;
  cancelText?: ReactNode;
  onConfirm?: () => void;
  onCancel?: () => void;
  variant?: 'default' | 'danger';
}

function ConfirmDialog({
  open,
  onOpenChange,
  title,
  message,
  icon = 'triangle-exclamation',
  confirmText = 'Confirm',
  cancelText = 'Cancel',
  onConfirm,
  onCancel,
  variant = 'default',
}: ConfirmDialogProps) {
  const confirm = () => {
    onConfirm?.();
    onOpenChange?.(false);
  };
  const cancel = () => {
    onCancel?.();
    onOpenChange?.(false);
  };
  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if (eventKey(event) === 'Enter') {
      event.preventDefault();
      confirm();
    } else if (eventKey(event) === 'Escape') {
      event.preventDefault();
      cancel();
    }
  };
  // Escape is answered by the key handler above (as a cancellation); every
  // other request of the dialog library to close is passed on as it is.
  const onDialogOpenChange = (next: boolean, details?: DialogChangeDetails) => {
    if (!next && details?.reason === 'escape-key') return;
    onOpenChange?.(next);
  };
  return (
    <Dialog open={open} onOpenChange={onDialogOpenChange} width="480px" height="auto" onKeyDown={onKeyDown}>
      <Header icon={icon} title={title} onClose={cancel} />
      <div className="w-confirm-dialog__message">
        <Text>{message}</Text>
      </div>
      <Footer>
        <div className="w-footer__spacer" />
        <div className="w-footer__actions">
          <Button variant="ghost" onClick={cancel}>
            {cancelText}
          </Button>
          <Button variant={variant === 'danger' ? 'danger' : 'primary'} onClick={confirm}>
            {confirmText}
          </Button>
        </div>
      </Footer>
    </Dialog>
  );
}

// ---- search field -------------------------------------------------------

export interface SearchInputProps {
  value?: string;
  onValueChange?: (value: string) => void;
  onKeyDown?: (event: ReactKeyboardEvent<HTMLInputElement>) => void;
  placeholder?: string;
  autoFocus?: boolean;
  className?: string;
}

function SearchInput({
  value,
  onValueChange,
  onKeyDown,
  placeholder = 'Search...',
  autoFocus = false,
  className,
}: SearchInputProps) {
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (!autoFocus) return;
    const timer = setTimeout(() => inputRef.current?.focus(), 50);
    return () => clearTimeout(timer);
  }, [autoFocus]);
  return (
    <div className={cx('w-search-input', className)}>
      <FontIcon name="search" className="w-search-input__icon" />
      <BaseInput
        ref={inputRef}
        className="w-search-input__field"
        value={value}
        onValueChange={(next) => onValueChange?.(next)}
        onKeyDown={onKeyDown}
        placeholder={placeholder}
        spellCheck={false}
        autoComplete="off"
        autoCorrect="off"
        autoCapitalize="off"
      />
    </div>
  );
}

/** The dialog kit's components, used as `Widgets.Button`, `Widgets.Dialog`, ... */
export const Widgets = {
  Text,
  Label,
  Description,
  Icon,
  Button,
  Header,
  PopupContainer,
  Dialog,
  ConfirmDialog,
  Footer,
  SectionHeader,
  EmptyState,
  SearchInput,
  Kbd,
} as const;
