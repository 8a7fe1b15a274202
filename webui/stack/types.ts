// The records of a stack: its settings, its timer, its tasks and the state
// of the one local run.

export type StackMode = 'local' | 'remote';
export type StackOption = 'individual' | 'individual_recursive';

export type StackTimer =
  | { type: 'duration'; minutes: number }
  | { type: 'until'; time: string; timezone: string }
  | { type: 'pomodoro'; workMinutes: number; breakMinutes: number };

export interface StackConfiguration {
  mode: StackMode;
  stackOption: StackOption;
  includeBreadcrumb: boolean;
  includeFinishedTasks: boolean;
  syncFinishedStatus: boolean;
  timer?: StackTimer;
}

export interface StackTask {
  id: string;
  text: string;
  finished: boolean;
  breadcrumb?: string[];
}

export interface LocalStackState {
  isRunning: boolean;
  tasks: StackTask[];
  currentIndex: number;
  /** Milliseconds since the epoch at which the run started. */
  timerStartTime: number;
}

export const DEFAULT_STACK_CONFIGURATION: Readonly<StackConfiguration> = Object.freeze({
  mode: 'local',
  stackOption: 'individual',
  includeBreadcrumb: true,
  includeFinishedTasks: false,
  syncFinishedStatus: true,
});

export const IDLE_LOCAL_STACK: Readonly<LocalStackState> = Object.freeze({
  isRunning: false,
  tasks: Object.freeze([]) as unknown as StackTask[],
  currentIndex: 0,
  timerStartTime: 0,
});
