// Local times are those of Europe/Paris (daylight saving on 2025-03-30 and 2025-10-26).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { buildUntilTimeOptions } from '../dialog/until-options';
import type { StackTimer } from '../types';
import { getPhaseTotalSeconds, getRemainingSeconds, getTimerProgress, isPomodoroBreak } from './timers';

const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;
const previousTz = env.TZ;
// Set before any case is built: the tables below hold local instants.
env.TZ = 'Europe/Paris';
beforeAll(() => {
  env.TZ = 'Europe/Paris';
});
afterAll(() => {
  env.TZ = previousTz;
});

/** A local time of Paris as an instant: "2025-03-01 14:30:25". */
const at = (text: string) => {
  const [date, time] = text.split(' ');
  const [y, mo, d] = date.split('-').map(Number);
  const [h, mi, s = 0] = time.split(':').map(Number);
  return new Date(y, mo - 1, d, h, mi, s).getTime();
};

function view(timer: StackTimer | undefined, start: number, now: number) {
  const remaining = getRemainingSeconds(timer, start, now);
  const total = getPhaseTotalSeconds(timer, start, now);
  return { remaining, total, progress: getTimerProgress(timer, total, remaining), onBreak: isPomodoroBreak(timer, start, now) };
}

const duration = (minutes: number): StackTimer => ({ type: 'duration', minutes });
const until = (time: string): StackTimer => ({ type: 'until', time, timezone: 'Europe/Paris' });
const pomodoro = (workMinutes: number, breakMinutes: number): StackTimer => ({ type: 'pomodoro', workMinutes, breakMinutes });

describe('timers', () => {
  const start = at('2025-03-01 10:00:00');
  test.each([
    ['duration 30, 10 min in', duration(30), start, start + 600_000, 1200, 1800, 100 / 3, false],
    ['duration after its end', duration(30), start, start + 3_600_000, 0, 1800, 100, false],
    ['duration 0', duration(0), start, start + 1000, 0, 0, 0, false],
    ['duration, clock set back', duration(30), start, start - 60_000, 1860, 1800, 0, false],
    ['until 14:30 started 14:30:25', until('14:30'), at('2025-03-01 14:30:25'), at('2025-03-01 14:30:25'), 86_375, 86_375, 0, false],
    ['until 14:30 started exactly 14:30', until('14:30'), at('2025-03-01 14:30:00'), at('2025-03-01 14:30:00'), 0, 0, 0, false],
    ['until 14:31 started 14:30:25', until('14:31'), at('2025-03-01 14:30:25'), at('2025-03-01 14:30:25'), 35, 35, 0, false],
    ['until passed since the start', until('11:00'), start, at('2025-03-01 12:00:00'), 0, 3600, 100, false],
    ['until 01:00 from 23:00, before midnight', until('01:00'), at('2025-03-01 23:00:00'), at('2025-03-01 23:30:00'), 5400, 7200, 25, false],
    ['until 01:00 from 23:00, after midnight', until('01:00'), at('2025-03-01 23:00:00'), at('2025-03-02 00:30:00'), 1800, 7200, 75, false],
    // The target belongs to the start's day: it does not come back the next day.
    ['until 11:00, past midnight after the target', until('11:00'), start, at('2025-03-02 00:30:00'), 0, 3600, 100, false],
    ['until without minutes', until('11'), start, start, 3600, 3600, 0, false],
    ['until 14:30 started 14:30:25 before spring forward', until('14:30'), at('2025-03-29 14:30:25'), at('2025-03-29 14:30:25'), 82_775, 82_775, 0, false],
    ['until 14:30 started 14:30:25 before fall back', until('14:30'), at('2025-10-25 14:30:25'), at('2025-10-25 14:30:25'), 89_975, 89_975, 0, false],
    ['pomodoro 25/5 at 0', pomodoro(25, 5), start, start, 1500, 1500, 0, false],
    ['pomodoro 25/5 at 1499.5', pomodoro(25, 5), start, start + 1_499_500, 0.5, 1500, (1499.5 / 1500) * 100, false],
    ['pomodoro 25/5 at 1500', pomodoro(25, 5), start, start + 1_500_000, 300, 300, 0, true],
    ['pomodoro 25/5 at 1800', pomodoro(25, 5), start, start + 1_800_000, 1500, 1500, 0, false],
    ['pomodoro break 0: never a break', pomodoro(25, 0), start, start + 1_600_000, 1400, 1500, (100 / 1500) * 100, false],
    ['pomodoro work 0: always a break', pomodoro(0, 5), start, start + 60_000, 240, 300, 20, true],
    ['pomodoro, clock set back', pomodoro(25, 5), start, start - 10_000, 1510, 1500, 0, false],
    ['no timer', undefined, start, start + 5000, 0, 0, 0, false],
    ['unknown type', { type: 'lap' } as unknown as StackTimer, start, start, 0, 0, 0, false],
  ])('%s', (_name, timer, startTime, now, remaining, total, progress, onBreak) => {
    const v = view(timer, startTime, now);
    expect(v.remaining).toBeCloseTo(remaining, 6);
    expect(v.total).toBe(total);
    expect(v.progress).toBeCloseTo(progress, 6);
    expect(v.onBreak).toBe(onBreak);
  });

  test('pomodoro 0/0: never a break, no phase, and no NaN reaches the progress', () => {
    const v = view(pomodoro(0, 0), start, start + 5000);
    expect(v).toMatchObject({ total: 0, progress: 0, onBreak: false });
    expect(Number.isNaN(v.remaining)).toBe(true);
    expect(getTimerProgress(pomodoro(0, 0), Number.NaN, Number.NaN)).toBe(0);
  });

  test('within the second that ends a work phase, the remaining time runs on while the flag says work', () => {
    const v = view(pomodoro(25, 5), start, start + 1_499_999);
    expect(v.remaining).toBeLessThan(1);
    expect(v.onBreak).toBe(false);
  });
});

describe('end times', () => {
  const list = (text: string) => buildUntilTimeOptions(new Date(at(text)));
  const fives = (from: string, count: number) => {
    const [h, m] = from.split(':').map(Number);
    return Array.from({ length: count }, (_, i) => {
      const t = h * 60 + m + 5 * i;
      return `${String(Math.floor(t / 60) % 24).padStart(2, '0')}:${String(t % 60).padStart(2, '0')}`;
    });
  };
  const quarters = (from: string) => {
    const [h, m] = from.split(':').map(Number);
    return Array.from({ length: 10 }, (_, i) => {
      const t = h * 60 + m + 15 * i;
      return `${String(Math.floor(t / 60) % 24).padStart(2, '0')}:${String(t % 60).padStart(2, '0')}`;
    });
  };

  test.each([
    ['2025-03-01 14:03:00', '14:15', '14:45'],
    ['2025-03-01 14:06:00', '14:20', '15:00'],
    ['2025-03-01 14:50:00', '15:00', '15:30'],
    ['2025-03-01 23:55:00', '00:05', '00:45'],
    ['2025-03-01 14:05:59', '14:15', '14:45'],
  ])('at %s: six from %s, ten quarters from %s', (now, first, quarter) => {
    const entries = list(now);
    expect(entries).toEqual([...fives(first, 6), ...quarters(quarter)]);
    expect(entries).toHaveLength(16);
  });

  test('the end of each list as in the examples', () => {
    expect(list('2025-03-01 14:03:00').at(-1)).toBe('17:00');
    expect(list('2025-03-01 14:06:00').at(-1)).toBe('17:15');
    expect(list('2025-03-01 14:50:00').at(-1)).toBe('17:45');
    expect(list('2025-03-01 23:55:00').at(-1)).toBe('03:00');
  });

  test('01:40 on the spring-forward night offers no time that the clock skips', () => {
    expect(list('2025-03-30 01:40:00')).toEqual([
      '01:50', '01:55', '03:00', '03:05', '03:10', '03:15',
      '03:30', '03:45', '04:00', '04:15', '04:30', '04:45', '05:00', '05:15', '05:30', '05:45',
    ]);
  });
});
