// Runs a callback at most once per interval; calls in between are gathered
// into one trailing run with the latest arguments.

import { useCallback, useEffect, useRef } from 'react';

interface ThrottleState<A extends unknown[]> {
  lastRun: number;
  timer: ReturnType<typeof setTimeout> | null;
  latest: A | null;
}

export function useThrottle<A extends unknown[]>(callback: (...args: A) => void, interval: number): (...args: A) => void {
  const latestCallback = useRef(callback);
  const state = useRef<ThrottleState<A>>({ lastRun: 0, timer: null, latest: null });

  useEffect(() => {
    latestCallback.current = callback;
  }, [callback]);

  useEffect(
    () => () => {
      const current = state.current;
      if (current.timer !== null) clearTimeout(current.timer);
      current.timer = null;
    },
    [],
  );

  return useCallback(
    (...args: A) => {
      const current = state.current;
      current.latest = args;
      const now = Date.now();
      const elapsed = now - current.lastRun;
      if (current.timer !== null) clearTimeout(current.timer);
      current.timer = null;
      if (elapsed >= interval) {
        current.lastRun = now;
        latestCallback.current(...args);
        return;
      }
      current.timer = setTimeout(() => {
        current.timer = null;
        current.lastRun = Date.now();
        if (current.latest) latestCallback.current(...current.latest);
      }, interval - elapsed);
    },
    [interval],
  );
}
