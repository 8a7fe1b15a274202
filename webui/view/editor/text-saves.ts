// How an editor's text reaches its item. A save is a `ChangeTextCommand`;
// the command only runs in the context "edition", so a save asked for while
// another context holds (a menu opened over the edited item, say) is kept
// here, by item, and made as soon as the context is "edition" again. A later
// save of the same item, a text that came from the item itself, or the item
// going away replaces or drops the kept one.

import { reaction, runInAction, type IReactionDisposer } from 'mobx';
import type { RootStore } from '../../document/root-store';
import { Triggers } from '../../document/triggers';
import { ChangeTextCommand } from '../../document/commands/editing/editing-commands';

interface KeptSave {
  text: string;
  source: string;
}

class KeptSaves {
  readonly saves = new Map<string, KeptSave>();
  private watcher: IReactionDisposer | null = null;

  constructor(private readonly store: RootStore) {}

  keep(itemId: string, text: string, source: string): void {
    this.saves.set(itemId, { text, source });
    if (this.watcher) return;
    this.watcher = reaction(
      () => this.store.ui.context === 'edition',
      (editing) => {
        if (editing) this.flush();
      },
    );
  }

  drop(itemId: string): void {
    this.saves.delete(itemId);
    if (this.saves.size === 0) this.stop();
  }

  flush(): void {
    for (const [itemId, { text, source }] of [...this.saves]) {
      if (!runInAction(() => this.store.pool.getItemById(itemId))) {
        this.saves.delete(itemId);
        continue;
      }
      if (submitText(this.store, itemId, text, source) !== 'refused') this.saves.delete(itemId);
    }
    if (this.saves.size === 0) this.stop();
  }

  private stop(): void {
    this.watcher?.();
    this.watcher = null;
  }
}

const kept = new WeakMap<RootStore, KeptSaves>();

function keptSaves(store: RootStore): KeptSaves {
  let saves = kept.get(store);
  if (!saves) {
    saves = new KeptSaves(store);
    kept.set(store, saves);
  }
  return saves;
}

export type SaveOutcome = 'saved' | 'refused';

/** Runs `ChangeTextCommand` when it accepts the present state. */
function submitText(store: RootStore, itemId: string, value: string, source: string): SaveOutcome {
  const command = new ChangeTextCommand(Triggers.ChangeTextWithKeyboard, { itemId, value });
  if (!runInAction(() => command.canExecute(store))) return 'refused';
  store.commands.executeCommand(command, source);
  return 'saved';
}

/**
 * Saves the text of the item now when the state allows it, else keeps it for
 * the next moment it does. Either way the text is on its way to the item.
 */
export function saveItemText(store: RootStore, itemId: string, value: string, source: string): SaveOutcome {
  const saves = keptSaves(store);
  const outcome = submitText(store, itemId, value, source);
  if (outcome === 'refused') saves.keep(itemId, value, source);
  else saves.drop(itemId);
  return outcome;
}

/** Forgets a kept save of the item (its text came from the item itself). */
export function dropKeptText(store: RootStore, itemId: string): void {
  kept.get(store)?.drop(itemId);
}

/** The text kept for the item, if a save of it waits. */
export function keptText(store: RootStore, itemId: string): string | undefined {
  return kept.get(store)?.saves.get(itemId)?.text;
}
