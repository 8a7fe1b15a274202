// Helpers of the template and trash end-to-end tests: real keys and clicks,
// the GTK file chooser driven with xdotool, the program's locale, and the
// document file read back from disk.
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { appBinary, sleep, waitFor } from './harness.mjs';
import { offerFromAnotherProgram } from './desktop.mjs';
export { id, item, readDocument } from './documents.mjs';

const run = promisify(execFile);

/** The records whose chain of parents reaches the trash. */
export function trashedIn(records) {
  const byId = new Map(records.map((r) => [r.id, r]));
  const inTrash = (record) => {
    const seen = new Set();
    for (let r = record; r && !seen.has(r.id); r = byId.get(r.parent_id)) {
      seen.add(r.id);
      if (r.parent_id === 'trash') return true;
    }
    return false;
  };
  return records.filter(inTrash);
}

const KEYS = {
  Enter: '\uE007',
  Escape: '\uE00C',
  Tab: '\uE004',
  Delete: '\uE017',
  Backspace: '\uE003',
  ArrowDown: '\uE015',
  ArrowUp: '\uE013',
  ArrowLeft: '\uE012',
  Control: '\uE009',
  Shift: '\uE008',
  Meta: '\uE03D',
};

/**
 * Real key presses through WebDriver: each entry is a key name or
 * { key, down: [modifiers] }.
 */
export async function press(session, ...sequence) {
  const actions = sequence.flatMap((entry) => {
    const { key, down = [] } = typeof entry === 'string' ? { key: entry } : entry;
    return [
      ...down.map((k) => ({ type: 'keyDown', value: KEYS[k] })),
      { type: 'keyDown', value: KEYS[key] ?? key },
      { type: 'keyUp', value: KEYS[key] ?? key },
      ...[...down].reverse().map((k) => ({ type: 'keyUp', value: KEYS[k] })),
    ];
  });
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
}

/** A real pointer move onto the centre of the element. */
export async function hover(session, css) {
  const box = await session.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    [css],
  );
  await session.cmd('POST', '/actions', {
    actions: [
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, origin: 'viewport', x: box.x, y: box.y }],
      },
    ],
  });
}

/** A real click on the element. */
export async function clickOn(session, css) {
  await session.click(await session.find(css));
}

/** Opens the main menu (the "bars" button) and clicks the entry with this text. */
export async function mainMenu(session, text) {
  await waitFor(() => session.execute(`return !!document.querySelector('.menu-icon-trigger .fa-bars');`), {
    what: 'the main menu button',
  });
  await session.execute(`document.querySelector('.menu-icon-trigger .fa-bars').closest('.menu-icon-trigger').setAttribute('data-e2e', 'main-menu');`);
  await clickOn(session, '[data-e2e="main-menu"]');
  await waitFor(
    () =>
      session.execute(
        `const entry = [...document.querySelectorAll('.file-menu .menu-item')].find((e) => e.querySelector('.menu-item__text')?.textContent === arguments[0]);
         if (!entry) return false;
         entry.setAttribute('data-e2e', 'menu-entry');
         return true;`,
        [text],
      ),
    { what: `the menu entry ${text}` },
  );
  await clickOn(session, '[data-e2e="menu-entry"]');
}

/** The root store, which the page exposes under automation. */
export const fromStore = (session, body) => session.execute(`const store = window.__VELLANES_PRINTING__.store; ${body}`);

/**
 * The environment that gives the program (and its web view's collation) the
 * en_US.UTF-8 locale: the system's when installed, else one made with
 * localedef into the run's own folder. Null when neither is possible.
 */
export async function englishLocaleEnv(home) {
  const env = { LANG: 'en_US.UTF-8', LC_ALL: 'en_US.UTF-8' };
  try {
    const { stdout } = await run('locale', ['-a']);
    if (/^en_US\.utf-?8$/im.test(stdout)) return env;
  } catch {}
  const dir = join(home.base, 'locale');
  mkdirSync(dir, { recursive: true });
  try {
    await run('localedef', ['-i', 'en_US', '-f', 'UTF-8', join(dir, 'en_US.UTF-8')]);
  } catch (error) {
    if (!existsSync(join(dir, 'en_US.UTF-8', 'LC_COLLATE'))) return null;
  }
  return { ...env, LOCPATH: dir };
}

/**
 * The program to start. Under root, the file permissions of a read-only
 * folder bind nobody, so the program then runs without root's capabilities,
 * as a user's program would.
 */
export function programFor(home) {
  if (process.getuid?.() !== 0) return appBinary;
  const wrapper = join(home.base, 'vellanes-without-capabilities');
  writeFileSync(
    wrapper,
    `#!/bin/sh\nexec setpriv --inh-caps=-all --ambient-caps=-all --bounding-set=-all -- ${JSON.stringify(appBinary)} "$@"\n`,
  );
  chmodSync(wrapper, 0o755);
  return wrapper;
}

// The GTK file chooser and its confirmation, seen from the X display.

async function xdotool(...args) {
  const { stdout } = await run('xdotool', args);
  return stdout.trim();
}

export async function visibleWindows() {
  try {
    return (await xdotool('search', '--onlyvisible', '--name', '.*')).split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

async function transientFor(win) {
  try {
    const { stdout } = await run('xprop', ['-id', win, 'WM_TRANSIENT_FOR']);
    const match = /window id # (0x[0-9a-f]+)/i.exec(stdout);
    return match ? Number.parseInt(match[1], 16) : null;
  } catch {
    return null;
  }
}

/** Waits for the visible save dialog ("Save") and returns its window id. */
export async function saveDialog() {
  return waitFor(
    async () => {
      try {
        const found = (await xdotool('search', '--onlyvisible', '--name', '^Save$')).split('\n').filter(Boolean);
        return found[0] ?? null;
      } catch {
        return null;
      }
    },
    { what: 'the GTK save dialog', timeout: 20000 },
  );
}

/**
 * Puts a full path into the save dialog's name field and presses Enter. The
 * path is pasted, as a whole: typed key by key, the field's completion of
 * the folders on the way could come in between the keys and change it.
 */
export async function chooseInSaveDialog(win, path) {
  const end = await offerFromAnotherProgram(path);
  try {
    await xdotool('windowactivate', '--sync', win);
    await sleep(300);
    await xdotool('key', '--clearmodifiers', 'ctrl+a');
    await xdotool('key', '--clearmodifiers', 'ctrl+v');
    await sleep(300);
    await xdotool('key', '--clearmodifiers', 'Return');
  } finally {
    end();
  }
}

/** The visible window shown for the save dialog (its overwrite question), once it appears. */
export async function questionOver(win) {
  const parent = Number.parseInt(win, 10);
  return waitFor(
    async () => {
      for (const candidate of await visibleWindows()) {
        if (candidate === win) continue;
        if ((await transientFor(candidate)) === parent) return candidate;
      }
      return null;
    },
    { what: 'the overwrite question over the save dialog', timeout: 10000 },
  );
}

export async function isVisible(win) {
  return (await visibleWindows()).includes(win);
}

export async function pressIn(win, key) {
  await xdotool('windowactivate', '--sync', win);
  await sleep(200);
  await xdotool('key', '--clearmodifiers', key);
}
