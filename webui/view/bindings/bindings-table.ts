// The keyboard bindings of the document area and the main window: which
// trigger row runs which command, with which params, and the two options of
// its hotkey registration. The order is the registration order, which is the
// order in which two bindings of one key run.

import { Triggers, type TriggerName } from '../../document/triggers';
import type { Trigger } from '../../document/trigger';
import type { HotkeyOptions } from '../hotkeys';
import type { ViewCommandName } from './command-catalog';

export type BindingAction =
  | { kind: 'command'; command: ViewCommandName; params?: Readonly<Record<string, unknown>> }
  | { kind: 'openMoveMenu' };

export interface KeyboardBinding {
  readonly trigger: Trigger;
  readonly action: BindingAction;
  /** Undefined when both options are off. */
  readonly options: HotkeyOptions | undefined;
}

/** A params record with no field set. */
const EMPTY: Readonly<Record<string, unknown>> = Object.freeze({});

// Shared option records, so that a registration keeps the same options object.
const PREVENT: HotkeyOptions = Object.freeze({ preventDefault: true });
const EDITABLE: HotkeyOptions = Object.freeze({ enableOnContentEditable: true });
const PREVENT_EDITABLE: HotkeyOptions = Object.freeze({ preventDefault: true, enableOnContentEditable: true });

function options(preventDefault: boolean, enableOnContentEditable: boolean): HotkeyOptions | undefined {
  if (preventDefault && enableOnContentEditable) return PREVENT_EDITABLE;
  if (preventDefault) return PREVENT;
  if (enableOnContentEditable) return EDITABLE;
  return undefined;
}

function bind(
  name: TriggerName,
  command: ViewCommandName,
  params: Readonly<Record<string, unknown>> | undefined,
  preventDefault: boolean,
  enableOnContentEditable: boolean,
): KeyboardBinding {
  return Object.freeze({
    trigger: Triggers[name],
    action: Object.freeze({ kind: 'command' as const, command, params }),
    options: options(preventDefault, enableOnContentEditable),
  });
}

const yes = true;
const no = false;
const SELECTED_ITEM = Object.freeze({ trigger: 'ENTER_SELECTED_ITEM' });

// prettier-ignore
export const KEYBOARD_BINDINGS: readonly KeyboardBinding[] = Object.freeze([
  /*  1 */ bind('SelectAllWithKeyboard', 'SelectAllCommand', undefined, no, no),
  /*  2 */ bind('UndoWithKeyboard', 'UndoCommand', undefined, yes, yes),
  /*  3 */ bind('RedoWithKeyboard', 'RedoCommand', undefined, yes, yes),
  /*  4 */ bind('SelectFirstWithKeyboard', 'SelectFirstCommand', undefined, no, no),
  /*  5 */ bind('SelectLastWithKeyboard', 'SelectLastCommand', undefined, no, no),
  /*  6 */ bind('DeleteWithKeyboard', 'DeleteCommand', undefined, no, no),
  /*  7 */ bind('DeleteWithKeyboardAlt', 'DeleteCommand', undefined, no, no),
  /*  8 */ bind('ToggleFinishedWithKeyboard', 'ToggleFinishedCommand', undefined, no, no),
  /*  9 */ bind('NavigateDownWithKeyboard', 'NavigateDownCommand', undefined, no, no),
  /* 10 */ bind('NavigateUpWithKeyboard', 'NavigateUpCommand', undefined, no, no),
  /* 11 */ bind('NavigateRightWithKeyboard', 'NavigateRightCommand', undefined, no, no),
  /* 12 */ bind('NavigateLeftWithKeyboard', 'NavigateLeftCommand', undefined, no, no),
  /* 13 */ bind('ExtendSelectionDownWithKeyboard', 'ExtendSelectionDownCommand', undefined, no, no),
  /* 14 */ bind('ExtendSelectionUpWithKeyboard', 'ExtendSelectionUpCommand', undefined, no, no),
  /* 15 */ bind('CancelDragWithEsc', 'CancelDragCommand', undefined, no, no),
  /* 16 */ bind('MoveSelectionUpWithKeyboard', 'MoveSelectionUpCommand', undefined, no, no),
  /* 17 */ bind('MoveSelectionDownWithKeyboard', 'MoveSelectionDownCommand', undefined, no, no),
  /* 18 */ bind('MoveSelectionFirstWithKeyboard', 'MoveSelectionFirstCommand', undefined, no, no),
  /* 19 */ bind('MoveSelectionLastWithKeyboard', 'MoveSelectionLastCommand', undefined, no, no),
  /* 20 */ bind('EnterEditWithKeyboard', 'EnterEditCommand', SELECTED_ITEM, yes, no),
  /* 21 */ bind('CreateRootItemAndEnterEditWithKeyboard', 'CreateRootItemCommand', undefined, yes, no),
  /* 22 */ bind('EnterEditWithKeyboardAlt', 'EnterEditCommand', SELECTED_ITEM, no, no),
  /* 23 */ bind('CreateItemWithKeyboard', 'CreateItemCommand', EMPTY, no, no),
  /* 24 */ bind('CreateChildWithKeyboard', 'CreateChildCommand', EMPTY, no, no),
  /* 25 */ bind('CreateChildFromEditWithKeyboard', 'CreateChildCommand', EMPTY, no, yes),
  /* 26 */ bind('DuplicateSelectionWithKeyboard', 'DuplicateSelectionCommand', undefined, yes, yes),
  /* 27 */ bind('CopyWithKeyboard', 'CopyCommand', undefined, yes, no),
  /* 28 */ bind('PasteWithKeyboard', 'PasteCommand', EMPTY, yes, no),
  /* 29 */ bind('CutWithKeyboard', 'CutCommand', undefined, yes, no),
  /* 30 */ bind('OpenPrintDialogWithKeyboard', 'OpenPrintDialogCommand', EMPTY, yes, no),
  /* 31 */ bind('OpenStackDialogWithKeyboard', 'OpenStackDialogCommand', EMPTY, yes, no),
  /* 32 */ bind('ToggleHelpWithKeyboard', 'ToggleHelpCommand', undefined, yes, no),
  /* 33 */ bind('OpenSettingsDialogWithKeyboard', 'OpenSettingsDialogCommand', undefined, yes, no),
  /* 34 */ bind('OpenCommandMenuWithKeyboard', 'OpenCommandMenuCommand', undefined, yes, no),
  /* 35 */ bind('OpenSearchDialogWithKeyboard', 'OpenSearchDialogCommand', undefined, yes, no),
  /* 36 */ bind('NewFileWithKeyboard', 'NewFileCommand', undefined, yes, no),
  /* 37 */ bind('OpenFileWithKeyboard', 'OpenFileCommand', EMPTY, yes, no),
  /* 38 */ bind('CloseCurrentFileWithKeyboard', 'CloseCurrentFileCommand', undefined, yes, no),
  /* 39 */ bind('CheckForUpdatesWithKeyboard', 'CheckForUpdatesCommand', undefined, yes, no),
  /* 40 */ Object.freeze({ trigger: Triggers.MoveToItemWithKeyboard, action: Object.freeze({ kind: 'openMoveMenu' as const }), options: options(yes, no) }),
  /* 41 */ bind('IndentSelectionWithKeyboard', 'IndentCommand', undefined, yes, no),
  /* 42 */ bind('UnindentSelectionWithKeyboard', 'UnindentCommand', undefined, yes, no),
  /* 43 */ bind('IndentItemFromEditWithKeyboard', 'IndentCommand', undefined, yes, yes),
  /* 44 */ bind('UnindentItemFromEditWithKeyboard', 'UnindentCommand', undefined, yes, yes),
  /* 45 */ bind('NavigateLeftFromEditWithKeyboard', 'NavigateLeftFromEditCommand', undefined, yes, yes),
  /* 46 */ bind('NavigateRightFromEditWithKeyboard', 'NavigateRightFromEditCommand', undefined, yes, yes),
]);
