// The dialogs of the real window under real keys and pointer moves (xdotool):
// a list's highlight follows the arrows while rows scroll under a resting
// pointer; the key hints of the list dialogs sit together at the right; a
// focused button takes Enter, and a select opens on Enter at its button; the stack dialog closes with Escape and
// launches with Enter after a select was used with the mouse; GTK's own
// dialogs are drawn on the screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, root, sleep, startDriven, waitFor, waitForPage, windowsNamed } from './harness.mjs';
import { id, item } from './documents.mjs';
import { Desktop, centreOf, openWithDesktop, windowPicture, xdotool } from './desktop.mjs';

// Pictures of the native dialogs are kept here.
const ARTEFACTS = join(root, 'tests', 'e2e', '.runs');

const DIGITS = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';

/** Sixty top-level items, the first with two children. */
function sixtyItems() {
  const records = [];
  for (let n = 0; n < 60; n += 1) records.push(item(`row${String(n).padStart(2, '0')}x`, 'root', 'a' + DIGITS[n], `Item ${n + 1}`));
  records.push(item('childone', 'row00x', 'a0', 'Child one'), item('childtwo', 'row00x', 'a1', 'Child two'));
  return records;
}

const openDocument = (name) => openWithDesktop(name, sixtyItems(), `.item-container[data-id="${id('row00x')}"][data-state="selected"]`);

const highlighted = (session) =>
  session.execute(`const row = document.querySelector('.list-dialog .tree-row--highlighted');
    return row ? Number(row.getAttribute('data-index')) : null;`);

test('a list dialog: rows scrolling under a resting pointer leave the highlight to the arrows; a moving pointer takes it', async () => {
  const { desktop, session, stop } = await openDocument('list-resting-pointer');
  try {
    // The pointer rests where the list will stand.
    const size = await session.execute('return { x: window.innerWidth / 2, y: window.innerHeight / 2 };');
    await desktop.moveTo(size);
    await desktop.key('ctrl+f');
    await waitFor(async () => (await highlighted(session)) === 0, { what: 'the search dialog' });
    for (let n = 0; n < 30; n += 1) {
      await desktop.key('Down');
      await sleep(60);
    }
    await waitFor(async () => (await highlighted(session)) === 30, { what: 'the highlight on row 30' }).catch(async (error) => {
      assert.fail(`${error.message}: it is on row ${await highlighted(session)}`);
    });
    // The smooth scroll is over and the highlight has stayed.
    await sleep(800);
    assert.equal(await highlighted(session), 30);

    // A pointer that moves onto a row takes the highlight.
    const target = await session.execute(`const rows = [...document.querySelectorAll('.list-dialog .tree-row')];
      const view = document.querySelector('.list-dialog .list-scroll__viewport').getBoundingClientRect();
      const shown = rows.find((r) => r.getBoundingClientRect().top > view.top + 45);
      shown.setAttribute('data-e2e', 'hover-target');
      return Number(shown.getAttribute('data-index'));`);
    await desktop.moveTo(await centreOf(session, '[data-e2e="hover-target"]'));
    await waitFor(async () => (await highlighted(session)) === target, { what: `the highlight on the row under the pointer (${target})` });
  } finally {
    await stop();
  }
});

test('the key hints of the template, move and search dialogs stand together at the right of their footers', async () => {
  const { desktop, session, stop } = await openDocument('list-footers');
  try {
    for (const [what, keys] of [
      ['the template dialog', 'ctrl+shift+n'],
      ['the move dialog', 'ctrl+Left'],
      ['the search dialog', 'ctrl+f'],
    ]) {
      await desktop.key(keys);
      const footer = await waitFor(
        () =>
          session.execute(`const footer = document.querySelector('.w-dialog .list-dialog__footer');
            if (!footer) return null;
            const box = footer.getBoundingClientRect();
            const hints = [...footer.querySelectorAll('.key-hint')].map((h) => h.getBoundingClientRect());
            if (hints.length < 3) return null;
            const gaps = hints.slice(1).map((h, i) => Math.round(h.left - hints[i].right));
            return { justify: getComputedStyle(footer).justifyContent, gaps, rightSpace: Math.round(box.right - hints.at(-1).right) };`),
        { what },
      );
      assert.equal(footer.justify, 'flex-end', what);
      assert.ok(footer.gaps.every((gap) => gap <= 16), `${what}: hints ${footer.gaps.join(', ')} px apart`);
      assert.ok(footer.rightSpace <= 24, `${what}: ${footer.rightSpace} px right of the last hint`);
      await desktop.key('Escape');
      await waitFor(() => session.execute(`return !document.querySelector('.w-dialog');`), { what: `${what} closed` });
    }
  } finally {
    await stop();
  }
});

test('in the settings dialog a focused button takes Enter (the floating help\'s), and a select opens on Enter', async () => {
  const { desktop, session, stop } = await openDocument('help-over-dialog');
  try {
    await desktop.key('ctrl+comma');
    await waitFor(() => session.execute(`return !!document.querySelector('.w-dialog') && !!document.querySelector('.help-bar');`), {
      what: 'the settings dialog with the floating help',
    });
    // A real click on the shortcuts button opens its list; the dialog stays.
    const panel = () => session.execute(`return document.querySelector('.help-panel .help-shortcuts') ? 'shortcuts' : document.querySelector('.help-panel') ? 'help' : null;`);
    await desktop.click('.help-buttons > :nth-child(2)');
    await waitFor(async () => (await panel()) === 'shortcuts', { what: 'the shortcut list' });
    assert.equal(await session.execute(`return !!document.querySelector('.w-dialog');`), true);
    // The button keeps the focus; Enter presses it again and the list closes.
    await desktop.key('Return');
    await waitFor(async () => (await panel()) === null, { what: 'the list closed by Enter' });

    // A select of the dialog: open with a click, closed with Escape, open again with Enter at its button.
    const list = () => session.execute(`return !!document.querySelector('.settings-select__popup[data-open], .select__popup[data-open]');`);
    await desktop.click('.w-dialog .settings-select__trigger, .w-dialog .select__trigger');
    await waitFor(list, { what: 'the select list' });
    await desktop.key('Escape');
    await waitFor(async () => !(await list()), { what: 'the select list closed' });
    assert.equal(await session.execute(`return !!document.querySelector('.w-dialog');`), true);
    await desktop.key('Return');
    await waitFor(list, { what: 'the select list opened by Enter' });
  } finally {
    await stop();
  }
});

test('the stack dialog after a select was used with the mouse: Escape closes it, Enter launches', async () => {
  const { desktop, session, stop } = await openDocument('stack-keys');
  try {
    const dialogOpen = () => session.execute(`return document.querySelector('.w-header__title')?.textContent === 'Launch Stack';`);
    const chooseDuration = async () => {
      await desktop.key('ctrl+l');
      await waitFor(dialogOpen, { what: 'the stack dialog' });
      await desktop.click('.stack-dialog [aria-label="Timer Type"]');
      const option = await waitFor(
        () =>
          session.execute(`const option = [...document.querySelectorAll('.stack-select__item')].find((o) => o.textContent.startsWith('Duration'));
            if (!option) return false;
            option.setAttribute('data-e2e', 'duration');
            return true;`),
        { what: 'the timer types' },
      );
      assert.equal(option, true);
      await desktop.click('[data-e2e="duration"]');
      await waitFor(() => session.execute(`return !document.querySelector('.stack-select__popup[data-open]') && !!document.querySelector('.stack-dialog [aria-label="Duration"]');`), {
        what: 'the duration chosen',
      });
      await sleep(200);
    };

    await chooseDuration();
    await desktop.key('Escape');
    await waitFor(async () => !(await dialogOpen()), { what: 'the dialog closed by Escape' });

    await chooseDuration();
    await desktop.key('Return');
    await waitFor(() => session.execute(`return !!document.querySelector('.local-stack-runner');`), { what: 'the local run launched by Enter' });
  } finally {
    await stop();
  }
});

/** The visible window of that title, once it is shown. */
const shownWindow = (title) =>
  waitFor(async () => (await windowsNamed(title, { onlyVisible: true }))[0], { what: `the window "${title}"`, timeout: 20000 });

/** What the screen shows of the window, after it has had the time to draw. */
async function drawn(win, name) {
  await sleep(1000);
  mkdirSync(ARTEFACTS, { recursive: true });
  return windowPicture(win, join(ARTEFACTS, `${name}.png`));
}

test("the program's own GTK dialogs are drawn: the file chooser and the message that a document cannot be opened", async () => {
  const home = makeHome('native-dialogs');
  const broken = join(home.base, 'broken.vel');
  writeFileSync(broken, '{ not a document');
  const { session, stop } = await startDriven(home, { args: [broken] });
  try {
    await waitForPage(session);
    const message = await shownWindow('Cannot open the document');
    const picture = await drawn(message, 'dialog-cannot-open');
    assert.ok(picture.dark < 0.5 && picture.colours > 8, `the message is blank: ${JSON.stringify(picture)}`);
    await xdotool('windowactivate', '--sync', message);
    await xdotool('key', 'Return');
    await waitFor(async () => (await windowsNamed('Cannot open the document', { onlyVisible: true })).length === 0, { what: 'the message closed' });

    // The files dialog is shown; Ctrl+O asks for a document with GTK's file chooser.
    const desktop = await Desktop.of(session);
    await desktop.key('ctrl+o');
    const chooser = await shownWindow('Open');
    const shown = await drawn(chooser, 'dialog-open');
    assert.ok(shown.dark < 0.5 && shown.colours > 20, `the file chooser is blank: ${JSON.stringify(shown)}`);
    await xdotool('windowactivate', '--sync', chooser);
    await xdotool('key', 'Escape');
    await waitFor(async () => (await windowsNamed('Open', { onlyVisible: true })).length === 0, { what: 'the chooser closed' });
  } finally {
    await stop();
  }
});
