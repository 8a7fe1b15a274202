import { describe, expect, test, vi } from 'vitest';
import type { Command, CommandParams } from '../../command';
import { DocumentTriggers as Triggers } from '../../entries';
import { standInDialog } from '../../testing';
import { act, installCommandTestHooks, openDocument, read, run, select, undoSteps } from '../testing';
import {
  OpenCommandMenuCommand,
  OpenSearchDialogCommand,
  ToggleColumnHeadersCommand,
  ToggleConnectorsCommand,
  ToggleFooterCommand,
  ToggleHelpCommand,
} from './view-commands';

installCommandTestHooks();

/** Lets the fake host answer the settings store's calls. */
async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await vi.advanceTimersByTimeAsync(400);
}

describe('view switches', () => {
  test.each<[string, () => Command<CommandParams>, string, boolean]>([
    ['column headers', () => new ToggleColumnHeadersCommand(Triggers.ToggleColumnHeaders), 'hideColumnHeaders', false],
    ['connectors', () => new ToggleConnectorsCommand(Triggers.ToggleConnectors), 'hideConnectors', false],
    ['footer', () => new ToggleFooterCommand(Triggers.ToggleFooter), 'hideFloatingActionMenu', false],
    ['help', () => new ToggleHelpCommand(Triggers.ToggleHelpWithKeyboard), 'showHelp', true],
  ])('%s: each toggle flips the setting and reaches the settings file; twice restores it', async (_, make, key, initial) => {
    const { store, fake } = openDocument('a');
    await settle();
    const value = () => read(() => store.configuration.get(key as 'showHelp'));
    const stored = () => fake.stores.get('configuration.json')?.get(key);
    expect(value()).toBe(initial);
    run(store, make());
    expect(value()).toBe(!initial);
    await settle();
    expect(stored()).toEqual({ value: !initial });
    run(store, make());
    expect(value()).toBe(initial);
    await settle();
    expect(stored()).toEqual({ value: initial });
    expect(undoSteps(store)).toEqual([]);
  });
});

describe('palette openers', () => {
  test.each<[string, 'none' | 'selection' | 'nofile']>([
    ['nothing selected', 'none'],
    ['a selection', 'selection'],
    ['no document', 'nofile'],
  ])('with %s the command menu and the search dialog open', (_, context) => {
    const { store } = openDocument('a');
    const search = standInDialog(store, 'dialog-searchmenu');
    if (context === 'selection') select(store, 'a');
    if (context === 'nofile') act(() => store.file.setCurrentFile(null));
    expect(read(() => store.ui.context)).toBe(context);
    run(store, new OpenCommandMenuCommand(Triggers.OpenCommandMenuWithKeyboard));
    expect(read(() => [store.ui.commandMenu.isOpen, store.ui.context])).toEqual([true, 'dialog-commandmenu']);
    act(() => store.ui.setCommandMenu({ isOpen: false }));
    run(store, new OpenSearchDialogCommand(Triggers.OpenSearchDialogWithKeyboard));
    expect(read(() => [search.isOpen, store.ui.context])).toEqual([true, 'dialog-searchmenu']);
  });
});
