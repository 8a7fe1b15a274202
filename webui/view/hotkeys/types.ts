// The fields of a trigger record that the hotkey engine and the widget kit
// read. This mirrors the document store's `Trigger` (webui/document/trigger.ts)
// as a structural subset, so a full trigger record can be passed wherever this
// type is asked for.
export interface Trigger {
  name?: string;
  type?: string;
  /** Key combination on every platform other than macOS (Keyboard rows). */
  winKeys?: string;
  /** Key combination on macOS (Keyboard rows). */
  macKeys?: string;
  /** Modifier held with the mouse action elsewhere than on macOS (Mouse rows). */
  winModifier?: string;
  /** Modifier held with the mouse action on macOS (Mouse rows). */
  macModifier?: string;
  /** Interface contexts in which the trigger applies. */
  context: string[];
}

/**
 * One combination text, or a list of them meaning "any of these". A missing
 * value (a trigger without keys) counts as no combination at all.
 */
export type HotkeyKeys = string | readonly string[] | null | undefined;
