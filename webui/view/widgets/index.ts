export { Widgets } from './Widgets';
export type {
  ButtonProps,
  ButtonSize,
  ButtonVariant,
  ConfirmDialogProps,
  DialogChangeDetails,
  DialogProps,
  EmptyStateProps,
  HeaderProps,
  LabelProps,
  SearchInputProps,
  TextProps,
  WidgetIconProps,
} from './Widgets';
export { Icon, iconClassName } from './Icon';
export type { IconLibrary, IconProps } from './Icon';
export { GLYPH_SUBSTITUTES, REGULAR_GLYPHS, iconFamilyClass, resolveGlyph } from './icon-set';
export { SharedTooltip } from './SharedTooltip';
export type { SharedTooltipProps } from './SharedTooltip';
export { ToolbarButton, ToolbarTooltip } from './ToolbarButton';
export type { ToolbarButtonProps } from './ToolbarButton';
export { DeferredMenu, MenuIconTrigger, MenuItem, MenuPopup, MenuSeparator, PopoverArrow } from './Menu';
export type { MenuApproach, MenuItemProps, MenuPopupProps } from './Menu';
export { ScrollContainer } from './ScrollContainer';
export { SettingsRow } from './SettingsRow';
export type { SettingsRowProps } from './SettingsRow';
export { Switch } from './Switch';
export type { SwitchProps } from './Switch';
export { KeyCap, ShortcutKeys } from './ShortcutKeys';
export type { KeyCapProps, ShortcutKeysProps } from './ShortcutKeys';
export {
  DISPLAY_MODIFIERS,
  GLYPH_LABELS,
  KEY_DISPLAY_ALIASES,
  MAC_KEY_GLYPHS,
  WIN_KEY_LABELS,
  firstShortcut,
  keyLabel,
  parseShortcut,
  shortcutCaps,
} from './shortcut';
export type { ParsedShortcut } from './shortcut';
export { CONTEXT_LABELS } from './contextLabels';
export type { ContextLabel } from './contextLabels';
export type { InterfaceContext, Trigger } from './types';
