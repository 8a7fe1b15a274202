export { bindingOptions, pressBinding, useKeyboardBindings } from './useKeyboardBindings';
