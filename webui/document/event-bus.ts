// A small synchronous event emitter: `emit` calls every handler of the event,
// in the order they were registered, before it returns.

export type Handler<P> = (payload: P) => void;

export class EventEmitter<Events extends object> {
  // One record per subscription (the same function may subscribe twice), in a
  // set: subscribing and unsubscribing cost the same however many handlers
  // there are (every row's editor listens), and the set keeps their order.
  private readonly handlers = new Map<keyof Events, Set<{ handler: Handler<never> }>>();

  on<K extends keyof Events>(event: K, handler: Handler<Events[K]>): () => void {
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    const entry = { handler: handler as Handler<never> };
    set.add(entry);
    return () => {
      const current = this.handlers.get(event);
      if (!current || !current.delete(entry)) return;
      if (current.size === 0) this.handlers.delete(event);
    };
  }

  emit<K extends keyof Events>(event: K, payload: Events[K]): void {
    // A snapshot, so that handlers that subscribe or unsubscribe while we run
    // do not disturb this walk.
    const set = this.handlers.get(event);
    if (!set) return;
    for (const entry of [...set]) (entry.handler as Handler<Events[K]>)(payload);
  }
}

/** Editing triggers carried by "startEditing". */
export type EditingTrigger =
  | 'ENTER_NEW_ITEM'
  | 'ENTER_SELECTED_ITEM'
  | 'DOUBLE_CLICK'
  | 'UNDO_REDO'
  | 'ARROW_UP'
  | 'ARROW_DOWN'
  | 'CHANGE_ITEM_CARET';

export interface DocumentEvents {
  getCaretPosition: { itemId: string; callback: (position: number) => void };
  startEditing: { itemId: string; trigger: EditingTrigger; caretPosition?: number };
  setCaretPosition: { itemId: string; position: number };
  endEditing: { itemId: string };
  saveBeforeUndoRedo: { itemId: string | null };
  /** The autosave could not write the document; the change stays in memory. */
  saveFailed: { filePath: string; error: string };
}

export const eventBus = new EventEmitter<DocumentEvents>();

export function subscribeEvent<K extends keyof DocumentEvents>(
  event: K,
  handler: Handler<DocumentEvents[K]>,
): () => void {
  return eventBus.on(event, handler);
}
