// Whether a mouse event comes from the pointer moving. The web view also
// sends pointer events when the page moves under a pointer that rests, as
// when a list scrolls or a dialog opens beneath it; those report the same
// place on the screen as the event before them.

let last: { x: number; y: number } | null = null;
const moves = new WeakSet<Event>();

function note(event: MouseEvent): void {
  if (event.type === 'mousemove' && (last === null || last.x !== event.screenX || last.y !== event.screenY)) {
    moves.add(event);
  }
  last = { x: event.screenX, y: event.screenY };
}

// A press says where the pointer is too: it can come at a place the page saw
// no move to (a driven click, a tap), and the page changing under the pointer
// there afterwards is not a move. Not mouseover or mouseout: the engine sends
// those ahead of the mousemove of the same move, at its place. Not click
// either: a key that activates a button sends one at no place at all.
const PLACED = ['mousemove', 'mousedown', 'mouseup'];

if (typeof window !== 'undefined') {
  // Ahead of every handler of the page, so that each event is judged once.
  for (const type of PLACED) window.addEventListener(type, note as EventListener, { capture: true, passive: true });
}

/** True when the pointer moved on the screen to make this mouse-move event. */
export function isPointerMove(event: Event): boolean {
  return moves.has(event);
}
