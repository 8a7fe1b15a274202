// Attaches an event listener to the window (or another target) for the
// lifetime of a component, always calling the newest handler.

import { useEffect, useRef } from 'react';

export function useEventListener<K extends keyof WindowEventMap>(
  eventName: K,
  handler: (event: WindowEventMap[K]) => void,
  target?: EventTarget | null,
): void;
export function useEventListener(eventName: string, handler: (event: Event) => void, target?: EventTarget | null): void;
export function useEventListener(
  eventName: string,
  handler: (event: Event) => void,
  target: EventTarget | null | undefined = typeof window !== 'undefined' ? window : undefined,
): void {
  const handlerRef = useRef(handler);

  useEffect(() => {
    handlerRef.current = handler;
  }, [handler]);

  useEffect(() => {
    if (!target || typeof target.addEventListener !== 'function') {
      throw new Error('Element does not support addEventListener');
    }
    const listener = (event: Event) => handlerRef.current(event);
    target.addEventListener(eventName, listener);
    return () => target.removeEventListener(eventName, listener);
  }, [eventName, target]);
}
