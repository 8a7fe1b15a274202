// Whether a mouse event comes from the pointer moving. The web view also
// sends pointer events when the page moves under a pointer that rests, as
// when a list scrolls or a dialog opens beneath it; those report the same
// place on the screen as the event before them.

let last: { x: number; y: number } | null = null;
const moves = new WeakSet<Event>();

function note(event: MouseEvent): void {
  if (last === null || last.x !== event.screenX || last.y !== event.screenY) moves.add(event);
  last = { x: event.screenX, y: event.screenY };
}

if (typeof window !== 'undefined') {
  // Ahead of every handler of the page, so that each event is judged once.
  window.addEventListener('mousemove', note, { capture: true, passive: true });
}

/** True when the pointer moved on the screen to make this mouse-move event. */
export function isPointerMove(event: Event): boolean {
  return moves.has(event);
}
