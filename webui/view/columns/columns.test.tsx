// @vitest-environment jsdom
import { afterEach, describe, expect, test, vi } from 'vitest';
import { act } from 'react';
import columnsCss from '../../styles/columns.css?raw';
import { execute } from '../../document/command-registry';
import { ChangeFinishedCommand } from '../../document/commands/editing/editing-commands';
import { DocumentTriggers as Triggers } from '../../document/entries';
import { id, record, sampleDocument } from '../../document/test-fixtures';
import { ColumnsContainer } from './ColumnsContainer';
import { documentName, slotKeys } from './geometry';
import { rowOf, settle, viewHarness, type ViewHarness } from './test-support';

let view: ViewHarness;

afterEach(() => {
  vi.useRealTimers();
  view.cleanup();
});

function columnIds(): string[] {
  return [...view.container.querySelectorAll('.column')].map((element) => element.getAttribute('data-id')!);
}

function rowTexts(columnId: string): string[] {
  const column = view.container.querySelector(`.column-content[data-id="${columnId}"]`)!;
  return [...column.querySelectorAll('.item-container .editor')].map((editor) => editor.textContent ?? '');
}

function stateOf(itemId: string): string | null {
  return rowOf(view.container, itemId)?.getAttribute('data-state') ?? null;
}

describe('columns from the path and the selection', () => {
  test('a selected item at depth two opens its parent column and its own', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    expect(columnIds()).toEqual(['root']);
    expect(rowTexts('root')).toEqual(['a', 'b']);

    view.change(() => view.store.ui.selectedItem(id('atwo')));
    expect(columnIds()).toEqual(['root', id('a'), id('atwo')]);
    expect(rowTexts(id('a'))).toEqual(['aone', 'atwo']);
    expect(rowTexts(id('atwo'))).toEqual(['atwox']);
    // Each column's content carries its id, the root column "root".
    const contents = [...view.container.querySelectorAll('.column > .column-content')].map((c) => c.getAttribute('data-id'));
    expect(contents).toEqual(['root', id('a'), id('atwo')]);
  });

  test('row marks: container with state and id, one box child with the id, checkbox or ring', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id('atwo')));
    expect(stateOf(id('a'))).toBe('path');
    expect(stateOf(id('b'))).toBe('none');
    expect(stateOf(id('atwo'))).toBe('selected');
    expect(stateOf(id('aone'))).toBe('none');

    const row = rowOf(view.container, id('atwo'))!;
    expect(row.classList.contains('group')).toBe(true);
    expect(row.children).toHaveLength(1);
    const box = row.firstElementChild as HTMLElement;
    expect(box.className).toBe('item');
    expect(box.getAttribute('data-id')).toBe(id('atwo'));
    expect(box.querySelector('.editor')).not.toBeNull();
    // A folder shows a ring, a task a check box.
    expect(box.querySelector('.progress-ring')).not.toBeNull();
    expect(box.querySelector('.item-checkbox')).toBeNull();
    expect(rowOf(view.container, id('aone'))!.querySelector('.item-checkbox')).not.toBeNull();

    view.change(() => view.store.ui.setEditingItemId(id('aone')));
    expect(stateOf(id('aone'))).toBe('editing');
    expect(stateOf(id('a'))).toBe('can-editing-and-path');
    expect(stateOf(id('b'))).toBe('can-editing');
  });

  test('several selected items: the column of the first one is disabled and its slot loses its border', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem([id('aone'), id('atwo')]));
    const slots = [...view.container.querySelectorAll('.column-slot')];
    expect(slots).toHaveLength(3);
    const disabled = view.container.querySelector(`.column[data-id="${id('aone')}"]`)!;
    expect(disabled.classList.contains('column--disabled')).toBe(true);
    expect(slots.map((slot) => slot.classList.contains('column-slot--bordered'))).toEqual([true, true, false]);
  });

  test('the strip is shifted by the column offset, slots are as wide as a column', () => {
    view = viewHarness(sampleDocument());
    view.change(() => view.store.ui.setContainerSize(700, 600));
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id('atwox')));
    const strip = view.container.querySelector('.columns-strip') as HTMLElement;
    const offset = view.read(() => view.store.ui.columnOffset);
    expect(offset).toBeGreaterThan(0);
    expect(strip.style.transform).toBe(`translateX(${-offset * 350}px)`);
    expect((view.container.querySelector('.column-slot') as HTMLElement).style.width).toBe('350px');
    const overlay = view.container.querySelector('.connectors-overlay-container') as HTMLElement;
    expect(overlay.style.width).toBe(`${4 * 350}px`);
  });
});

describe('slot keys', () => {
  /** The keys of `after` once the slots were given for `before` (keys 0, 1, 2 … in order). */
  const keysAfter = (before: string[], after: string[]) => {
    const first = slotKeys(before, { keys: new Map(), next: 0 });
    const second = slotKeys(after, first);
    return { keys: after.map((column) => second.keys.get(column)), next: second.next };
  };

  test.each([
    { name: 'the same columns keep their slots', before: ['root', 'f', 'x'], after: ['root', 'f', 'x'], keys: [0, 1, 2], next: 3 },
    { name: 'another column in the same place takes the slot of the one gone', before: ['root', 'f', 'x'], after: ['root', 'f', 'y'], keys: [0, 1, 2], next: 3 },
    { name: 'a column put before another (an indent) gets a new slot, the other keeps its own', before: ['root', 'f', 'x'], after: ['root', 'f', 'e', 'x'], keys: [0, 1, 3, 2], next: 4 },
    { name: 'a column taken from before another (its undo) leaves the other its slot', before: ['root', 'f', 'e', 'x'], after: ['root', 'f', 'x'], keys: [0, 1, 3], next: 4 },
    { name: 'a column added at the end gets a new slot', before: ['root', 'f'], after: ['root', 'f', 'x'], keys: [0, 1, 2], next: 3 },
    { name: 'columns gone from the end free their slots for later', before: ['root', 'f', 'x', 'y'], after: ['root', 'g'], keys: [0, 1], next: 4 },
  ])('$name', ({ before, after, keys, next }) => {
    // Keys of the first call are 0, 1, 2 … in `before`'s order.
    const result = keysAfter(before, after);
    expect(result.keys).toEqual(keys);
    expect(result.next).toBe(next);
  });
});

describe('checkbox', () => {
  test('a click finishes the task through the command, without selecting it; a second click reopens it', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id('b')));
    const box = () => rowOf(view.container, id('bone'))!.querySelector('.item-checkbox') as SVGSVGElement;
    const outer = vi.fn();
    // The window's handlers lie beyond React's root.
    document.body.addEventListener('click', outer);

    act(() => box().dispatchEvent(new MouseEvent('click', { bubbles: true })));
    const bone = view.read(() => view.store.pool.getItemById(id('bone'))!);
    expect(view.read(() => [bone.finished, bone.finishedAt instanceof Date])).toEqual([true, true]);
    expect(view.read(() => [...view.store.ui.selection])).toEqual([id('b')]);
    expect(outer).not.toHaveBeenCalled();
    document.body.removeEventListener('click', outer);
    expect(rowOf(view.container, id('bone'))!.querySelector('.item-text--done')).not.toBeNull();
    expect(view.read(() => view.store.history.undoStack.length)).toBe(1);

    act(() => box().dispatchEvent(new MouseEvent('click', { bubbles: true })));
    expect(view.read(() => [bone.finished, bone.finishedAt])).toEqual([false, null]);
    expect(rowOf(view.container, id('bone'))!.querySelector('.item-text--done')).toBeNull();
  });

  test('the indicator is white in the selected and path states and grey otherwise', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id('aone')));
    const colour = (itemId: string) =>
      (rowOf(view.container, itemId)!.querySelector('.item-indicator') as HTMLElement).style.color;
    expect(colour(id('aone'))).toBe('rgb(255, 255, 255)');
    expect(colour(id('a'))).toBe('rgb(255, 255, 255)');
    expect(colour(id('b'))).toBe('rgb(160, 161, 167)');
  });
});

describe('create button', () => {
  test('an empty document: a pulsing button with the Enter key cap that creates a top-level item in edit', async () => {
    vi.useFakeTimers();
    view = viewHarness([]);
    view.render(<ColumnsContainer />);
    const button = view.container.querySelector('.create-item-button') as HTMLButtonElement;
    expect(button.textContent).toContain('Create a new item');
    expect(button.classList.contains('create-item-button--empty')).toBe(true);
    expect(button.tabIndex).toBe(-1);
    expect([...button.querySelectorAll('.key-cap')].map((cap) => cap.textContent)).toEqual(['Enter']);

    act(() => button.click());
    await settle();
    const items = view.read(() => view.store.pool.getItemsByParentId('root'));
    expect(items).toHaveLength(1);
    expect(view.read(() => view.store.ui.editingItemId)).toBe(items[0].id);
    expect(stateOf(items[0].id)).toBe('editing');
  });

  test('a selected leaf: its empty column offers the button with the child keys; without selection no button there', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id('bone')));
    const empty = view.container.querySelector(`.column-content[data-id="${id('bone')}"]`)!;
    const button = empty.querySelector('.create-item-button')!;
    expect(button.classList.contains('create-item-button--empty')).toBe(false);
    expect([...button.querySelectorAll('.key-cap')].map((cap) => cap.textContent)).toEqual(['Ctrl', 'Enter']);

    view.change(() => view.store.ui.selection.clear());
    expect(view.container.querySelector(`.column-content[data-id="${id('bone')}"] .create-item-button`)).toBeNull();
  });

  test('while editing, only the edited item\'s column shows the hints, the others no button', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.setEditingItemId(id('aone')));
    const column = (columnId: string) => view.container.querySelector(`.column-content[data-id="${columnId}"]`)!;
    expect(column(id('a')).querySelector('.column-edit-hints')!.textContent).toBe(
      'Enterto create a new itemEscapeto exit edit mode',
    );
    expect(column('root').querySelector('.column-edit-hints')).toBeNull();
    expect(view.container.querySelectorAll('.create-item-button')).toHaveLength(0);
  });
});

describe('progress bar and header', () => {
  test('the root column shows the mean progression; "hide" removes the bars', () => {
    view = viewHarness([
      record('x', 'root', 'a0', { finished: true }),
      record('y', 'root', 'a1'),
      record('yone', 'y', 'a0', { finished: true }),
      record('ytwo', 'y', 'a1'),
      record('z', 'root', 'a2'),
    ]);
    view.render(<ColumnsContainer />);
    const fill = view.container.querySelector('.column-progress__fill') as HTMLElement;
    expect(fill.style.transform).toBe('scaleX(0.5)');
    // Context "none": the root column is the active one.
    expect(fill.classList.contains('column-progress__fill--active')).toBe(true);

    view.change(() => view.store.settings.columnsProgressBar = 'hide');
    expect(view.container.querySelector('.column-progress')).toBeNull();
  });

  // A width animated over its 300 ms lays out and paints the window in each of
  // its frames, after every key that changes a column; a transform does not.
  test('the fill animates a transform, never its width', () => {
    const rule = /\.column-progress__fill\s*\{([^}]*)\}/.exec(columnsCss)![1];
    expect(rule).toMatch(/transition:\s*transform 300ms/);
    expect(rule).not.toMatch(/transition[^;]*(width|all)/);
    expect(rule).toMatch(/transform-origin:\s*left/);
  });

  // The slot keeps its bar element when it shows another column: only the
  // value changes, with the transition off for that drawing alone.
  test('a slot that shows another column shows its bar at its value; the same column animates its change', () => {
    view = viewHarness([
      record('y', 'root', 'a0'),
      record('yone', 'y', 'a0', { finished: true }),
      record('ytwo', 'y', 'a1'),
      record('w', 'root', 'a1'),
      record('wone', 'w', 'a0', { finished: true }),
    ]);
    view.render(<ColumnsContainer />);
    const fill = (columnId: string) =>
      view.container.querySelector(`.column[data-id="${columnId}"] .column-progress__fill`) as HTMLElement;
    // Reopens the task and checks that the same bar shows the column's new value, animated.
    const reopen = (columnId: string, itemId: string) => {
      act(() => {
        execute(view.store, new ChangeFinishedCommand(Triggers.ChangeFinishedWithMouse, { itemId: id(itemId), value: false }));
      });
      expect(fill(id(columnId))).toBe(first);
      expect(first.style.transform).toBe('scaleX(0)');
      expect(first.style.transition).toBe('');
    };
    view.change(() => view.store.ui.selectedItem(id('yone')));
    const first = fill(id('y'));
    expect(first.style.transform).toBe('scaleX(0.5)');
    reopen('y', 'yone');

    // The second slot now shows "w": the same element at w's value, not moving from 0 to 1.
    view.change(() => view.store.ui.selectedItem(id('wone')));
    const slots = [...view.container.querySelectorAll('.column-slot')];
    expect(slots.findIndex((slot) => slot.contains(fill(id('w'))))).toBe(1);
    expect(fill(id('y'))).toBeNull();
    expect(fill(id('w'))).toBe(first);
    expect(first.style.transform).toBe('scaleX(1)');
    expect(first.style.transition).toBe('none');
    // A change of w's own progress animates again.
    reopen('w', 'wone');
  });

  test('headers: the document name at the root, a blank and the parent text elsewhere; none when hidden', () => {
    view = viewHarness(sampleDocument(), 'C:\\docs\\a.b\\weekly.notes.vel');
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id('aone')));
    const titles = [...view.container.querySelectorAll('.column-header__title')].map((t) => t.textContent);
    expect(titles).toEqual(['weekly.notes', ' a', ' aone']);
    // The active column's header takes the accent.
    const active = view.container.querySelectorAll('.column-header__title')[1] as HTMLElement;
    expect(active.style.color).toBe('var(--color-app-accent)');
    const headerMenus = () => view.container.querySelectorAll('.menu-icon-trigger .fa-ellipsis').length;
    expect(headerMenus()).toBe(3);
    // The main menu stands at the left of the root header.
    const root = view.container.querySelector('.column[data-id="root"] .column-header')!;
    expect(root.firstElementChild!.querySelector('.fa-bars')).not.toBeNull();

    view.change(() => view.store.settings.hidePrintButtons = true);
    expect(headerMenus()).toBe(0);
    view.change(() => view.store.settings.hideColumnHeaders = true);
    expect(view.container.querySelectorAll('.column-header')).toHaveLength(0);
  });

  test.each([
    ['/home/me/shopping.list.vel', 'shopping.list'],
    ['C:\\Users\\me\\a.b\\weekly.notes.vel', 'weekly.notes'],
    ['/tmp/mixed\\sep/todo.vel', 'todo'],
    ['notes', 'notes'],
    [null, ''],
  ])('document name of %s is %s', (path, name) => {
    expect(documentName(path)).toBe(name);
  });
});

describe('previews and floating menu', () => {
  test('the column outline and the insertion line follow the hover preview', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id('bone')));
    view.change(() => view.store.ui.updateContextHover('context-column-indicator', id('bone')));
    const empty = view.container.querySelector(`.column-content[data-id="${id('bone')}"]`)!;
    expect(empty.querySelector('.column-preview-insertion')).not.toBeNull();
    // The insertion preview takes the place of the create button.
    expect(empty.querySelector('.create-item-button')).toBeNull();

    view.change(() => {
      view.store.ui.updateContextMenu({ isOpen: true, columnId: 'root', itemId: null, x: 0, y: 0 });
      view.store.ui.updateContextHover('context-column', null);
    });
    expect(view.container.querySelectorAll('.column-preview-outline')).toHaveLength(1);
    expect(view.container.querySelector('.column-content[data-id="root"] .column-preview-outline')).not.toBeNull();
  });

  test('the floating action menu is mounted unless the setting hides it', () => {
    view = viewHarness(sampleDocument());
    view.render(<ColumnsContainer />);
    view.change(() => view.store.ui.selectedItem(id('a')));
    expect(document.querySelector('[data-floating-menu="true"]')).not.toBeNull();
    view.change(() => view.store.settings.hideFloatingActionMenu = true);
    expect(document.querySelector('[data-floating-menu="true"]')).toBeNull();
  });
});
