// @vitest-environment jsdom
import { act } from 'react';
import { runInAction } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../host/fake-host';
import { createTestStore, type TestStore } from '../document/testing';
import { click, flush, renderWithStore, type Rendered, cleanUp } from '../view/pickers/render-testing';
import { GeneralSettingsTab, InterfaceSettingsTab } from './SettingsTabs';

let fake: FakeHost;
let store: TestStore;
let view: Rendered;

const read = <T,>(fn: () => T): T => runInAction(fn);
const stored = (key: string) => fake.stores.get('configuration.json')?.get(key);
const settingRows = () =>
  [...document.querySelectorAll<HTMLElement>('.settings-row')].map((row) => {
    const label = row.querySelector('.w-label')?.textContent;
    const control = row.querySelector('.switch')
      ? row.querySelector('.switch')!.hasAttribute('data-checked')
        ? 'on'
        : 'off'
      : row.querySelector('.settings-select__value')?.textContent;
    return `${label}: ${control}`;
  });
const switchOf = (label: string) =>
  [...document.querySelectorAll<HTMLElement>('.settings-row')]
    .find((row) => row.querySelector('.w-label')?.textContent === label)!
    .querySelector<HTMLElement>('.switch')!;

async function choose(label: string, option: string): Promise<void> {
  const row = [...document.querySelectorAll<HTMLElement>('.settings-row')].find(
    (r) => r.querySelector('.w-label')?.textContent === label,
  )!;
  const trigger = row.querySelector<HTMLElement>('.settings-select__trigger')!;
  act(() => {
    trigger.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button: 0 }));
    trigger.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
    trigger.click();
  });
  await flush(50);
  const item = [...document.querySelectorAll<HTMLElement>('.settings-select__item')].find(
    (el) => el.querySelector('.settings-select__label')?.textContent === option,
  )!;
  expect(item, `option ${option}`).toBeDefined();
  act(() => {
    item.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button: 0 }));
    item.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0 }));
    item.click();
  });
  await flush(50);
}

beforeEach(async () => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  fake = installFakeHost();
  store = createTestStore(null);
  await flush();
});

afterEach(() => cleanUp(view));

describe('GeneralSettingsTab', () => {
  beforeEach(async () => {
    view = await renderWithStore(store, <GeneralSettingsTab />);
  });

  test('with nothing stored: by level, reports off, stable', () => {
    expect(settingRows()).toEqual([
      'Progression Calculation Mode: By level (average of children)',
      'Send Error Reports Automatically: off',
      'Update Channel: Stable',
    ]);
    expect(document.querySelector('.settings-row .w-description')?.textContent).toBe(
      'Choose how task completion progress is calculated across the hierarchy',
    );
  });

  test('each control writes its key as {"value": ...} the moment it changes', async () => {
    await choose('Update Channel', 'Beta');
    await choose('Progression Calculation Mode', 'By task count (hierarchical total completed tasks)');
    click(switchOf('Send Error Reports Automatically'));
    await flush(400);
    expect(stored('updateChannel')).toEqual({ value: 'beta' });
    expect(stored('progressionMode')).toEqual({ value: 'by_task_count' });
    expect(stored('userAcceptedErrorReporting')).toEqual({ value: true });
    expect(settingRows()).toEqual([
      'Progression Calculation Mode: By task count (hierarchical total completed tasks)',
      'Send Error Reports Automatically: on',
      'Update Channel: Beta',
    ]);
    click(switchOf('Send Error Reports Automatically'));
    await flush(400);
    expect(stored('userAcceptedErrorReporting')).toEqual({ value: false });
  });
});

describe('InterfaceSettingsTab', () => {
  beforeEach(async () => {
    view = await renderWithStore(store, <InterfaceSettingsTab />);
  });

  test('with nothing stored the first switch is on and the other six are off', () => {
    expect(settingRows()).toEqual([
      'Show Help & Shortcuts: on',
      'Hide Connectors: off',
      'Hide Column Headers: off',
      'Hide Column buttons in Header: off',
      'Hide Floating Action Menu: off',
      "Hide 'Create a new item' Button: off",
      'Hide Columns Progress Bar: off',
    ]);
  });

  test.each([
    ['Show Help & Shortcuts', 'showHelp', false, true],
    ['Hide Connectors', 'hideConnectors', true, false],
    ['Hide Column Headers', 'hideColumnHeaders', true, false],
    ['Hide Column buttons in Header', 'hidePrintButtons', true, false],
    ['Hide Floating Action Menu', 'hideFloatingActionMenu', true, false],
    ["Hide 'Create a new item' Button", 'hideCreateItemButton', true, false],
    ['Hide Columns Progress Bar', 'columnsProgressBar', 'hide', 'showToAllColumns'],
  ])('%s writes %s: %s, then %s', async (label, key, first, second) => {
    click(switchOf(label));
    await flush(400);
    expect(stored(key)).toEqual({ value: first });
    expect(read(() => store.configuration.get(key as 'showHelp'))).toBe(first);
    click(switchOf(label));
    await flush(400);
    expect(stored(key)).toEqual({ value: second });
  });
});
