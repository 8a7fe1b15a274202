// Key to frame in the program's page: the probe installed into the page, and
// the key presses delivered to the window through the display server.
//
// For an armed press the clock starts at the keydown's time stamp (the
// engine's clock of the event, taken before any listener runs) and stops at
// the end of the first frame that shows the press's effect: a mutation
// observer started by the first keydown listener of the page watches the DOM;
// requestAnimationFrame checks before each frame whether the effect is there,
// and a task posted from that frame's callback runs once the frame is
// rendered. Modifier keydowns (Shift, Control) do not end the arming.
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { appBinary, startDriven, waitFor, waitForPage } from '../tests/e2e/harness.mjs';

const run = promisify(execFile);

export const PROBE = `(paintFloor = '.columns-container') => {
  if (window.__keys) return;
  const keys = (window.__keys = { armed: null, records: [], floor: 0, shade: 0 });
  // The paint floor: one attribute whose value shifts the background of the
  // elements \`paintFloor\` names (the columns) by one shade, so that the frame
  // repaints everything they show and runs no script of the page.
  const paint = document.createElement('style');
  paint.textContent = '[data-paint-floor="1"] { background-color: rgba(0, 0, 0, 0.02) !important; }';
  document.head.append(paint);
  // The column floor: a copy of the last column, rows and all, laid over it
  // and taken away in turn, so that the frame lays out and paints a column
  // of the program's own rows as a key that shows a folder's children does,
  // and runs no script of the page. The copy is made from the page once.
  const showColumnCopy = (shown) => {
    if (!shown) {
      keys.columnCopy?.remove();
      return;
    }
    const slots = document.querySelectorAll('.column-slot');
    const slot = slots[slots.length - 1];
    if (!keys.columnTemplate) {
      keys.columnTemplate = slot.querySelector('.column').cloneNode(true);
      let opaque = slot;
      while (opaque && getComputedStyle(opaque).backgroundColor.replace(/\\s/g, '') === 'rgba(0,0,0,0)') opaque = opaque.parentElement;
      keys.columnTemplate.style.cssText = 'position: absolute; inset: 0; z-index: 1; background: ' + (opaque ? getComputedStyle(opaque).backgroundColor : 'black');
      keys.columnTemplate.setAttribute('data-column-floor', '');
    }
    keys.columnCopy = keys.columnTemplate.cloneNode(true);
    slot.append(keys.columnCopy);
  };
  keys.hideColumnCopy = () => showColumnCopy(false);
  const MODIFIERS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight']);
  const rowOf = (node) => (node && node.nodeType !== 1 ? node.parentElement : node)?.closest?.('.item-container');
  const holds = (node, css) => node.nodeType === 1 && (node.matches(css) || !!node.querySelector(css));
  const row = (id) => '.item-container[data-id="' + id + '"]';
  // Whether mutation records show the effect the press is waiting for.
  const EFFECTS = {
    floor: (r) => r.type === 'attributes' && r.target === document.body && r.attributeName === 'data-floor',
    paintFloor: (r) => r.type === 'attributes' && r.attributeName === 'data-paint-floor',
    columnFloor: (r) => r.type === 'childList' && [...r.addedNodes, ...r.removedNodes].some((n) => n.nodeType === 1 && n.hasAttribute('data-column-floor')),
    selectedOther: (r, id) =>
      (r.type === 'attributes' && r.attributeName === 'data-state' && r.target.getAttribute('data-state') === 'selected' && r.target.getAttribute('data-id') !== id) ||
      (r.type === 'childList' && [...r.addedNodes].some((n) => n.nodeType === 1 && [...(n.matches('.item-container[data-state="selected"]') ? [n] : n.querySelectorAll('.item-container[data-state="selected"]'))].some((e) => e.getAttribute('data-id') !== id))),
    editing: (r) =>
      (r.type === 'attributes' && r.attributeName === 'data-state' && r.target.getAttribute('data-state') === 'editing') ||
      (r.type === 'childList' && [...r.addedNodes].some((n) => holds(n, '.item-container[data-state="editing"]'))),
    rowAdded: (r) => r.type === 'childList' && [...r.addedNodes].some((n) => holds(n, '.item-container')),
    rowMoved: (r, id) => r.type === 'childList' && [...r.addedNodes, ...r.removedNodes].some((n) => holds(n, row(id))),
    rowRemoved: (r, id) => r.type === 'childList' && [...r.removedNodes].some((n) => holds(n, row(id))),
    rowChanged: (r, id) => rowOf(r.target)?.getAttribute('data-id') === id,
  };
  window.addEventListener('keydown', (event) => {
    const armed = keys.armed;
    if (!armed || MODIFIERS.has(event.key) || MODIFIERS.has(event.code)) return;
    keys.armed = null;
    const start = performance.now();
    const stamp = event.timeStamp;
    let seen = false;
    const effect = EFFECTS[armed.effect];
    const sample = [];
    const observer = new MutationObserver((records) => {
      for (const r of records) if (sample.length < 8) sample.push(r.type + ' ' + (r.attributeName ?? '') + ' ' + (r.target.getAttribute?.('data-state') ?? '') + ' ' + (r.target.className ?? ''));
      if (!seen && records.some((r) => effect(r, armed.id))) seen = true;
    });
    observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
    if (armed.effect === 'floor') document.body.setAttribute('data-floor', String(++keys.floor));
    if (armed.effect === 'paintFloor') {
      const shade = String(++keys.shade % 2);
      for (const e of document.querySelectorAll(paintFloor)) e.setAttribute('data-paint-floor', shade);
    }
    if (armed.effect === 'columnFloor') showColumnCopy(!keys.columnCopy?.isConnected);
    const check = () => {
      if (!seen && performance.now() - start < armed.timeout) return requestAnimationFrame(check);
      observer.disconnect();
      if (!seen) return keys.records.push({ name: armed.name, missed: true, key: event.key, sample, armed });
      const frame = performance.now();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => keys.records.push({ name: armed.name, stamp, start, frame, painted: performance.now(), key: event.key });
      channel.port2.postMessage(0);
    };
    requestAnimationFrame(check);
  }, true);
}`;

/** The window id of the program's window ("Vellanes"), found through the display server. */
export async function programWindow() {
  for (let i = 0; i < 100; i++) {
    try {
      const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '^Vellanes$']);
      const id = stdout.split('\n').filter(Boolean)[0];
      if (id) return id;
    } catch {}
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('no visible Vellanes window');
}

/** Gives the window the input focus, so that keys typed on the display reach it. */
export async function focusWindow(window) {
  await run('xdotool', ['windowactivate', '--sync', window]).catch(() => undefined);
  await run('xdotool', ['windowfocus', '--sync', window]).catch(() => undefined);
}

/** Types one key combination (xdotool's names: Down, shift+Tab, ctrl+z, x) on the display. */
export async function xkey(combination) {
  await run('xdotool', ['key', '--clearmodifiers', combination]);
}

/**
 * Writes the records to `path` and starts the program (`binary`, the test
 * build's by default) on it under WebDriver (outside services pointed at a
 * closed port); gives the started program once its columns are in the page.
 */
export async function openDriven(home, path, records, binary = appBinary) {
  writeFileSync(path, JSON.stringify(records));
  const app = await startDriven(home, { binary, args: [path], extraEnv: { VELLANES_TEST_UPDATE_HOST: 'https://127.0.0.1:9' } });
  await waitForPage(app.session, '.column');
  await app.session.setTimeouts(600000);
  return app;
}

/** Waits until the first column shows a row for each top-level record (a long document takes a while). */
export async function waitForFirstColumn(session, records) {
  const rootRows = records.filter((item) => item.parent_id === 'root').length;
  await waitFor(() => session.execute(`return document.querySelectorAll('.column[data-id="root"] .item-container').length === ${rootRows};`), {
    what: 'the first column',
    timeout: 300000,
    interval: 250,
  });
}
