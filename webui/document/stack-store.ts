// The root store's part for stacks lives with the stack feature; this module
// keeps the name under which the document core imports it.

export { StackStore, findFirstUnfinishedIndex } from '../stack/store/stack-store';
export type { LocalStackState, StackConfiguration, StackMode } from '../stack/types';
