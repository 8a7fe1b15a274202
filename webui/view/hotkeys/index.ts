export { KEY_ALIASES, MODIFIER_NAMES, eventKey, eventModifiers, hotkeyTexts, matchesHotkey, parseHotkey } from './keys';
export type { HotkeyEventLike, ModifierName, ParsedHotkey } from './keys';
export { HotkeyManager, hotkeyManager, isHotkeyPressed, pressedKeyEntry } from './manager';
export { getPlatformKeys, getPlatformModifier, getTriggerContexts, isMac } from './platform';
export {
  HotkeyRegistry,
  HotkeysContext,
  HotkeysProvider,
  isEditableTarget,
  useHotkey,
  useHotkeysContext,
} from './HotkeysProvider';
export type { HotkeyCallback, HotkeyOptions, HotkeyRegistration, HotkeysContextValue, RegisterHotkey } from './HotkeysProvider';
export { useEventListener } from './useEventListener';
export type { HotkeyKeys, Trigger } from './types';
