// The help popup in the real program. Links go through the real opener: each
// run's own XDG_DATA_HOME registers a desktop entry as the default handler of
// x-scheme-handler/https whose Exec is a small script that writes its
// argument to a file, so a click is read back as the address the desktop
// received. A home without any https handler makes the open fail.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, root, startDriven, waitFor, waitForPage } from './harness.mjs';
import { id, item, press, uiState, withStore } from './pickers-e2e.mjs';

/** The help tables as written down for the interface's unit test. */
const TABLES = JSON.parse(readFileSync(join(root, 'webui', 'help', 'help-content.fixture.json'), 'utf8'));
const BASE = 'https://vellanes.io';
const linksOf = (context) => TABLES[context].rows.filter((row) => row.type !== 'hint');

const DOCUMENT = [
  item('inbox', 'root', 'a0', 'Inbox'),
  item('call', 'inbox', 'a0', 'Call plumber'),
  item('projects', 'root', 'a1', 'Projects'),
];

/** Registers the recording handler of https addresses in the home's own XDG folders. */
function registerBrowser(home) {
  const opened = join(home.base, 'opened.txt');
  const script = join(home.base, 'record-url.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  const applications = join(home.env.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, 'e2e-browser.desktop'),
    ['[Desktop Entry]', 'Type=Application', 'Name=E2E Browser', `Exec=${script} %u`, 'MimeType=x-scheme-handler/https;', 'NoDisplay=true', ''].join('\n'),
  );
  const defaults = '[Default Applications]\nx-scheme-handler/https=e2e-browser.desktop\n';
  writeFileSync(join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'), defaults);
  writeFileSync(join(applications, 'mimeapps.list'), defaults);
  return () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
}

async function start(home, args = []) {
  // The opener's recording seam stays off: links go to the desktop's handler.
  const run = await startDriven(home, { args, extraEnv: { VELLANES_OPENER_RECORD: '' } });
  try {
    await waitForPage(run.session, args.length ? '.column' : '#root');
  } catch (error) {
    await run.stop();
    throw error;
  }
  return run;
}

/** What the popup shows: badge (as drawn, upper case), open panel and its lines, button states. */
function popup(session) {
  return session.execute(`
    const bar = document.querySelector('.help-bar');
    if (!bar) return null;
    const panel = document.querySelector('.help-panel');
    return {
      badge: [...bar.querySelectorAll('.help-badge span')].map((s) => s.innerText).join(' | '),
      panel: panel ? panel.getAttribute('data-panel') : null,
      lines: panel ? [...panel.querySelectorAll('.help-hint__sentence, .help-link__title')].map((e) => e.textContent) : [],
      shortcuts: panel
        ? [...panel.querySelectorAll('.help-shortcut')].map((row) => {
            const mouse = row.querySelector('.help-mouse__icon')?.getAttribute('data-button');
            const caps = [...row.querySelectorAll('.key-cap')].map((c) => '[' + c.textContent + ']');
            return [row.querySelector('.help-shortcut__description').textContent, ...(mouse ? ['[' + mouse + ' mouse]'] : []), ...caps].join(' ');
          })
        : [],
      active: [...bar.querySelectorAll('.help-button[data-active]')].map((b) => b.textContent),
    };`);
}

const waitForPopup = (session, check, what) =>
  waitFor(async () => {
    const shown = await popup(session);
    return check(shown) ? shown ?? true : null;
  }, { what });

async function clickButton(session, label) {
  const index = await session.execute(
    `return [...document.querySelectorAll('.help-button')].findIndex((b) => b.textContent === ${JSON.stringify(label)});`,
  );
  assert.ok(index >= 0, label);
  const buttons = await session.cmd('POST', '/elements', { using: 'css selector', value: '.help-button' });
  await session.click(Object.values(buttons[index])[0]);
}

/** Clicks every link of the open help list and waits until the handler has received each address. */
async function clickEveryLink(session, recorded, context) {
  const expected = linksOf(context).map((row) => BASE + row.path);
  const before = recorded().length;
  const titles = await session.execute(`return [...document.querySelectorAll('.help-link .help-link__title')].map((t) => t.textContent);`);
  assert.deepEqual(titles, linksOf(context).map((row) => row.title), context);
  for (let i = 0; i < expected.length; i++) {
    await session.execute(`document.querySelectorAll('.help-link')[${i}].click();`);
    await waitFor(() => recorded().length === before + i + 1, { what: `the handler to receive ${expected[i]}` });
  }
  assert.deepEqual(recorded().slice(before), expected, context);
}

function storedSettings(home) {
  const file = join(home.dataDir, 'configuration.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : {};
}

test('first start without a document: OVERLAY | FILES with the "nofile" help; each link reaches the https handler', async () => {
  const home = makeHome('help-first');
  const recorded = registerBrowser(home);
  const { session, stop } = await start(home);
  try {
    const shown = await waitForPopup(session, (p) => p?.panel === 'help', 'the popup');
    assert.equal(shown.badge, 'OVERLAY | FILES');
    assert.deepEqual(shown.lines, TABLES.nofile.rows.map((row) => row.text ?? row.title));
    // A real click on "Introduction": exactly the base and "/support".
    const links = await session.cmd('POST', '/elements', { using: 'css selector', value: '.help-link' });
    await session.click(Object.values(links[0])[0]);
    await waitFor(() => recorded().length === 1, { what: 'the handler' });
    assert.deepEqual(recorded(), [`${BASE}/support`]);
    await clickEveryLink(session, recorded, 'nofile');
    assert.equal((await popup(session)).panel, 'help');
  } finally {
    await stop();
  }
});

test('the popup by width, its buttons, Close then F1, the "drag" shortcuts and the links of every context', async () => {
  const home = makeHome('help-doc');
  const recorded = registerBrowser(home);
  const file = join(home.base, 'help.vel');
  writeFileSync(file, JSON.stringify(DOCUMENT));
  const { session, stop } = await start(home, [file]);
  try {
    await waitFor(async () => (await uiState(session)).context === 'selection', { what: 'the first selection' });
    await waitForPopup(session, (p) => p?.badge === 'MODE | SELECTION', 'the popup in "selection"');

    // 699 px: one column fits and nothing is drawn; 700 px: the popup.
    const layoutWidth = () => session.execute(`return document.querySelector('main').getBoundingClientRect().width;`);
    for (const [width, drawn] of [[699, false], [700, true]]) {
      await session.cmd('POST', '/window/rect', { width, height: 700 });
      await waitFor(async () => (await layoutWidth()) === width, { what: `a layout ${width} px wide` });
      await waitForPopup(session, (p) => (p !== null) === drawn, `the popup ${drawn ? '' : 'not '}drawn at ${width} px`);
    }
    // A layout measured at width 0 draws nothing either.
    await session.execute(`document.querySelector('main').style.width = '0px';`);
    await waitForPopup(session, (p) => p === null, 'no popup at width 0');
    await session.execute(`document.querySelector('main').style.width = '';`);
    await session.cmd('POST', '/window/maximize', {});
    await waitForPopup(session, (p) => p?.panel === 'help', 'the popup back');

    // The buttons, from the help list open.
    for (const [label, panel] of [
      ['Toggle help documentation', null],
      ['Toggle keyboard shortcuts', 'shortcuts'],
      ['Toggle help documentation', 'help'],
      ['Toggle keyboard shortcuts', 'shortcuts'],
      ['Toggle keyboard shortcuts', null],
      ['Toggle keyboard shortcuts', 'shortcuts'],
    ]) {
      await clickButton(session, label);
      const shown = await waitForPopup(session, (p) => p?.panel === panel, `${panel ?? 'the bar only'} after ${label}`);
      assert.deepEqual(shown.active, panel === null ? [] : [panel === 'help' ? 'Toggle help documentation' : 'Toggle keyboard shortcuts']);
    }

    // Close, then F1: the same panel; the three keys are stored.
    await clickButton(session, 'Close help menu');
    await waitForPopup(session, (p) => p === null, 'the popup closed');
    await waitFor(() => storedSettings(home).showHelp?.value === false, { what: 'showHelp false in the file' });
    const closed = storedSettings(home);
    assert.deepEqual([closed.showHelp, closed.helpActivePanel, closed.helpPopupVisible], [{ value: false }, { value: 'shortcuts' }, { value: true }]);
    await press(session, 'F1');
    const back = await waitForPopup(session, (p) => p?.panel === 'shortcuts', 'the popup after F1');
    assert.ok(back.shortcuts.length > 0);
    await waitFor(() => storedSettings(home).showHelp?.value === true, { what: 'showHelp true in the file' });

    // While items are dragged the shortcut list has exactly two rows.
    const row = await session.find(`.item-container[data-id="${id('projects')}"] .item`);
    await session.cmd('POST', '/actions', {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': row }, x: 0, y: 0 },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerMove', origin: 'pointer', x: 15, y: 15, duration: 100 },
            { type: 'pointerMove', origin: 'pointer', x: 30, y: 30, duration: 100 },
          ],
        },
      ],
    });
    const dragging = await waitForPopup(session, (p) => p?.badge === 'MODE | DRAG', 'the drag context');
    assert.deepEqual(dragging.shortcuts, [
      'Duplicate the selection by dragging. [left mouse] [Ctrl]',
      'Cancel the drag action. [Escape]',
    ]);
    await press(session, 'Escape');
    await session.cmd('DELETE', '/actions');
    await waitFor(async () => (await uiState(session)).context !== 'drag', { what: 'the end of the drag' });

    // Every link of every context with floating help reaches the handler with base + path.
    await clickButton(session, 'Toggle help documentation');
    const contexts = [
      ['selection', `(store) => store.ui.selectedItem(${JSON.stringify(id('inbox'))})`, null],
      ['none', `(store) => store.ui.selectedItem([])`, null],
      ['dialog-searchmenu', `(store) => store.searchDialog.set({ isOpen: true })`, `(store) => store.searchDialog.set({ isOpen: false })`],
      ['dialog-commandmenu', `(store) => store.ui.setCommandMenu({ isOpen: true })`, `(store) => store.ui.setCommandMenu({ isOpen: false })`],
      ['dialog-trashmenu', `(store) => store.trashMenu.set({ isOpen: true })`, `(store) => store.trashMenu.set({ isOpen: false })`],
      ['dialog-settings', `(store) => store.ui.setSettingsDialog({ isOpen: true })`, `(store) => store.ui.setSettingsDialog({ isOpen: false })`],
      ['dialog-print', `(store) => store.printDialog.set({ isOpen: true })`, `(store) => store.printDialog.set({ isOpen: false })`],
      ['dialog-stack', `(store) => store.stackDialog.set({ isOpen: true })`, `(store) => store.stackDialog.set({ isOpen: false })`],
    ];
    for (const [context, enter, leave] of contexts) {
      await withStore(session, enter);
      await waitFor(async () => (await uiState(session)).context === context, { what: `the context ${context}` });
      await waitForPopup(session, (p) => p?.panel === 'help' && p.lines.length === TABLES[context].rows.length, `the help of ${context}`);
      await clickEveryLink(session, recorded, context);
      if (leave) await withStore(session, leave);
    }
    // Edit mode, entered with Enter on the selected item and left with Escape.
    await withStore(session, `(store, inbox) => store.ui.selectedItem(inbox)`, id('inbox'));
    await waitFor(async () => (await uiState(session)).context === 'selection', { what: 'the selection again' });
    await press(session, 'Enter');
    await waitFor(async () => (await uiState(session)).context === 'edition', { what: 'the context edition' });
    await waitForPopup(session, (p) => p?.badge === 'MODE | EDIT' && p.lines.length === TABLES.edition.rows.length, 'the help of edition');
    await clickEveryLink(session, recorded, 'edition');
    await press(session, 'Escape');
    await waitFor(async () => (await uiState(session)).context === 'selection', { what: 'the end of the edit' });
  } finally {
    await stop();
  }
});

test('a link that cannot be opened logs "Failed to open URL:" and leaves the panel as it was', async (t) => {
  const home = makeHome('help-fail');
  // No https handler in this home; the test only runs where the system registers none either.
  let systemHandler = '';
  try {
    systemHandler = execFileSync('gio', ['mime', 'x-scheme-handler/https'], { env: { ...process.env, ...home.env }, encoding: 'utf8' });
  } catch {}
  if (/Default application|(Registered|Recommended) applications:\s*\n\s+\S/.test(systemHandler)) {
    t.skip('this machine registers an https handler of its own');
    return;
  }
  const { session, stop } = await start(home);
  try {
    const before = await waitForPopup(session, (p) => p?.panel === 'help', 'the popup');
    await session.execute(`
      window.__e2eErrors = [];
      const original = console.error.bind(console);
      console.error = (...args) => { window.__e2eErrors.push(args.map(String)); original(...args); };`);
    const links = await session.cmd('POST', '/elements', { using: 'css selector', value: '.help-link' });
    await session.click(Object.values(links[0])[0]);
    const logged = await waitFor(
      () => session.execute(`return (window.__e2eErrors || []).find((args) => args[0] === 'Failed to open URL:') || null;`),
      { what: 'the console line' },
    );
    assert.equal(logged.length, 2);
    assert.ok(logged[1].length > 0, 'the error follows the text');
    assert.deepEqual(await popup(session), before);
    assert.equal(await session.execute(`return (window.__e2eErrors || []).filter((args) => args[0] === 'Failed to open URL:').length;`), 1);
  } finally {
    await stop();
  }
});
