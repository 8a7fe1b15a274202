// @vitest-environment jsdom
// Keys that move the selection, and edits left without a change, leave
// nothing behind: after the first rounds, more of them add no element to the
// page, no subscription, listener, editor or timer, and no step to undo.
import { afterEach, expect, test, vi } from 'vitest';
import { generateNKeysBetween } from 'fractional-indexing';
import { id, record } from '../../document/test-fixtures';
import type { PlainItem } from '../../document/document-file';
import { eventBus } from '../../document/event-bus';
import { useKeyboardBindings } from '../bindings';
import { registeredEditorCount } from '../editor/editor-registry';
import { ColumnsContainer } from './ColumnsContainer';
import { advance, pressKey, viewHarness, type ViewHarness } from './test-support';

let view: ViewHarness | undefined;
let listeners = 0;
const realAdd = EventTarget.prototype.addEventListener;
const realRemove = EventTarget.prototype.removeEventListener;

afterEach(() => {
  view?.cleanup();
  view = undefined;
  EventTarget.prototype.addEventListener = realAdd;
  EventTarget.prototype.removeEventListener = realRemove;
  vi.useRealTimers();
});

function Screen() {
  useKeyboardBindings();
  return <ColumnsContainer />;
}

const rowName = (n: number) => `r${String(n).padStart(4, '0')}`;

/** A column of `rows` rows, each a folder of three tasks. */
function document_(rows: number): PlainItem[] {
  const records = [record('f', 'root', 'a0'), record('g', 'root', 'a1')];
  const inner = generateNKeysBetween(null, null, 3);
  generateNKeysBetween(null, null, rows).forEach((position, i) => {
    records.push(record(rowName(i), 'f', position));
    inner.forEach((key, k) => records.push(record(`${rowName(i)}in${k}`, rowName(i), key)));
  });
  return records;
}

interface Counts {
  elements: number;
  subscriptions: number;
  listeners: number;
  editors: number;
  timers: number;
  history: number;
}

function counts(harness: ViewHarness): Counts {
  const handlers = (eventBus as unknown as { handlers: Map<string, Set<unknown>> }).handlers;
  let subscriptions = 0;
  for (const set of handlers.values()) subscriptions += set.size;
  return {
    elements: document.getElementsByTagName('*').length,
    subscriptions,
    listeners,
    editors: registeredEditorCount(),
    timers: vi.getTimerCount(),
    history: harness.read(() => harness.store.history.undoStack.length + harness.store.history.redoStack.length),
  };
}

const ROUNDS: [string, () => void][] = [
  [
    'ArrowDown and ArrowUp',
    () => {
      for (let i = 0; i < 15; i++) pressKey('ArrowDown');
      for (let i = 0; i < 15; i++) pressKey('ArrowUp');
    },
  ],
  [
    // Into each folder and out, a row further each time: every round shows other folders.
    'ArrowRight and ArrowLeft',
    () => {
      for (let i = 0; i < 10; i++) {
        pressKey('ArrowRight');
        pressKey('ArrowLeft');
        pressKey('ArrowDown');
      }
    },
  ],
  [
    'Enter and Escape',
    () => {
      for (let i = 0; i < 10; i++) {
        pressKey('Enter');
        advance(20);
        pressKey('Escape');
        advance(20);
      }
    },
  ],
];

test.each(ROUNDS)('%s leave nothing behind', (_name, round) => {
  vi.useFakeTimers();
  // Listeners on what lives as long as the page (rows come and go with theirs).
  listeners = 0;
  const lasting = (target: unknown) => target === window || target === document || target === document.body;
  EventTarget.prototype.addEventListener = function (...args: Parameters<EventTarget['addEventListener']>) {
    if (lasting(this)) listeners++;
    return realAdd.apply(this, args);
  };
  EventTarget.prototype.removeEventListener = function (...args: Parameters<EventTarget['removeEventListener']>) {
    if (lasting(this)) listeners--;
    return realRemove.apply(this, args);
  };
  view = viewHarness(document_(300));
  view.render(<Screen />);
  view.change(() => view!.store.ui.selectedItem(id(rowName(1))));
  round();
  advance(1000);
  const settled = counts(view);
  for (let i = 0; i < 3; i++) round();
  advance(1000);
  expect(counts(view)).toEqual(settled);
  expect(settled.history).toBe(0);
});
