// Finding the marked elements of the column view from an event's target.

/** The element the event happened on (a text node's parent for text). */
export function eventElement(target: EventTarget | null): Element | null {
  if (!target || typeof (target as Node).nodeType !== 'number') return null;
  const node = target as Node;
  if (node.nodeType === Node.ELEMENT_NODE) return node as Element;
  return node.parentElement;
}

/** The closest element at or above the target that matches the selector. */
export function closestMarked(target: EventTarget | null, selector: string): Element | null {
  return eventElement(target)?.closest(selector) ?? null;
}

/** The non-empty `data-id` of the closest element that matches the selector, else null. */
export function closestDataId(target: EventTarget | null, selector: string): string | null {
  const id = closestMarked(target, selector)?.getAttribute('data-id');
  return id ? id : null;
}
