// @vitest-environment jsdom
import { Menu } from '@base-ui/react/menu';
import { act, useState, type ReactNode } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DeferredMenu, MenuIconTrigger, MenuItem, MenuPopup } from './Menu';
import { ScrollContainer, thumbPlacement } from './ScrollContainer';
import { Switch } from './Switch';
import { ToolbarButton, ToolbarTooltip } from './ToolbarButton';
import { Widgets } from './Widgets';
import { mountPoint, unmountPoint } from '../mount-testing';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  ({ container, root } = mountPoint());
});

afterEach(async () => {
  await unmountPoint({ container, root });
  document.body.innerHTML = '';
});

async function render(node: ReactNode) {
  await act(async () => root.render(node));
}

function key(target: Element, keyName: string): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key: keyName, bubbles: true, cancelable: true });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

function click(target: Element) {
  act(() => {
    (target as HTMLElement).click();
  });
}

function buttonByText(text: string): HTMLButtonElement {
  const found = [...document.querySelectorAll('button')].find((b) => b.textContent === text);
  if (!found) throw new Error(`no button "${text}"`);
  return found;
}

describe('Widgets.ConfirmDialog', () => {
  function Harness(props: { onConfirm: () => void; onCancel: () => void; log: string[]; variant?: 'default' | 'danger' }) {
    const [open, setOpen] = useState(true);
    return (
      <Widgets.ConfirmDialog
        open={open}
        onOpenChange={(next) => {
          props.log.push(`open:${next}`);
          setOpen(next);
        }}
        title="Empty Trash"
        message="This cannot be undone."
        confirmText="Empty"
        variant={props.variant}
        onConfirm={() => {
          props.log.push('confirm');
          props.onConfirm();
        }}
        onCancel={() => {
          props.log.push('cancel');
          props.onCancel();
        }}
      />
    );
  }

  test('Enter confirms even with the focus on the cancel button, then reports the close', async () => {
    const log: string[] = [];
    await render(<Harness log={log} onConfirm={() => {}} onCancel={() => {}} />);
    const cancel = buttonByText('Cancel');
    cancel.focus();
    const event = key(cancel, 'Enter');
    expect(event.defaultPrevented).toBe(true);
    expect(log).toEqual(['confirm', 'open:false']);
  });

  test('Escape, the close button and the cancel button cancel, once each', async () => {
    for (const how of ['escape', 'close', 'cancel'] as const) {
      const log: string[] = [];
      await render(<Harness key={how} log={log} onConfirm={() => {}} onCancel={() => {}} />);
      if (how === 'escape') key(buttonByText('Cancel'), 'Escape');
      if (how === 'close') click(document.querySelector('button[aria-label="Close"]')!);
      if (how === 'cancel') click(buttonByText('Cancel'));
      await act(async () => {});
      expect(log, how).toEqual(['cancel', 'open:false']);
      await render(null);
    }
  });

  test('the confirm button is red for danger and primary otherwise', async () => {
    await render(<Harness log={[]} onConfirm={() => {}} onCancel={() => {}} variant="danger" />);
    expect(buttonByText('Empty').className).toContain('w-button--danger');
    await render(null);
    await render(<Harness log={[]} onConfirm={() => {}} onCancel={() => {}} />);
    expect(buttonByText('Empty').className).toContain('w-button--primary');
    expect(buttonByText('Cancel').className).toContain('w-button--ghost');
  });

  test('the defaults name the icon and the buttons', async () => {
    await render(<Widgets.ConfirmDialog open title="T" message="M" onConfirm={() => {}} />);
    expect(document.querySelector('.w-header__icon')!.className).toContain('fa-triangle-exclamation');
    expect(buttonByText('Confirm')).toBeTruthy();
    expect(buttonByText('Cancel')).toBeTruthy();
  });
});

describe('Widgets.Dialog', () => {
  test('is open exactly while the caller says so and asks to close on Escape', async () => {
    const onOpenChange = vi.fn();
    await render(
      <Widgets.Dialog open onOpenChange={onOpenChange}>
        <button>inside</button>
      </Widgets.Dialog>,
    );
    const popup = document.querySelector('.w-dialog') as HTMLElement;
    expect(popup.style.width).toBe('860px');
    expect(popup.style.height).toBe('560px');
    expect(document.querySelector('.w-dialog-backdrop')).not.toBeNull();
    key(buttonByText('inside'), 'Escape');
    expect(onOpenChange).toHaveBeenCalledWith(false, expect.anything());
    // The caller did not close it: it stays.
    expect(document.querySelector('.w-dialog')).not.toBeNull();
    await render(<Widgets.Dialog open={false} onOpenChange={onOpenChange} />);
    expect(document.querySelector('.w-dialog')).toBeNull();
  });

  test('hideBackdrop leaves the backdrop out', async () => {
    await render(<Widgets.Dialog open hideBackdrop width="300px" height="auto" />);
    expect(document.querySelector('.w-dialog-backdrop')).toBeNull();
    expect((document.querySelector('.w-dialog') as HTMLElement).style.width).toBe('300px');
  });
});

describe('buttons', () => {
  test('a disabled Widgets.Button runs nothing', async () => {
    const onClick = vi.fn();
    await render(
      <Widgets.Button disabled onClick={onClick} icon="plus" kbd="ctrl+n" isMac={false}>
        New
      </Widgets.Button>,
    );
    const button = container.querySelector('button')!;
    click(button);
    expect(onClick).not.toHaveBeenCalled();
    expect(button.disabled).toBe(true);
    expect([...button.querySelectorAll('kbd')].map((k) => k.textContent)).toEqual(['Ctrl', 'N']);
  });

  test('ToolbarButton runs on click, Enter and Space, with their defaults cancelled, unless disabled', async () => {
    const onClick = vi.fn();
    await render(<ToolbarButton icon="trash" label="Delete" onClick={onClick} />);
    const button = container.querySelector('button')!;
    expect(button.getAttribute('aria-label')).toBe('Delete');
    click(button);
    expect(key(button, 'Enter').defaultPrevented).toBe(true);
    expect(key(button, ' ').defaultPrevented).toBe(true);
    expect(onClick).toHaveBeenCalledTimes(3);

    onClick.mockClear();
    await render(<ToolbarButton icon="trash" label="Delete" onClick={onClick} disabled />);
    const disabled = container.querySelector('button')!;
    click(disabled);
    key(disabled, 'Enter');
    key(disabled, ' ');
    expect(onClick).not.toHaveBeenCalled();
  });

  test('the toolbar\'s one tooltip shows the label of the button the pointer rests on; a button is a plain button', async () => {
    vi.useFakeTimers();
    try {
      await render(
        <>
          <ToolbarButton icon="trash" label="Delete" />
          <ToolbarButton icon="plus" label="Create Below" />
          <span className="away" />
          <ToolbarTooltip />
        </>,
      );
      const [remove, create] = [...container.querySelectorAll('button')];
      // None of a tooltip trigger's marks.
      expect([remove.id, remove.hasAttribute('data-base-ui-tooltip-trigger')]).toEqual(['', false]);
      const tooltip = () => document.querySelector('.w-tooltip')?.textContent ?? null;
      const over = (element: Element) => act(() => element.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
      over(remove.querySelector('i')!);
      act(() => vi.advanceTimersByTime(599));
      expect(tooltip()).toBeNull();
      act(() => vi.advanceTimersByTime(1));
      expect(tooltip()).toBe('Delete');
      over(create);
      act(() => vi.advanceTimersByTime(600));
      expect(tooltip()).toBe('Create Below');
      act(() => document.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true })));
      await act(async () => vi.advanceTimersByTime(1000));
      expect(document.querySelector('.w-tooltip-positioner')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('menus', () => {
  const keyboardTrigger = { winKeys: 'ctrl+d', macKeys: 'meta+d', context: ['selection'] };
  const emptyKeys = { winKeys: '', macKeys: '', context: ['none'] };
  const mouseTrigger = { winModifier: 'ctrl', macModifier: 'meta', context: ['selection'] };

  test('entries show the keys of keyboard triggers only and run on choice', async () => {
    const onClick = vi.fn();
    await render(
      <Menu.Root open>
        <MenuIconTrigger iconName="bars" />
        <MenuPopup>
          <MenuItem text="Duplicate" iconName="copy" trigger={keyboardTrigger} onClick={onClick} />
          <MenuItem text="Nothing" trigger={emptyKeys} />
          <MenuItem text="Mouse" trigger={mouseTrigger} />
        </MenuPopup>
      </Menu.Root>,
    );
    const items = [...document.querySelectorAll('.menu-item')];
    expect(items.map((i) => i.querySelector('.menu-item__text')!.textContent)).toEqual(['Duplicate', 'Nothing', 'Mouse']);
    expect([...items[0].querySelectorAll('kbd')].map((k) => k.textContent)).toEqual(['Ctrl', 'D']);
    expect(items[1].querySelector('kbd')).toBeNull();
    expect(items[2].querySelector('kbd')).toBeNull();
    expect(document.querySelector('.menu-popup .popover-arrow')).not.toBeNull();
    click(items[0]);
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  test('the icon trigger keeps Space and the vertical arrows from the document', async () => {
    const seen: string[] = [];
    const listener = (e: KeyboardEvent) => seen.push(e.key);
    document.addEventListener('keydown', listener);
    await render(
      <Menu.Root>
        <MenuIconTrigger iconName="bars" />
        <MenuPopup>
          <MenuItem text="One" />
        </MenuPopup>
      </Menu.Root>,
    );
    const trigger = container.querySelector('.menu-icon-trigger')!;
    key(trigger, 'x');
    for (const k of [' ', 'ArrowUp', 'ArrowDown']) expect(key(trigger, k).defaultPrevented).toBe(true);
    document.removeEventListener('keydown', listener);
    expect(seen).toEqual(['x']);
  });

  describe('a deferred menu', () => {
    const made = vi.fn();
    const deferred = () => (
      <DeferredMenu
        iconName="ellipsis"
        menu={(approach) => {
          made(approach);
          return (
            <Menu.Root defaultOpen={approach.open}>
              <MenuIconTrigger iconName="ellipsis" focused={approach.focused} />
              <MenuPopup>
                <MenuItem text="One" />
              </MenuPopup>
            </Menu.Root>
          );
        }}
      />
    );
    const trigger = () => container.querySelector<HTMLButtonElement>('.menu-icon-trigger')!;
    const entries = () => [...document.querySelectorAll('.menu-item__text')].map((entry) => entry.textContent);
    beforeEach(() => made.mockClear());

    test('stands in with a button of the same look until the pointer comes onto it; its trigger then opens it', async () => {
      await render(deferred());
      const standIn = trigger();
      expect(made).not.toHaveBeenCalled();
      expect(standIn.querySelector('.menu-icon-trigger__icon.fa-ellipsis')).not.toBeNull();
      act(() => {
        standIn.dispatchEvent(new PointerEvent('pointerover', { bubbles: true }));
      });
      expect(made).toHaveBeenCalledWith({ open: false, focused: false });
      expect(trigger()).not.toBe(standIn);
      expect(entries()).toEqual([]);
      await act(async () => trigger().click());
      expect(entries()).toEqual(['One']);
    });

    test.each([
      ['a click', (button: HTMLButtonElement) => click(button), false],
      ['the down arrow on the focused button', (button: HTMLButtonElement) => key(button, 'ArrowDown'), true],
    ])('pressed with no pointer before (%s), it opens at once', async (_name, press, focus) => {
      await render(deferred());
      const standIn = trigger();
      if (focus) act(() => standIn.focus());
      press(standIn);
      await act(async () => undefined);
      expect(made).toHaveBeenCalledWith({ open: true, focused: focus });
      expect(entries()).toEqual(['One']);
      if (focus) expect(trigger().contains(document.activeElement) || document.querySelector('.menu-popup')?.contains(document.activeElement)).toBe(true);
    });

    test('the stand-in keeps the menu keys from the document too', async () => {
      const seen: string[] = [];
      const listener = (e: KeyboardEvent) => seen.push(e.key);
      document.addEventListener('keydown', listener);
      await render(deferred());
      key(trigger(), 'x');
      expect(key(trigger(), ' ').defaultPrevented).toBe(true);
      document.removeEventListener('keydown', listener);
      expect(seen).toEqual(['x']);
    });
  });
});

describe('small parts', () => {
  test('EmptyState shows the inbox glyph by default', async () => {
    await render(<Widgets.EmptyState message="Nothing here" />);
    expect(container.querySelector('i')!.className).toContain('fa-inbox');
    expect(container.textContent).toBe('Nothing here');
  });

  test('SearchInput defaults its placeholder, reports texts and focuses 50 ms after showing', async () => {
    vi.useFakeTimers();
    try {
      const onValueChange = vi.fn();
      await render(<Widgets.SearchInput value="" onValueChange={onValueChange} autoFocus />);
      const input = container.querySelector('input')!;
      expect(input.placeholder).toBe('Search...');
      expect(input.getAttribute('spellcheck')).toBe('false');
      expect(document.activeElement).not.toBe(input);
      await act(async () => vi.advanceTimersByTime(50));
      expect(document.activeElement).toBe(input);
    } finally {
      vi.useRealTimers();
    }
  });

  test('Switch reports the new value', async () => {
    const onChange = vi.fn();
    await render(<Switch checked={false} onChange={onChange} />);
    click(container.querySelector('.switch')!);
    expect(onChange).toHaveBeenCalledWith(true);
  });

  test('ScrollContainer marks its viewport for the connectors', async () => {
    await render(
      <ScrollContainer>
        <p>row</p>
      </ScrollContainer>,
    );
    const viewport = container.querySelector('.overscroll-contain')!;
    expect(viewport.textContent).toBe('row');
  });

  test.each([
    ['nothing overflows', { view: 400, content: 400, track: 396 }, 0, null],
    ['not measured yet', { view: 0, content: 0, track: 0 }, 0, null],
    ['at the top, in proportion to the view', { view: 400, content: 1600, track: 396 }, 0, { length: 99, offset: 0 }],
    ['half way', { view: 400, content: 1600, track: 396 }, 600, { length: 99, offset: 148.5 }],
    ['at the end, even past it', { view: 400, content: 1600, track: 396 }, 5000, { length: 99, offset: 297 }],
    ['never shorter than 16 px', { view: 400, content: 400_000, track: 396 }, 0, { length: 16, offset: 0 }],
  ])('the scroll thumb when %s', (_name, sizes, scrollTop, placement) => {
    expect(thumbPlacement(sizes, scrollTop)).toEqual(placement);
  });

  test('ScrollContainer measures after the layout and places its thumb on scroll without drawing again', async () => {
    const observers: ResizeObserverCallback[] = [];
    vi.stubGlobal('ResizeObserver', class {
      constructor(callback: ResizeObserverCallback) { observers.push(callback); }
      observe() {}
      unobserve() {}
      disconnect() {}
    });
    const sizes = { clientHeight: 0, scrollHeight: 0, scrollTop: 0 };
    const getters = (['clientHeight', 'scrollHeight', 'scrollTop'] as const).map((name) =>
      vi.spyOn(Element.prototype, name, 'get').mockImplementation(function (this: Element) {
        if (this.classList.contains('scroll-container__scrollbar')) return name === 'clientHeight' ? sizes.clientHeight - 4 : 0;
        return this.classList.contains('scroll-container__viewport') ? sizes[name] : 0;
      }),
    );
    try {
      await render(
        <ScrollContainer>
          <p>row</p>
        </ScrollContainer>,
      );
      // Nothing read while drawing: the bar stays hidden until the frame's observer call.
      for (const getter of getters) expect(getter).not.toHaveBeenCalled();
      const viewport = container.querySelector<HTMLElement>('.scroll-container__viewport')!;
      const bar = container.querySelector<HTMLElement>('.scroll-container__scrollbar')!;
      const thumb = container.querySelector<HTMLElement>('.scroll-container__thumb')!;
      expect(bar.style.visibility).toBe('hidden');

      Object.assign(sizes, { clientHeight: 400, scrollHeight: 1600 });
      observers.forEach((callback) => callback([], {} as ResizeObserver));
      expect(bar.style.visibility).toBe('');
      expect(thumb.style.height).toBe('99px');
      expect(viewport.tabIndex).toBe(0);

      sizes.scrollTop = 1200;
      viewport.dispatchEvent(new Event('scroll'));
      expect(thumb.style.transform).toBe('translate3d(0,297px,0)');

      // The content shrinks to the view: no bar, and the view leaves the tab order.
      sizes.scrollHeight = 400;
      observers.forEach((callback) => callback([], {} as ResizeObserver));
      expect(bar.style.visibility).toBe('hidden');
      expect(viewport.tabIndex).toBe(-1);
    } finally {
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
    }
  });

  test('Header offers its close button only with onClose', async () => {
    const onClose = vi.fn();
    await render(<Widgets.Header icon="files" title="Files Dialog" description="Create" />);
    expect(container.querySelector('button')).toBeNull();
    await render(<Widgets.Header title="X" onClose={onClose} />);
    click(container.querySelector('button[aria-label="Close"]')!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
