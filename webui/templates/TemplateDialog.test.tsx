// @vitest-environment jsdom
import { runInAction } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installFakeHost, type FakeHost } from '../host/fake-host';
import { createTestStore, type TestStore } from '../document/testing';
import { click, flush, hover, press, renderWithStore, type Rendered, change, cleanUp } from '../view/pickers/render-testing';
import { TemplateDialog } from './TemplateDialog';
import { templateDialogOf } from './dialog-part';

let fake: FakeHost;
let store: TestStore;
let view: Rendered;

const read = <T,>(fn: () => T): T => runInAction(fn);
const list = () => document.querySelector<HTMLElement>('.template-dialog__list')!;
const rowNames = () => [...document.querySelectorAll('.template-row__name')].map((el) => el.textContent);
const highlighted = () =>
  [...document.querySelectorAll('.template-row')].findIndex((row) => row.classList.contains('template-row--selected'));

async function open(): Promise<void> {
  change(() => templateDialogOf(store).set({ isOpen: true }));
  await flush(60);
}

beforeEach(async () => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  fake = installFakeHost();
  store = createTestStore(null);
  await flush();
  view = await renderWithStore(store, <TemplateDialog />);
});

afterEach(() => cleanUp(view));

describe('TemplateDialog', () => {
  test('lists the templates in order, takes the focus, and walks without wrapping', async () => {
    await open();
    expect(document.querySelector('.w-header__title')?.textContent).toBe('New from Template');
    expect(document.querySelector('.w-header__description')?.textContent).toBe('Create a new file from a template');
    expect(rowNames()).toEqual(['Website Creation', 'Stress Test']);
    expect(document.activeElement).toBe(list());
    // No document open: no backdrop.
    expect(document.querySelector('.w-dialog-backdrop')).toBeNull();
    const steps: [string, boolean, number][] = [
      ['ArrowUp', false, 0],
      ['ArrowDown', false, 1],
      ['ArrowDown', false, 1],
      ['Tab', true, 0],
      ['Tab', false, 1],
      ['ArrowUp', false, 0],
    ];
    for (const [key, shiftKey, expected] of steps) {
      const event = press(list(), key, { shiftKey });
      expect(event.defaultPrevented).toBe(true);
      expect(highlighted(), `${shiftKey ? 'Shift+' : ''}${key}`).toBe(expected);
    }
  });

  test('Enter chooses the highlighted template: the dialog closes and the save dialog is asked', async () => {
    await open();
    press(list(), 'ArrowDown');
    const enter = press(list(), 'Enter');
    expect(enter.defaultPrevented).toBe(true);
    await flush();
    expect(read(() => templateDialogOf(store).state.isOpen)).toBe(false);
    expect(fake.callsOf('plugin:dialog|save')).toHaveLength(1);
  });

  test('hover highlights, a click chooses; opening again highlights the first row', async () => {
    await open();
    hover(document.querySelectorAll('.template-row')[1]);
    expect(highlighted()).toBe(1);
    click(document.querySelectorAll('.template-row')[0]);
    await flush();
    expect(fake.callsOf('plugin:dialog|save')).toHaveLength(1);
    await open();
    hover(document.querySelectorAll('.template-row')[1]);
    click(document.querySelector('.w-header__close')!);
    await flush();
    expect(read(() => templateDialogOf(store).state.isOpen)).toBe(false);
    await open();
    expect(highlighted()).toBe(0);
  });

  test('a failed write is shown in a toast', async () => {
    fake.dialogAnswers.save.push('/readonly/site.vel');
    fake.failCommand('atomic_write', 'Permission denied (os error 13)');
    const seen: string[] = [];
    const { Toast } = await import('@base-ui/react/toast');
    function Toasts() {
      const { toasts } = Toast.useToastManager();
      seen.push(...toasts.map((toast) => `${toast.type}: ${toast.title}: ${toast.description}`));
      return null;
    }
    await view.unmount();
    view = await renderWithStore(
      store,
      <>
        <TemplateDialog />
        <Toasts />
      </>,
    );
    await open();
    press(list(), 'Enter');
    await flush();
    expect(seen).toContain(
      'error: Cannot create the document: Cannot create the document "/readonly/site.vel": Permission denied (os error 13)',
    );
  });
});
