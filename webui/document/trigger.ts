// The record that names the cause of every command and transaction. The full
// table of causes is built elsewhere; the automatic causes that the document
// core itself uses are defined here so that the table can hold these very
// records.

export type TriggerType = 'Keyboard' | 'Mouse' | 'Automatic';

export interface Trigger {
  name: string;
  type: TriggerType;
  winKeys?: string;
  macKeys?: string;
  mouseButton?: string;
  winModifier?: string;
  macModifier?: string;
  context: string[];
  description: string;
  showInContextualHelp: boolean;
  showInDocumentation: boolean;
  category: string;
}

export const SaveFileWithTransaction: Trigger = {
  name: 'SaveFileWithTransaction',
  type: 'Automatic',
  context: ['none', 'selection', 'edition'],
  description: 'Save the current file automatically when a transaction is committed.',
  showInContextualHelp: false,
  showInDocumentation: false,
  category: 'file_management',
};

export const applyInverse: Trigger = {
  name: 'applyInverse',
  type: 'Automatic',
  context: ['none', 'selection', 'edition'],
  description: 'Rollback a transaction',
  showInContextualHelp: false,
  showInDocumentation: false,
  category: 'system',
};

export const clearPool: Trigger = {
  name: 'clearPool',
  type: 'Automatic',
  context: ['none'],
  description: 'clearPool',
  showInContextualHelp: false,
  showInDocumentation: false,
  category: 'system',
};
