// The print dialog in the program's web view on the recording fake host: the
// interface's dialog, store and fake host are bundled here and mounted in the
// fixture program's blank page; the keys and clicks are real ones through
// WebDriver actions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { fixtureBinary, makeHome, root, sleep, startDriven, waitFor, waitForPage, windowsNamed } from './harness.mjs';
import { bundleForPage } from './printing-page.mjs';

const webui = join(root, 'webui');

async function kitBundle() {
  const { default: react } = await import(pathToFileURL(join(webui, 'node_modules/@vitejs/plugin-react/dist/index.js')).href);
  return bundleForPage(join(root, 'tests/e2e/print-dialog-kit.entry.tsx'), 'PrintDialogKit', {
    plugins: [react()],
    define: { 'process.env.NODE_ENV': JSON.stringify('development') },
    dedupe: ['react', 'react-dom', 'mobx', 'mobx-react-lite', '@base-ui/react'],
  });
}

const KEY = { ArrowDown: '\uE015', Enter: '\uE007', Shift: '\uE008', Control: '\uE009', Alt: '\uE00A', Meta: '\uE03D', Escape: '\uE00C' };

/** Calls a method of the page's kit. */
const kit = (session, method, ...args) =>
  session.evaluate(`(m, ...a) => window.__PRINT_DIALOG_KIT__[m](...a)`, method, ...args);

/** Real key presses: the modifiers held around one key. */
async function press(session, key, modifiers = []) {
  const actions = [
    ...modifiers.map((m) => ({ type: 'keyDown', value: KEY[m] })),
    { type: 'keyDown', value: KEY[key] },
    { type: 'keyUp', value: KEY[key] },
    ...[...modifiers].reverse().map((m) => ({ type: 'keyUp', value: KEY[m] })),
  ];
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
}

const hasText = (session, text) => session.execute(`return document.body.textContent.includes(arguments[0]);`, [text]);

/** The button whose text is `label`: {found, disabled}. */
const buttonState = (session, label) =>
  session.execute(
    `const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === arguments[0]);
     return b ? { found: true, disabled: b.disabled } : { found: false };`,
    [label],
  );

/** A real click (WebDriver's element click) on the element the page picks with `pick` (source of a function returning it). */
async function clickPicked(session, pick, ...args) {
  const marked = await session.execute(
    `document.querySelectorAll('[data-kit-target]').forEach((e) => e.removeAttribute('data-kit-target'));
     const el = (${pick})(...arguments);
     if (!el) return false;
     el.setAttribute('data-kit-target', '');
     return true;`,
    args,
  );
  assert.ok(marked, `nothing to click for ${pick} ${JSON.stringify(args)}`);
  await session.click(await session.find('[data-kit-target]'));
}

const clickButton = (session, label) =>
  clickPicked(session, `(l) => [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === l)`, label);
const clickCss = (session, css) => clickPicked(session, `(c) => document.querySelector(c)`, css);

/** The dialog is ready: the button carries the label and is enabled. */
async function ready(session, label) {
  await waitFor(
    async () => {
      const state = await buttonState(session, label);
      return state.found && !state.disabled;
    },
    { what: `an enabled "${label}"`, timeout: 15000, interval: 50 },
  );
}

const dialogOpen = async (session) => (await kit(session, 'dialog')).isOpen;

// A folder "home" with three tasks, a folder "work" with one, and a top-level task.
const ROWS = [
  ['home', 'root', 'a0', 'Home'],
  ['work', 'root', 'a1', 'Work'],
  ['solo', 'root', 'a2', 'Solo task'],
  ['milk', 'home', 'a0', 'Buy milk'],
  ['bread', 'home', 'a1', 'Buy bread'],
  ['eggs', 'home', 'a2', 'Buy eggs'],
  ['mail', 'work', 'a0', 'Answer mail'],
];
const RECEIPT = [
  ['setPrintingMode', 'receipt_printer'],
  ['updatePrintingReceipt', { printerId: 'TM-T20', model: 'epson-tm-t20iii', printType: 'direct' }],
];
const id = (name) => (name + '0'.repeat(24)).slice(0, 24);

test('the print dialog in the web view on the recording fake host', { timeout: 170000 }, async (t) => {
  const bundle = kitBundle();
  const home = makeHome('print-dialog-fake');
  const { session, stop } = await startDriven(home, { binary: fixtureBinary });
  try {
    await waitForPage(session);
    // Key presses go to a shown, focused window (xdotool's too).
    await session.evaluate(`() => window.__VELLANES__.invoke('show_window')`);
    const [windowId] = await waitFor(async () => {
      const ids = await windowsNamed('Vellanes', { onlyVisible: true });
      return ids.length ? ids : null;
    }, { what: 'the shown window' });
    execFileSync('xdotool', ['windowactivate', '--sync', windowId]);
    const { js, css } = await bundle;
    await session.execute(`const s = document.createElement('style'); s.textContent = arguments[0]; document.head.appendChild(s);`, [css]);
    await session.execute(js);
    await waitFor(() => session.execute(`return !!window.__PRINT_DIALOG_KIT__;`), { what: 'the kit' });

    await t.test('opening: the scope, the ids and the column', async () => {
      const cases = [
        ['no arguments, nothing selected', [], undefined, { firstLevelItemIds: [], printScope: 'column', parentColumnId: null }],
        ['no arguments, one selected: its whole column', ['bread'], undefined,
          { firstLevelItemIds: [id('milk'), id('bread'), id('eggs')], printScope: 'column', parentColumnId: id('home') }],
        ['no arguments, three selected: the selection', ['milk', 'bread', 'eggs'], undefined,
          { firstLevelItemIds: [id('milk'), id('bread'), id('eggs')], printScope: 'selection', parentColumnId: id('home') }],
        ['the top-level column, whatever is selected', ['bread'], { parentId: 'root' },
          { firstLevelItemIds: [id('home'), id('work'), id('solo')], printScope: 'column', parentColumnId: 'root' }],
        ['forced selection of one item keeps its column', ['bread'], { forceSelection: true },
          { firstLevelItemIds: [id('bread')], printScope: 'selection', parentColumnId: id('home') }],
      ];
      for (const [name, selected, params, expected] of cases) {
        await kit(session, 'setUp', ROWS, RECEIPT);
        await kit(session, 'open', params ?? null, selected);
        assert.deepEqual(await kit(session, 'dialog'), { isOpen: true, ...expected }, name);
        assert.ok(await session.execute(`return !!document.querySelector('.print-dialog');`), `${name}: the dialog shows`);
      }
    });

    await t.test('the print button counts the tickets', async () => {
      const cases = [
        ['an empty column', [], { parentId: id('solo') }, 'individual', 'Print (0 items)'],
        ['one ticket', [], { parentId: id('work') }, 'individual', 'Print (1 item)'],
        ['two tickets', ['milk', 'bread'], undefined, 'individual', 'Print (2 items)'],
        ['a folder ticket counts as one', [], { parentId: 'root' }, 'folder_or_task', 'Print (3 items)'],
      ];
      for (const [name, selected, params, option, label] of cases) {
        await kit(session, 'setUp', ROWS, [...RECEIPT, ['set', 'printOption', option]]);
        await kit(session, 'open', params ?? null, selected);
        await waitFor(async () => (await buttonState(session, label)).found, { what: `${name}: ${label}`, timeout: 15000 });
      }
      // Nothing to print: the button stays disabled and Enter prints nothing.
      await kit(session, 'setUp', ROWS, RECEIPT);
      await kit(session, 'open', null);
      await waitFor(() => hasText(session, 'Nothing to print'), { what: 'the empty preview' });
      await sleep(350);
      assert.deepEqual(await buttonState(session, 'Print (0 items)'), { found: true, disabled: true });
      await press(session, 'Enter');
      await sleep(100);
      assert.equal(await kit(session, 'calls', 'print'), 0);
    });

    await t.test('Enter while loading, with a modifier, held down or inside an open select prints nothing; a plain Enter prints once', async () => {
      await kit(session, 'setUp', ROWS, RECEIPT);
      // The moment the print button becomes usable, and every Enter, as the page sees them.
      await session.execute(`
        window.__kitKeys = [];
        window.addEventListener('keydown', (e) => { if (e.key === 'Enter') window.__kitKeys.push({ repeat: e.repeat, at: performance.now() }); }, true);
        window.__kitReadyAt = null;
        const watch = () => {
          const b = document.querySelector('.print-button');
          if (b && !b.disabled) window.__kitReadyAt = performance.now(); else requestAnimationFrame(watch);
        };
        requestAnimationFrame(watch);`);
      await kit(session, 'open', { parentId: id('home') });
      // Pressed at once, while the preview loads, and held down (the X server
      // repeats it) until well after the button became usable.
      execFileSync('xdotool', ['keydown', 'Return']);
      try {
        await ready(session, 'Print (3 items)');
        await sleep(900);
      } finally {
        execFileSync('xdotool', ['keyup', 'Return']);
      }
      await sleep(100);
      const { keys, readyAt } = await session.execute(`return { keys: window.__kitKeys, readyAt: window.__kitReadyAt };`);
      assert.ok(keys.length > 0 && keys[0].repeat === false, `the held key reached the page: ${JSON.stringify(keys)}`);
      assert.ok(keys[0].at < readyAt, 'the first press came while the preview loaded');
      assert.ok(keys.filter((k) => k.repeat && k.at > readyAt).length >= 3, `repeats after the button became usable: ${JSON.stringify(keys)}`);
      assert.equal(await kit(session, 'calls', 'print'), 0);
      assert.equal(await dialogOpen(session), true);

      // With a modifier (the key going to the page, no control focused).
      await session.execute(`document.activeElement && document.activeElement.blur();`);
      for (const modifier of ['Shift', 'Control', 'Meta', 'Alt']) {
        await press(session, 'Enter', [modifier]);
        await sleep(50);
        assert.equal(await dialogOpen(session), true, `${modifier}+Enter`);
      }
      assert.equal(await kit(session, 'calls', 'print'), 0);

      // The "What to Print" select, opened by a click: ArrowDown and Enter choose in its list.
      const listOpen = () => session.execute(`return !!document.querySelector('[role="combobox"][aria-expanded="true"]');`);
      const trigger = `() => [...document.querySelectorAll('[role="combobox"]')].find((e) => e.textContent.includes('Individual tasks'))`;
      await clickPicked(session, trigger);
      await waitFor(listOpen, { what: 'the open list' });
      await sleep(150);
      await press(session, 'ArrowDown');
      await press(session, 'Enter');
      await waitFor(async () => (await kit(session, 'setting', 'printOption')) !== 'individual', { what: 'the choice', timeout: 3000 });
      await sleep(150);
      assert.equal(await kit(session, 'calls', 'print'), 0, 'Enter that chooses in the list prints nothing');
      assert.equal(await dialogOpen(session), true);
      await waitFor(async () => !(await listOpen()), { what: 'the list to close' });
      // Enter on the focused trigger is the select's (whether it opens the list is the widget's): it prints nothing.
      assert.equal(await session.execute(`return document.activeElement && document.activeElement.getAttribute('role');`), 'combobox');
      await ready(session, 'Print (3 items)');
      await press(session, 'Enter');
      await sleep(150);
      assert.equal(await kit(session, 'calls', 'print'), 0, 'Enter on the trigger prints nothing');
      if (await listOpen()) {
        await press(session, 'Escape');
        await waitFor(async () => !(await listOpen()), { what: 'the list to close on Escape' });
      }
      assert.equal(await dialogOpen(session), true);

      // Focus away from the select: a plain Enter prints once and closes.
      await session.execute(`document.activeElement && document.activeElement.blur();`);
      await ready(session, 'Print (3 items)');
      await press(session, 'Enter');
      await waitFor(async () => !(await dialogOpen(session)), { what: 'the dialog to close' });
      assert.equal(await kit(session, 'calls', 'print'), 1);
    });

    await t.test('a modifier with Enter on the focused header close button leaves the dialog open', async () => {
      for (const modifier of ['Shift', 'Control', 'Meta', 'Alt']) {
        await kit(session, 'setUp', ROWS, RECEIPT);
        await kit(session, 'open', { parentId: id('home') });
        await ready(session, 'Print (3 items)');
        assert.equal(await session.execute(`return document.activeElement.getAttribute('aria-label');`), 'Close');
        await press(session, 'Enter', [modifier]);
        await sleep(150);
        assert.equal(await dialogOpen(session), true, `${modifier}+Enter closed the dialog`);
      }
    });

    await t.test('a held print, closed and reopened: "Printing...", one call, closes on success and marks once', async () => {
      await kit(session, 'setUp', ROWS, [...RECEIPT, ['set', 'printMarkAsFinished', true]]);
      await kit(session, 'open', { parentId: id('home') });
      await ready(session, 'Print (3 items)');
      await kit(session, 'hold', 'print');
      await clickButton(session, 'Print (3 items)');
      await waitFor(() => hasText(session, 'Printing...'), { what: 'Printing...' });
      assert.deepEqual(await buttonState(session, 'Cancel'), { found: true, disabled: true });

      await clickCss(session, '[aria-label="Close"]');
      await waitFor(async () => !(await dialogOpen(session)), { what: 'the dialog to close' });
      await kit(session, 'open', { parentId: id('home') });
      await waitFor(() => hasText(session, 'Printing...'), { what: 'Printing... after reopening' });
      await sleep(350);
      await press(session, 'Enter');
      await sleep(100);
      assert.equal(await kit(session, 'heldCount', 'print'), 1);

      await kit(session, 'release', 'print');
      await waitFor(async () => !(await dialogOpen(session)), { what: 'the dialog to close on success' });
      assert.equal(await kit(session, 'calls', 'print'), 1);
      assert.deepEqual(await kit(session, 'finished', ['milk', 'bread', 'eggs']), [true, true, true]);
      assert.equal(await kit(session, 'undoSteps'), 1);
      await kit(session, 'undo');
      assert.deepEqual(await kit(session, 'finished', ['milk', 'bread', 'eggs']), [false, false, false]);
    });

    await t.test('a rejection: "Print Failed", the driver\'s text, "Close"; Dismiss restores; a successful Try Again closes', async () => {
      await kit(session, 'setUp', ROWS, RECEIPT);
      await kit(session, 'open', { parentId: id('home') });
      await ready(session, 'Print (3 items)');
      await kit(session, 'fail', 'print', 'Printer offline');
      await clickButton(session, 'Print (3 items)');
      await waitFor(() => hasText(session, 'Print Failed'), { what: 'the error panel' });
      assert.ok(await hasText(session, 'Direct printing failed: Printer offline'));
      assert.equal((await buttonState(session, 'Close')).found, true);
      assert.equal((await buttonState(session, 'Cancel')).found, false);
      assert.equal(await hasText(session, 'The printed result may differ'), false);
      assert.ok((await kit(session, 'consoleErrors')).some((line) => line.startsWith('Print execution failed:')));

      await clickButton(session, 'Dismiss');
      await waitFor(() => hasText(session, 'What to Print'), { what: 'the options again' });
      assert.deepEqual(await buttonState(session, 'Print (3 items)'), { found: true, disabled: false });

      await kit(session, 'fail', 'print', 'Printer offline');
      await session.execute(`document.activeElement && document.activeElement.blur();`);
      await press(session, 'Enter');
      await waitFor(() => hasText(session, 'Print Failed'), { what: 'the error panel again' });
      await clickButton(session, 'Try Again');
      await waitFor(async () => !(await dialogOpen(session)), { what: 'the dialog to close after Try Again' });
      assert.equal(await kit(session, 'calls', 'print'), 3);
    });

    await t.test('the copied report has four lines, "Code: UNKNOWN" without a code', async () => {
      await kit(session, 'setUp', ROWS, RECEIPT);
      await kit(session, 'open', { parentId: id('home') });
      await ready(session, 'Print (3 items)');
      await kit(session, 'fail', 'print', 'Printer offline');
      await clickButton(session, 'Print (3 items)');
      await waitFor(() => hasText(session, 'Print Failed'), { what: 'the error panel' });
      const time = /^Time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;
      const copied = async () => {
        await clickButton(session, 'Copy');
        await waitFor(async () => (await buttonState(session, 'Copied!')).found, { what: 'Copied!' });
        return (await kit(session, 'clipboard')).split('\n');
      };
      let lines = await copied();
      assert.equal(lines.length, 4);
      assert.deepEqual([lines[0], lines[1], lines[3]], ['[Print Error]', 'Code: PRINT_FAILED', 'Message: Direct printing failed: Printer offline']);
      assert.match(lines[2], time);

      await kit(session, 'setUp', ROWS, RECEIPT, 'none');
      await kit(session, 'showErrorPanel', { message: 'Something broke' });
      lines = await copied();
      assert.equal(lines.length, 4);
      assert.deepEqual([lines[0], lines[1], lines[3]], ['[Print Error]', 'Code: UNKNOWN', 'Message: Something broke']);
      assert.match(lines[2], time);
    });

    await t.test('invalid settings: the red box, Enter inert, "Open Print Settings" opens the Printing tab', async () => {
      await kit(session, 'setUp', ROWS, []);
      await kit(session, 'setSettingsDialog', { activeTab: 'interface' });
      await kit(session, 'open', { parentId: id('home') });
      const message = 'No output directory selected. Please select an output directory in settings.';
      await waitFor(() => hasText(session, message), { what: 'the validation message' });
      assert.equal(await session.execute(`return document.querySelector('.print-button');`), null);
      assert.equal(await hasText(session, 'What to Print'), false);
      await sleep(350);
      await press(session, 'Enter');
      await sleep(150);
      assert.equal(await hasText(session, 'Print Failed'), false);
      assert.equal(await dialogOpen(session), true);
      await clickButton(session, 'Open Print Settings');
      await waitFor(async () => !(await dialogOpen(session)), { what: 'the dialog to close' });
      assert.deepEqual(await kit(session, 'settingsDialog'), { isOpen: true, activeTab: 'printing' });
    });

    await t.test('warnings at 100 lines, 101 lines and 1,000 tickets', async () => {
      for (const [count, warning] of [
        [100, null],
        [101, 'You are about to print a large number of items.'],
        [1000, 'Limited to 1000 items for performance'],
      ]) {
        await kit(session, 'setUp', { box: count }, [
          ['set', 'printBreadcrumb', false],
          ['setPrintingMode', 'bluetooth_printer'],
          ['updatePrintingBluetooth', { deviceId: 'AA:BB' }],
        ]);
        await kit(session, 'open', { parentId: id('box') });
        await waitFor(async () => (await buttonState(session, `Print (${count} items)`)).found, { what: `${count} items`, timeout: 15000 });
        const warnings = await session.execute(`return [...document.querySelectorAll('.print-warning')].map((n) => n.textContent);`);
        assert.deepEqual(warnings, warning ? [`\u00a0${warning}`] : [], `${count}`);
      }
    });

    await t.test('Bluetooth: the preview stays empty and printing becomes possible 300 ms after opening', async () => {
      await kit(session, 'setUp', ROWS, [['setPrintingMode', 'bluetooth_printer'], ['updatePrintingBluetooth', { deviceId: 'AA:BB', model: 'epson-tm-t20iii' }]]);
      const opened = await session.execute(`window.__PRINT_DIALOG_KIT__.open({ parentId: arguments[0] }); window.__kitOpened = performance.now(); return true;`, [id('home')]);
      assert.ok(opened);
      assert.deepEqual(await buttonState(session, 'Print (3 items)'), { found: true, disabled: true });
      // Watched in the page, so the time is the page's own.
      const enabledAfter = await session.evaluate(`() => new Promise((resolve) => {
        const check = () => {
          const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Print (3 items)');
          if (b && !b.disabled) resolve(performance.now() - window.__kitOpened); else requestAnimationFrame(check);
        };
        check();
      })`);
      assert.ok(enabledAfter >= 300, `enabled after ${enabledAfter} ms`);
      assert.equal(await session.execute(`return document.querySelector('.print-dialog__preview').children.length;`), 0);
      await session.execute(`document.activeElement && document.activeElement.blur();`);
      await press(session, 'Enter');
      await waitFor(async () => !(await dialogOpen(session)), { what: 'the dialog to close' });
      assert.equal(await kit(session, 'calls', 'print_bluetooth'), 1);
    });

    await t.test('the system printer preview: each ticket\'s bottom row follows "Prevent Trim"', async () => {
      for (const preventTrim of [true, false]) {
        await kit(session, 'setUp', ROWS, [['setPrintingMode', 'lp_printer'], ['updatePrintingLp', { printerId: 'Office', preventTrim }]]);
        await kit(session, 'open', { parentId: id('home') });
        await ready(session, 'Print (3 items)');
        const rows = await waitFor(async () => {
          const found = await kit(session, 'previewRows');
          return found && found.length === 3 ? found : null;
        }, { what: 'three tickets drawn', timeout: 15000 });
        for (const row of rows) assert.deepEqual(row, { bottomBlack: preventTrim, aboveWhite: true }, `preventTrim ${preventTrim}`);
      }
    });
  } finally {
    try {
      await kit(session, 'tearDown');
    } catch {}
    await stop();
  }
});
