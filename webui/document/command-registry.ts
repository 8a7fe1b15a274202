// The command registry. Every user command is one entry, written in its
// feature's own folder: what it makes, its keys per platform and the contexts
// in which they act (a keyboard row of the trigger table), its label and icon,
// and the menus that list it. The trigger table, the key bindings, the command
// menu, the context menu and the floating menu are all derived from the
// entries; the composition root collects them and installs the registry once.

import { runInAction } from 'mobx';
import type { Command, CommandParams } from './command';
import type { UIContext } from './contexts';
import type { RootStore } from './root-store';
import type { Trigger } from './trigger';

export type Params = Record<string, unknown>;

/** A record of the trigger table with its place in the table (counting from 1). */
export interface TableRow<T extends Trigger = Trigger> {
  readonly at: number;
  readonly trigger: T;
}

/** A keyboard row that an entry owns, and how a press of it is registered. */
export interface EntryKey<T extends Trigger = Trigger> extends TableRow<T> {
  /** Absent: the row is only shown (as a menu caption or in the help), no press is bound. */
  readonly bind?: {
    /** The key event's default action is prevented whenever the registration is not skipped. */
    readonly preventDefault?: boolean;
    /** Also acts while the focus is in a text field or an editable element. */
    readonly editable?: boolean;
    /**
     * The command brings the row it selects into view itself: when the press
     * runs it, the key's default action (the web view scrolling the column
     * the focus or the last press lies in) is prevented, where it would move
     * the column a second time and could take that row out of view.
     */
    readonly scrollsItself?: boolean;
    /** Params of the command (each press gets its own copy). */
    readonly params?: Readonly<Params>;
  };
}

/**
 * The preview that a context-menu or floating-menu entry shows while the
 * pointer rests on it. "item" is the item the entry acts on (the pressed item,
 * or the floating menu's target); "end-of-items-column" is the end of the
 * column that lists its children, "end-of-column" the end of the pressed column.
 */
export type MenuPreview = 'selection' | 'delete' | 'item' | 'after-item' | 'end-of-items-column' | 'end-of-column' | 'column';

/** Where the context menu was opened: the pressed item (over a row) and its column. */
export interface MenuTarget {
  readonly itemId: string | null;
  readonly columnId: string;
}

/** A row of the command menu. */
export interface CommandMenuPlacement {
  readonly menu: 'command';
  readonly id: string;
  readonly order: number;
  readonly label: string;
  readonly icon: string;
  /** The trigger that the command is made with; its keys and contexts are the row's unless given. */
  readonly trigger?: Trigger;
  /** False: the row shows no keys. */
  readonly showKeys?: boolean;
  /** The application contexts in which the row is listed (default: the trigger's). */
  readonly when?: readonly UIContext[];
  /** The command's params; `null` when the entry has nothing to act on now. */
  readonly params?: (store: RootStore) => Params | undefined | null;
}

/** A row of the context menu, over an item row or over the empty part of a column. */
export interface ContextMenuPlacement {
  readonly menu: 'context-item' | 'context-column';
  readonly order: number;
  /** Rows of one group stand together; a separator stands between groups. */
  readonly group: number;
  /** The submenu the row stands in, by its label. */
  readonly submenu?: string;
  readonly label: string;
  readonly icon: string;
  /** The trigger whose keys the row shows (a mouse trigger shows none). */
  readonly shows: Trigger;
  readonly preview: MenuPreview;
  /** Closes the menu first and runs on the next turn, in the context the closed menu leaves. */
  readonly closeFirst: boolean;
  /** The trigger that the command is made with. */
  readonly trigger: Trigger;
  readonly params?: (target: MenuTarget, lastRow: string | undefined) => Params | undefined;
  /** In place of the entry's command: what the row does. */
  readonly perform?: (store: RootStore, target: MenuTarget, lastRow: string | undefined) => void;
}

/** A button of the floating action menu. */
export interface FloatingMenuPlacement {
  readonly menu: 'floating';
  readonly order: number;
  readonly group: number;
  /** The interface contexts in which the button is shown. */
  readonly when: readonly UIContext[];
  readonly label: string;
  readonly icon: string;
  readonly preview?: MenuPreview;
  /** What a click does; `target` is the edited item in "edition", else the first selected one. */
  readonly perform: (store: RootStore, target: string | null) => void;
}

export type MenuPlacement = CommandMenuPlacement | ContextMenuPlacement | FloatingMenuPlacement;

/** One user command. */
export interface CommandEntry {
  readonly id: string;
  /** Makes the command for a cause. Entries without one act through `perform`. */
  readonly create?: (trigger: Trigger, params?: Params) => Command<CommandParams>;
  /** What a press or a choice of an entry without a command does. */
  readonly perform?: (store: RootStore) => void;
  readonly keys?: readonly EntryKey[];
  readonly menus?: readonly MenuPlacement[];
}

/** The names of the triggers that an entry's key rows hold. */
export type EntryTriggerName<E> = E extends { readonly keys: readonly (infer K)[] } ? (K extends { trigger: { name: infer N } } ? N : never) : never;

/** The triggers of fixed rows and of entries' key rows, by name. */
export function triggersByName(rows: readonly TableRow[], entries: readonly CommandEntry[]): Readonly<Record<string, Trigger>> {
  const all = [...rows, ...entries.flatMap((entry) => entry.keys ?? [])];
  return Object.freeze(Object.fromEntries(all.map((row) => [row.trigger.name, row.trigger])));
}

/** The entry of a command made with a trigger and params by its class. */
export function commandOf<P extends CommandParams>(
  Class: new (trigger: Trigger, params?: P) => Command<P>,
): (trigger: Trigger, params?: Params) => Command<CommandParams> {
  return (trigger, params) => (params === undefined ? new Class(trigger) : new Class(trigger, params as P)) as Command<CommandParams>;
}

// ---------------------------------------------------------------- the gate

/** Whether a row applies in the interface context: the one test of contexts for keys and menus. */
export function applies(when: readonly string[], context: string): boolean {
  return when.includes(context);
}

// ---------------------------------------------------------------- derived tables

/** A key binding: the row, what a press runs, and the registration options. */
export interface KeyBinding {
  readonly entry: CommandEntry;
  readonly trigger: Trigger;
  readonly at: number;
  readonly preventDefault: boolean;
  readonly editable: boolean;
  readonly scrollsItself: boolean;
  readonly params: Readonly<Params> | undefined;
}

/** A row of the command menu as the menu shows it. */
export interface CommandMenuEntry {
  readonly id: string;
  readonly label: string;
  /** The key combination shown as key caps, or empty. */
  readonly keys: string;
  readonly icon: string;
  readonly contexts: readonly UIContext[];
  readonly action: (store: RootStore) => void;
}

export interface ContextMenuRow {
  readonly entry: CommandEntry;
  readonly placement: ContextMenuPlacement;
}

export interface FloatingMenuRow {
  readonly entry: CommandEntry;
  readonly placement: FloatingMenuPlacement;
}

function ordered<T extends { order: number }>(list: T[]): T[] {
  return list.sort((a, b) => a.order - b.order);
}

export class CommandRegistry {
  readonly entries: readonly CommandEntry[];
  /** Every trigger by name, in table order. */
  readonly triggers: Readonly<Record<string, Trigger>>;
  readonly bindings: readonly KeyBinding[];

  constructor(base: readonly TableRow[], entries: readonly CommandEntry[]) {
    const ids = new Set<string>();
    for (const entry of entries) {
      if (ids.has(entry.id)) throw new Error(`Two command entries are named ${entry.id}`);
      ids.add(entry.id);
      if (!entry.create && !entry.perform) throw new Error(`The command entry ${entry.id} neither makes a command nor performs`);
    }
    this.entries = Object.freeze([...entries]);
    const rows: TableRow[] = [...base, ...entries.flatMap((entry) => entry.keys ?? [])];
    rows.sort((a, b) => a.at - b.at);
    const table: Record<string, Trigger> = {};
    rows.forEach((row, index) => {
      if (row.at !== index + 1) throw new Error(`The trigger table has no row ${index + 1} (${row.trigger.name} stands at ${row.at})`);
      if (table[row.trigger.name]) throw new Error(`Two trigger rows are named ${row.trigger.name}`);
      table[row.trigger.name] = row.trigger;
    });
    this.triggers = Object.freeze(table);
    this.bindings = Object.freeze(
      entries
        .flatMap((entry) =>
          (entry.keys ?? []).flatMap((key): KeyBinding[] =>
            key.bind
              ? [
                  Object.freeze({
                    entry,
                    trigger: key.trigger,
                    at: key.at,
                    preventDefault: key.bind.preventDefault === true,
                    editable: key.bind.editable === true,
                    scrollsItself: key.bind.scrollsItself === true,
                    params: key.bind.params,
                  }),
                ]
              : [],
          ),
        )
        .sort((a, b) => a.at - b.at),
    );
    // Every trigger a menu gives must be the table's own record.
    for (const entry of entries) {
      for (const placement of entry.menus ?? []) {
        for (const trigger of [(placement as { trigger?: Trigger }).trigger, (placement as { shows?: Trigger }).shows]) {
          if (trigger && this.triggers[trigger.name] !== trigger) {
            throw new Error(`The entry ${entry.id} names a trigger ${trigger.name} that is not the table's`);
          }
        }
        if (placement.menu === 'command' && !placement.trigger && !placement.when) {
          throw new Error(`The command menu row ${placement.id} names neither a trigger nor its contexts`);
        }
      }
    }
  }

  /** The entry of that id; an unknown id is a mistake in the caller. */
  entry(id: string): CommandEntry {
    const entry = this.entries.find((candidate) => candidate.id === id);
    if (!entry) throw new Error(`No command entry is named ${id}`);
    return entry;
  }

  /**
   * The command that the entry of that id makes for a cause: how a room
   * below the features runs a feature's command without importing it.
   */
  command(id: string, trigger: Trigger, params?: Params): Command<CommandParams> {
    const entry = this.entry(id);
    if (!entry.create) throw new Error(`The command entry ${id} makes no command`);
    return entry.create(trigger, params);
  }

  /** The trigger of that name; an unknown name is a mistake in an entry. */
  trigger(name: string): Trigger {
    const trigger = this.triggers[name];
    if (!trigger) throw new Error(`No trigger is named ${name}`);
    return trigger;
  }

  private placements<P extends MenuPlacement>(menu: P['menu']): Array<{ entry: CommandEntry; placement: P }> {
    const found: Array<{ entry: CommandEntry; placement: P; order: number }> = [];
    for (const entry of this.entries) {
      for (const placement of entry.menus ?? []) {
        if (placement.menu === menu) found.push({ entry, placement: placement as P, order: placement.order });
      }
    }
    return ordered(found);
  }

  /** The command menu's rows, in their order; keys for the platform `mac` names. */
  commandMenu(mac: boolean): CommandMenuEntry[] {
    return this.placements<CommandMenuPlacement>('command').map(({ entry, placement }) => {
      const trigger = placement.trigger;
      const shown = placement.showKeys === false || !trigger ? undefined : mac ? trigger.macKeys : trigger.winKeys;
      const keys = shown ?? '';
      const contexts = (placement.when ?? trigger?.context ?? []) as readonly UIContext[];
      const action = (store: RootStore) => {
        const params = placement.params ? placement.params(store) : undefined;
        if (params === null) return;
        run(store, entry, trigger, params);
      };
      return Object.freeze({ id: placement.id, label: placement.label, keys, icon: placement.icon, contexts, action });
    });
  }

  contextMenu(menu: 'context-item' | 'context-column'): ContextMenuRow[] {
    return this.placements<ContextMenuPlacement>(menu);
  }

  floatingMenu(): FloatingMenuRow[] {
    return this.placements<FloatingMenuPlacement>('floating');
  }
}

/** Hands a command to the executor, which asks it whether it may run. */
export function execute(store: RootStore, command: Command<CommandParams>): void {
  runInAction(() => store.commands.executeCommand(command));
}

/** Runs an entry for a cause: its command goes to the executor, which asks it whether it may run. */
export function run(store: RootStore, entry: CommandEntry, trigger: Trigger | undefined, params?: Params): void {
  if (entry.create && trigger) store.commands.executeCommand(entry.create(trigger, params));
  else entry.perform?.(store);
}

/** A key row of an entry, bound to presses with these options. */
export function bound<T extends Trigger>(row: TableRow<T>, bind: NonNullable<EntryKey['bind']> = {}): EntryKey<T> {
  return Object.freeze({ at: row.at, trigger: row.trigger, bind: Object.freeze({ ...bind }) });
}

/** The column id of the first column ("root"), when there is one. */
export function firstColumnId(store: RootStore): string | undefined {
  return store.columns.allColumns[0]?.columnId;
}

/** The column that shows the first selected item, when it is on screen. */
export function selectionColumnId(store: RootStore): string | undefined {
  const first = store.ui.selection[0];
  if (first === undefined) return undefined;
  return store.columns.getColumnByChildId(first)?.columnId;
}

/** Params that name a column the store has now under `key`; `null` (nothing to act on) when it has none. */
export function columnParams(key: string, find: (store: RootStore) => string | undefined): (store: RootStore) => Params | null {
  return (store) => {
    const id = find(store);
    return id === undefined ? null : { [key]: id };
  };
}

/** A params record with no field set. */
export const EMPTY_PARAMS: Readonly<Params> = Object.freeze({});

/** One platform's combination of a binding, in a form that compares equal for equal presses. */
function combination(text: string | undefined): string {
  if (!text) return '';
  const parts = text.toLowerCase().split('+').map((part) => part.trim());
  const key = parts.pop() ?? '';
  const names: Record<string, string> = { esc: 'escape', return: 'enter', cmd: 'meta', command: 'meta', control: 'ctrl', option: 'alt' };
  return [...new Set(parts.map((part) => names[part] ?? part))].sort().concat(names[key] ?? key).join('+');
}

/**
 * The pairs of bindings that one press could run twice: the same combination
 * on the platform, and a context that both accept. Each is a mistake in the
 * entries; the registry must have none.
 */
export function keyConflicts(bindings: readonly KeyBinding[], mac: boolean): string[] {
  const found: string[] = [];
  for (let i = 0; i < bindings.length; i++) {
    for (let j = i + 1; j < bindings.length; j++) {
      const a = bindings[i];
      const b = bindings[j];
      const keysA = combination(mac ? a.trigger.macKeys : a.trigger.winKeys);
      if (keysA === '' || keysA !== combination(mac ? b.trigger.macKeys : b.trigger.winKeys)) continue;
      const shared = a.trigger.context.filter((context) => applies(b.trigger.context, context));
      if (shared.length > 0) found.push(`${a.trigger.name} and ${b.trigger.name} both take ${keysA} in ${shared.join(', ')}`);
    }
  }
  return found;
}

// ---------------------------------------------------------------- the installed registry

let installed: CommandRegistry | undefined;

/** Called once by the composition root, before anything reads the registry. */
export function installCommandRegistry(registry: CommandRegistry): void {
  installed = registry;
}

export function commandRegistry(): CommandRegistry {
  if (!installed) throw new Error('The command registry is read before it is installed');
  return installed;
}

/**
 * The three command-menu rows of a dialog that opens on a scope: the first
 * column, the current selection and the current column.
 */
export function scopeMenuRows(
  names: { firstColumn: [id: string, label: string]; selection: [id: string, label: string]; column: [id: string, label: string] },
  icon: string,
  trigger: Trigger,
  firstOrder: number,
): CommandMenuPlacement[] {
  return [
    {
      menu: 'command',
      id: names.firstColumn[0],
      order: firstOrder,
      label: names.firstColumn[1],
      icon,
      trigger,
      showKeys: false,
      when: ['selection', 'none'],
      params: columnParams('parentId', firstColumnId),
    },
    {
      menu: 'command',
      id: names.selection[0],
      order: firstOrder + 1,
      label: names.selection[1],
      icon,
      trigger,
      params: () => ({ forceSelection: true }),
    },
    {
      menu: 'command',
      id: names.column[0],
      order: firstOrder + 2,
      label: names.column[1],
      icon,
      trigger,
      params: columnParams('parentId', selectionColumnId),
    },
  ];
}
