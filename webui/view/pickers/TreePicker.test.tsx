// @vitest-environment jsdom
import { runInAction } from 'mobx';
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { id as idOf, record } from '../../document/test-fixtures';
import { createTestStore, type TestStore } from '../../document/testing';
import { click, load, renderWithStore, rows, type Rendered } from './render-testing';
import { TreePicker, type TreePickerProps } from './TreePicker';
import { buildSearchNodes, buildTreeNodes, filterTreeNodes, type TreeNode } from './tree-nodes';

let store: TestStore;
let view: Rendered | undefined;

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  store = createTestStore('/docs/list.vel');
});

afterEach(async () => {
  await view?.unmount();
  view = undefined;
  vi.restoreAllMocks();
});

async function show(props: Partial<TreePickerProps> & { nodes: TreeNode[] }) {
  view = await renderWithStore(store, <TreePicker selectedIndex={0} {...props} />);
}

/** A row's connector cells as "cell:kind" with kind full, half, elbow-full, elbow-half, and the stub. */
function lines(row: HTMLElement): string[] {
  const out: string[] = [];
  for (const cell of row.querySelectorAll<HTMLElement>('.tree-connector')) {
    const vertical = cell.querySelector('.tree-connector__vertical');
    const half = vertical?.classList.contains('tree-connector__vertical--half');
    const elbow = cell.querySelector('.tree-connector__horizontal') !== null;
    const kind = !vertical ? 'none' : half ? 'half' : 'full';
    out.push(`${cell.dataset.cell}@${cell.style.left}:${elbow ? 'elbow-' : ''}${kind}`);
  }
  const stub = row.querySelector<HTMLElement>('.tree-row__stub');
  if (stub) out.push(`stub@${stub.style.left}`);
  return out;
}

// a (a1, a2 (a2x)), b (b1, b2)
const fixture = () => [
  record('a', 'root', 'a0'),
  record('b', 'root', 'a1'),
  record('aone', 'a', 'a0'),
  record('atwo', 'a', 'a1'),
  record('atwox', 'atwo', 'a0'),
  record('bone', 'b', 'a0'),
  record('btwo', 'b', 'a1', { finished: true, finishedAt: '2024-05-02T08:30:00.000Z' }),
];

describe('TreePicker rows', () => {
  test('connector lines of the move picker list', async () => {
    load(store, fixture());
    await show({ nodes: runInAction(() => buildTreeNodes(store, [])) });
    expect(rows().map(lines)).toEqual([
      ['stub@26px'], // Root
      ['0@16px:elbow-full', 'stub@50px'], // a
      ['0@16px:full', '1@40px:elbow-full'], // aone
      ['0@16px:full', '1@40px:elbow-half', 'stub@74px'], // atwo, the last child of a
      ['0@16px:full', '1@40px:none', '2@64px:elbow-half'], // atwox
      ['0@16px:elbow-half', 'stub@50px'], // b, the last top-level item
      ['0@16px:none', '1@40px:elbow-full'], // bone: nothing in cell 0 below the last top-level item
      ['0@16px:none', '1@40px:elbow-half'], // btwo
    ]);
    const vertical = rows()[1].querySelector<HTMLElement>('.tree-connector__vertical')!;
    expect(vertical.style.left).toBe('10px');
  });

  test('search rows: top-level items at level 0 draw no connectors, only their stub', async () => {
    load(store, fixture());
    await show({ nodes: runInAction(() => buildSearchNodes(store)) });
    expect(rows().map(lines).slice(0, 3)).toEqual([['stub@26px'], ['0@16px:elbow-full'], ['0@16px:elbow-half', 'stub@50px']]);
    const content = rows()[2].querySelector<HTMLElement>('.tree-row__content')!;
    expect(content.style.paddingLeft).toBe('40px');
  });

  test('marks follow the items; blank texts read "empty"; markup is shown as text', async () => {
    load(store, [
      record('a', 'root', 'a0', { text: '  <b>bold</b>  ' }),
      record('b', 'root', 'a1', { text: '   ' }),
      record('aone', 'a', 'a0', { finished: true, finishedAt: '2024-05-02T08:30:00.000Z' }),
    ]);
    await show({ nodes: runInAction(() => buildTreeNodes(store, [])), selectedIndex: 1 });
    const [root, a, aone, b] = rows();
    expect(root.querySelector('.fa-house')).not.toBeNull();
    expect(a.querySelector('.tree-row__text')?.textContent).toBe('<b>bold</b>');
    expect(a.querySelector('b')).toBeNull();
    expect(a.querySelector('.progress-ring')?.getAttribute('data-progress')).toBe('1');
    expect(a.querySelector('.fa-chevron-right')).not.toBeNull();
    expect(aone.querySelector('.item-checkbox')?.hasAttribute('data-checked')).toBe(true);
    expect(aone.querySelector('.fa-chevron-right')).toBeNull();
    expect(b.querySelector('.tree-row__text--empty')?.textContent).toBe('empty');
    // The ring follows the live item.
    act(() => {
      store.transactions.transaction(() => store.pool.getItemById(aone.dataset.id!)!.updateFinished(false));
    });
    expect(rows()[1].querySelector('.progress-ring')?.getAttribute('data-progress')).toBe('0');
  });

  test('a folder whose only children move: a task mark in the whole list, a ring in filtered results', async () => {
    load(store, fixture());
    const moving = [idOf('bone'), idOf('btwo')];
    const whole = runInAction(() => buildTreeNodes(store, moving));
    const mark = () => {
      const row = rows().find((r) => r.dataset.id === idOf('b'))!;
      return [row.querySelector('.item-checkbox') !== null, row.querySelector('.progress-ring') !== null, row.querySelector('.tree-row__stub') !== null];
    };
    await show({ nodes: whole });
    expect(mark()).toEqual([true, false, false]);
    await view!.unmount();
    await show({ nodes: runInAction(() => filterTreeNodes(whole, 'b', store, moving)) });
    expect(mark()).toEqual([false, true, true]);
  });

  test('an empty list reads "No items found"', async () => {
    await show({ nodes: [] });
    expect(document.querySelector('.tree-picker__empty')?.textContent).toBe('No items found');
  });

  test('check boxes: a click never reaches the row; a disabled box does nothing', async () => {
    load(store, fixture());
    const nodes = runInAction(() => buildTreeNodes(store, []));
    const clicks: number[] = [];
    const checks: string[] = [];
    await show({
      nodes,
      showCheckboxes: true,
      checkedIds: new Set([nodes[1].id, nodes[2].id]),
      disabledIds: new Set([nodes[2].id]),
      onItemClick: (index) => clicks.push(index),
      onCheckChange: (id) => checks.push(id),
    });
    expect(rows()[0].querySelector('.tree-checkbox')).toBeNull();
    const [, a, aone] = rows();
    expect(a.querySelector('.tree-checkbox--checked .fa-check')).not.toBeNull();
    click(aone.querySelector('.tree-checkbox')!);
    expect({ clicks, checks }).toEqual({ clicks: [], checks: [] });
    click(a.querySelector('.tree-checkbox')!);
    expect({ clicks, checks }).toEqual({ clicks: [], checks: [nodes[1].id] });
    click(a);
    expect(clicks).toEqual([1]);
    // No chevron while check boxes are shown.
    expect(document.querySelector('.fa-chevron-right')).toBeNull();
  });
});
