// Contextual help: its content per interface context and the floating popup.

export {
  HelpPopup,
  HelpPanel,
  HelpContentList,
  HelpItem,
  ContextualShortcuts,
  ShortcutRow,
  MouseLeftIcon,
  MouseRightIcon,
  hintSentenceStyle,
} from './HelpPopup';
export type { HelpPanelName } from './HelpPopup';
export { HELP_CONTENT, helpFor, supportUrl } from './help-content';
export type { ContextHelp, HelpEntry, HelpText, HintEntry, LinkEntry, TextRun } from './help-content';
