// The contextual help: for each interface context, whether the floating help
// may appear there, and the hints, support links and videos of its panel.

import type { UIContext } from '../document/contexts';
import { SUPPORT_SITE_BASE_URL } from '../host/constants';

/** One run of a rich text: plain, or drawn in a CSS colour. */
export interface TextRun {
  text: string;
  color?: string;
}

export type HelpText = string | readonly TextRun[];

export interface HintEntry {
  type: 'hint';
  text: HelpText;
  icon?: string;
  iconLibrary?: string;
  iconColor?: string;
  backgroundColor?: string;
  textColor?: string;
  borderColor?: string;
  borderWidth?: number;
  rounded?: boolean;
}

export interface LinkEntry {
  type: 'link' | 'video';
  title: string;
  /** A path of the support site, beginning with "/support". */
  url: string;
}

export type HelpEntry = HintEntry | LinkEntry;

export interface ContextHelp {
  showFloatingHelp: boolean;
  content: readonly HelpEntry[];
}

const hint = (text: HelpText, icon: string): HintEntry => ({
  type: 'hint',
  text,
  icon,
  iconLibrary: 'light',
  iconColor: 'text-app-icon',
});

const link = (title: string, url: string): LinkEntry => ({ type: 'link', title, url });

const none: ContextHelp = { showFloatingHelp: false, content: [] };

export const HELP_CONTENT: Readonly<Record<UIContext, ContextHelp>> = Object.freeze({
  none: {
    showFloatingHelp: true,
    content: [
      hint('Vellanes displays a tree structure as dynamic columns.', 'list-tree'),
      hint('Each column represents a depth level. Selecting an item reveals its children in a new column.', 'columns-3'),
      hint('Create a task by clicking the "Create a new item" button.', 'lightbulb'),
      link('Quick Start Guide', '/support/quick-start'),
      link('Edit Mode Guide', '/support/edit-mode'),
      link('Selection Mode Guide', '/support/selection-mode'),
    ],
  },
  selection: {
    showFloatingHelp: true,
    content: [
      hint('You are in selection mode. Double-click an item to edit it and enter edit mode.', 'hand-pointer'),
      hint('Visual indicators:', 'palette'),
      { type: 'hint', text: 'Selected parents', backgroundColor: 'bg-neutral-600', textColor: 'text-white', rounded: true },
      {
        type: 'hint',
        text: 'Active selection',
        backgroundColor: 'bg-app-accent',
        borderColor: 'border-app-accent',
        textColor: 'text-white',
        rounded: true,
      },
      hint(
        [
          { text: 'You can only select items in the' },
          { text: ' ' },
          { text: 'active column', color: 'var(--color-app-accent)' },
          { text: '.' },
        ],
        'info-circle',
      ),
      link('Selection Mode Guide', '/support/selection-mode'),
      link('Quick Start Guide', '/support/quick-start'),
    ],
  },
  edition: {
    showFloatingHelp: true,
    content: [
      hint('You are in edit mode. Items behave as text editors.', 'pen-to-square'),
      hint('Focused editor style:', 'palette'),
      {
        type: 'hint',
        text: 'Currently editing',
        backgroundColor: 'bg-transparent',
        borderColor: 'border-app-accent-edit',
        borderWidth: 1.5,
        textColor: 'text-white',
        rounded: true,
      },
      hint('Press ESC or click outside to exit edit mode.', 'circle-xmark'),
      link('Edit Mode Guide', '/support/edit-mode'),
      link('Quick Start Guide', '/support/quick-start'),
    ],
  },
  drag: {
    showFloatingHelp: true,
    content: [
      hint('Press ESC to cancel the drag operation.', 'ban'),
      hint('Hold CTRL to duplicate items instead of moving them.', 'copy'),
    ],
  },
  nofile: {
    showFloatingHelp: true,
    content: [
      hint('Create a new file or open an existing one to get started.', 'file'),
      link('Introduction', '/support'),
      link('Quick Start Guide', '/support/quick-start'),
      link('Syncing & backup', '/support/syncing-backup'),
      link('Troubleshooting', '/support/troubleshooting'),
    ],
  },
  'dialog-settings': {
    showFloatingHelp: true,
    content: [
      link('General Settings', '/support/settings/general'),
      link('Interface Settings', '/support/settings/interface'),
      link('Printing - Receipt Printer', '/support/printing/configuration-receipt-printer'),
      link('Printing - PDF Export', '/support/printing/configuration-pdf'),
      link('Printing - MQTT', '/support/printing/configuration-mqtt'),
    ],
  },
  'dialog-print': {
    showFloatingHelp: true,
    content: [link('Print Configuration', '/support/printing/print-configuration'), link('Troubleshooting', '/support/troubleshooting')],
  },
  'dialog-stack': {
    showFloatingHelp: true,
    content: [link('Stack Guide', '/support/stack')],
  },
  'dialog-commandmenu': {
    showFloatingHelp: true,
    content: [
      hint('Use arrow down and up to navigate.', 'keyboard'),
      hint('You can run a command, search for a task, or open a recent file.', 'magnifying-glass'),
      link('Command Menu Guide', '/support/command-menu'),
    ],
  },
  'dialog-movemenu': {
    showFloatingHelp: true,
    content: [hint('Select the new parent for your selection.', 'arrow-right-arrow-left')],
  },
  'dialog-searchmenu': {
    showFloatingHelp: true,
    content: [
      hint('Search through all your tasks and navigate to any item by selecting it.', 'magnifying-glass'),
      link('Search Guide', '/support/search'),
    ],
  },
  'dialog-trashmenu': {
    showFloatingHelp: true,
    content: [
      hint('In this dialog you can restore deleted items or empty the trash.', 'trash-can'),
      hint('Child items are automatically selected.', 'sitemap'),
      link('Delete & Restore Guide', '/support/delete-restore'),
    ],
  },
  'dialog-contextmenu': none,
  'dialog-confirm': none,
  'dialog-templatemenu': none,
  'local-stack': none,
});

/** The help of a context; a value outside the table has no floating help. */
export function helpFor(context: string): ContextHelp | undefined {
  return Object.prototype.hasOwnProperty.call(HELP_CONTENT, context)
    ? HELP_CONTENT[context as UIContext]
    : undefined;
}

/** The address a link or video opens. */
export function supportUrl(path: string): string {
  return SUPPORT_SITE_BASE_URL + path;
}
