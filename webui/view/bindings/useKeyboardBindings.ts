// Joins the keyboard bindings to the hotkey engine for as long as the calling
// component (the main layout) is mounted. Each press that the trigger's
// contexts accept creates one command and hands it to the executor; one
// binding opens the move menu instead.

import { runInAction } from 'mobx';
import type { RootStore } from '../../document/root-store';
import { useStore, useTriggerHotkey } from '../../document/store-context';
import { getPlatformKeys } from '../hotkeys';
import { Triggers } from '../../document/triggers';
import { OpenTemplateDialogCommand } from '../menus/dialog-commands';
import { KEYBOARD_BINDINGS, type KeyboardBinding } from './bindings-table';
import { createCommand } from './command-catalog';

const PREVENT = Object.freeze({ preventDefault: true });

/** What a press of the binding does once its gate has let it through. */
export function runBinding(store: RootStore, binding: KeyboardBinding): void {
  const action = binding.action;
  if (action.kind === 'openMoveMenu') {
    runInAction(() => store.ui.setMoveMenu({ isOpen: true }));
    return;
  }
  // Each press gets its own params record.
  const params = action.params === undefined ? undefined : { ...action.params };
  store.commands.executeCommand(createCommand(action.command, binding.trigger, params));
}

export function useKeyboardBindings(): void {
  const store = useStore();
  // The table is fixed, so every render makes the same calls in the same order.
  for (const binding of KEYBOARD_BINDINGS) {
    // eslint-disable-next-line react-hooks/rules-of-hooks
    useTriggerHotkey(binding.trigger, getPlatformKeys(binding.trigger), () => runBinding(store, binding), binding.options);
  }
  // The menus show Ctrl+Shift+N beside "New from Template"; the key does what
  // the caption says.
  const template = Triggers.OpenTemplateDialogWithKeyboard;
  useTriggerHotkey(
    template,
    getPlatformKeys(template),
    () => store.commands.executeCommand(new OpenTemplateDialogCommand(template)),
    PREVENT,
  );
}
