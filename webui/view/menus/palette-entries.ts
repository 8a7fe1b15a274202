// The command menu's command rows, in the order in which they are shown
// before anything is typed: derived from the command registry, with the keys
// of this platform.

import { commandRegistry, type CommandMenuEntry } from '../../document/command-registry';
import { isMac } from '../hotkeys';

export type { CommandMenuEntry } from '../../document/command-registry';

const built = new Map<boolean, readonly CommandMenuEntry[]>();

/** The rows, built once per platform and registry. */
export function commandMenuEntries(): readonly CommandMenuEntry[] {
  const mac = isMac();
  let entries = built.get(mac);
  if (!entries) {
    entries = Object.freeze(commandRegistry().commandMenu(mac));
    built.set(mac, entries);
  }
  return entries;
}
