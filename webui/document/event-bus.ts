// A small synchronous event emitter: `emit` calls every handler of the event,
// in the order they were registered, before it returns.

export type Handler<P> = (payload: P) => void;

export class EventEmitter<Events extends object> {
  private readonly handlers = new Map<keyof Events, Handler<never>[]>();

  on<K extends keyof Events>(event: K, handler: Handler<Events[K]>): () => void {
    const list = this.handlers.get(event) ?? [];
    this.handlers.set(event, [...list, handler as Handler<never>]);
    return () => {
      const current = this.handlers.get(event);
      if (!current) return;
      const next = current.filter((h) => h !== handler);
      if (next.length) this.handlers.set(event, next);
      else this.handlers.delete(event);
    };
  }

  emit<K extends keyof Events>(event: K, payload: Events[K]): void {
    // Lists are replaced, never changed in place, so handlers that subscribe or
    // unsubscribe while we run do not disturb this walk.
    const list = this.handlers.get(event);
    if (!list) return;
    for (const handler of list) (handler as Handler<Events[K]>)(payload);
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
