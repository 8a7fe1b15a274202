// What a local run's timer shows, computed from the timer, the run's start
// instant and the wall clock, which every call reads afresh. Nothing here
// counts ticks or keeps state.

import type { StackTimer } from '../types';

type AnyTimer = StackTimer | { type: string } | null | undefined;

const elapsedSeconds = (startTime: number, now: number) => (now - startTime) / 1000;

/** Splits "HH:MM"; a missing or unreadable part counts as 0. */
function timeOfDay(time: string): { hours: number; minutes: number } {
  const [h, m] = String(time ?? '').split(':');
  const read = (part: string | undefined) => {
    const value = Number(part ?? 0);
    return Number.isFinite(value) ? value : 0;
  };
  return { hours: read(h), minutes: read(m) };
}

/**
 * The instant at which an "until" timer ends: that time of day on the start's
 * local date, or on the next day when it lies before the start. Taken from
 * the start, not from now, so the target does not move on at midnight.
 */
export function untilTarget(time: string, startTime: number): number {
  const { hours, minutes } = timeOfDay(time);
  const start = new Date(startTime);
  const target = new Date(start.getFullYear(), start.getMonth(), start.getDate(), hours, minutes, 0, 0);
  if (target.getTime() < startTime) {
    // The same wall-clock time one calendar day on (a day of 23 or 25 hours counts as one).
    return new Date(start.getFullYear(), start.getMonth(), start.getDate() + 1, hours, minutes, 0, 0).getTime();
  }
  return target.getTime();
}

function pomodoro(timer: { workMinutes: number; breakMinutes: number }) {
  const work = timer.workMinutes * 60;
  return { work, rest: timer.breakMinutes * 60, cycle: work + timer.breakMinutes * 60 };
}

/** Seconds left in the current phase, with their fraction. */
export function getRemainingSeconds(timer: AnyTimer, startTime: number, now: number = Date.now()): number {
  if (!timer) return 0;
  const t = timer as StackTimer;
  const e = elapsedSeconds(startTime, now);
  switch (t.type) {
    case 'duration':
      return Math.max(0, t.minutes * 60 - e);
    case 'until':
      return Math.max(0, (untilTarget(t.time, startTime) - now) / 1000);
    case 'pomodoro': {
      const { work, cycle } = pomodoro(t);
      const p = e % cycle;
      return p < work ? work - p : cycle - p;
    }
    default:
      return 0;
  }
}

/** Length of the current phase in seconds. */
export function getPhaseTotalSeconds(timer: AnyTimer, startTime: number, now: number = Date.now()): number {
  if (!timer) return 0;
  const t = timer as StackTimer;
  switch (t.type) {
    case 'duration':
      return t.minutes * 60;
    case 'until':
      return Math.max(0, Math.floor((untilTarget(t.time, startTime) - startTime) / 1000));
    case 'pomodoro': {
      const { work, rest, cycle } = pomodoro(t);
      if (cycle === 0) return 0;
      const q = Math.floor(elapsedSeconds(startTime, now)) % cycle;
      return q < work ? work : rest;
    }
    default:
      return 0;
  }
}

/** True while a pomodoro timer is in a break. */
export function isPomodoroBreak(timer: AnyTimer, startTime: number, now: number = Date.now()): boolean {
  if (!timer || timer.type !== 'pomodoro') return false;
  const { work, cycle } = pomodoro(timer as { workMinutes: number; breakMinutes: number });
  if (cycle === 0) return false;
  const q = Math.floor(elapsedSeconds(startTime, now)) % cycle;
  return q >= work;
}

/** The timer bar's fill in percent, 0 to 100; never NaN. */
export function getTimerProgress(timer: AnyTimer, phaseTotal: number, remaining: number): number {
  if (!timer) return 0;
  if (!(phaseTotal > 0)) return 0;
  const progress = ((phaseTotal - remaining) / phaseTotal) * 100;
  if (Number.isNaN(progress)) return 0;
  return Math.min(100, Math.max(0, progress));
}
