export { KEYBOARD_BINDINGS } from './bindings-table';
export type { BindingAction, KeyboardBinding } from './bindings-table';
export { runBinding, useKeyboardBindings } from './useKeyboardBindings';
export {
  VIEW_COMMAND_NAMES,
  commandAccepts,
  createCommand,
  findCommand,
  runCommand,
} from './command-catalog';
export type { CommandClass, ViewCommandName } from './command-catalog';
