// The entries of the stack dialog's select lists, and how a timer choice
// turns into a timer.

import type { StackTimer } from '../types';
import type { SelectEntry } from './Select';
import { buildUntilTimeOptions, systemTimeZone } from './until-options';

export type StackScope = 'column' | 'selection';
export type TimerChoice = 'none' | StackTimer['type'];

export const MODE_ITEMS: readonly SelectEntry[] = [
  { label: 'Remote', value: 'remote', description: 'Open tasks on another device via QR code.' },
  { label: 'Local', value: 'local', description: 'Display tasks in a compact overlay window.' },
];

export const SCOPE_ITEMS: readonly SelectEntry[] = [
  { label: 'Column', value: 'column', description: 'Include all items in the current column.' },
  { label: 'Selection', value: 'selection', description: 'Include only the selected items.' },
];

export const STACK_OPTION_ITEMS: readonly SelectEntry[] = [
  {
    label: 'Individual tasks',
    value: 'individual',
    description: ['Each selected task will be included individually.', 'Folders are ignored.'],
  },
  {
    label: 'Individual tasks (recursive)',
    value: 'individual_recursive',
    description: [
      'Each selected task will be included individually.',
      'All tasks within the selected folders will be searched recursively.',
    ],
  },
];

export const TIMER_TYPE_ITEMS: readonly SelectEntry[] = [
  { label: 'No timer', value: 'none', description: 'Execute tasks without time constraints.' },
  { label: 'Duration', value: 'duration', description: 'Set a total duration for your session.' },
  { label: 'Until', value: 'until', description: 'Set an end time for your session.' },
  { label: 'Pomodoro', value: 'pomodoro', description: 'Alternate between work and break intervals.' },
];

export const DURATION_CHOICES_MINUTES: readonly number[] = [5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 70, 80, 90];

export const DURATION_ITEMS: readonly SelectEntry[] = DURATION_CHOICES_MINUTES.map((minutes) => ({
  label: `${minutes} minutes`,
  value: String(minutes),
}));

export const DEFAULT_DURATION_MINUTES = 30;
export const DEFAULT_WORK_MINUTES = 25;
export const DEFAULT_BREAK_MINUTES = 5;

/** The timer that choosing a type gives; the earlier values are not remembered. */
export function timerForType(type: string, now: Date = new Date()): StackTimer | undefined {
  switch (type) {
    case 'duration':
      return { type: 'duration', minutes: DEFAULT_DURATION_MINUTES };
    case 'until':
      return { type: 'until', time: buildUntilTimeOptions(now)[0], timezone: systemTimeZone() };
    case 'pomodoro':
      return { type: 'pomodoro', workMinutes: DEFAULT_WORK_MINUTES, breakMinutes: DEFAULT_BREAK_MINUTES };
    default:
      return undefined;
  }
}
