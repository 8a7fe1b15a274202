// A stack in the real program: a local run turns the window into the
// 400 × 50 always-on-top strip, at scale 1 and 2, which moves with the
// window manager and with a drag of its text; finishing the tasks copies the
// flags into the document file, also when the window is closed right after;
// closing the runner gives the window back. A remote run goes to the fake
// stack service on the loopback interface.
//
// Set VELLANES_BUILD_DIR to run against another build of the program.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { appBinary, makeHome, programEnded, sleep, startDriven, waitFor, waitForPage, windowsNamed } from './harness.mjs';
import { startStackService } from '../fakes/stack-service.mjs';
import { id, item, readDocument } from './documents.mjs';

const run = promisify(execFile);

const DOCUMENT = [
  item('work', 'root', 'a0', 'Work'),
  item('home', 'root', 'a1', 'Home'),
  item('report', 'work', 'a0', 'Write report'),
  item('call', 'work', 'a1', 'Call Bob'),
  item('dishes', 'home', 'a0', 'Dishes'),
];

const KEYS = { Enter: '\uE007', Control: '\uE009' };

async function keys(session, ...sequence) {
  const actions = sequence.flatMap(({ down = [], key }) => [
    ...down.map((k) => ({ type: 'keyDown', value: KEYS[k] })),
    { type: 'keyDown', value: KEYS[key] ?? key },
    { type: 'keyUp', value: KEYS[key] ?? key },
    ...down.reverse().map((k) => ({ type: 'keyUp', value: KEYS[k] })),
  ]);
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
}

const finished = (path, name) => readDocument(path).find((r) => r.id === id(name))?.finished;

async function xprop(win, ...props) {
  const { stdout } = await run('xprop', ['-id', win, ...props]);
  return stdout;
}

/** The client area of the window on the screen, in physical pixels. */
async function geometry(win) {
  const { stdout } = await run('xwininfo', ['-id', win]);
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)[1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}

/** The top-left corner of the window's frame on the screen. */
async function frameOrigin(win) {
  const g = await geometry(win);
  const extents = /= (\d+), (\d+), (\d+), (\d+)/.exec(await xprop(win, '_NET_FRAME_EXTENTS'));
  const [left, , top] = extents ? extents.slice(1).map(Number) : [0, 0, 0];
  return { x: g.x - left, y: g.y - top };
}

async function mainWindow() {
  return waitFor(async () => (await windowsNamed('Vellanes', { onlyVisible: true }))[0], { what: 'the visible window' });
}

async function openDocument(name, extraEnv = {}) {
  const home = makeHome(name);
  const file = join(home.base, `${name}.vel`);
  writeFileSync(file, JSON.stringify(DOCUMENT));
  const driven = await startDriven(home, { binary: appBinary, args: [file], extraEnv });
  await waitForPage(driven.session, '.column');
  await waitFor(
    () => driven.session.execute(`return !!document.querySelector('.item-container[data-id="${id('report')}"]');`),
    { what: 'the children of Work' },
  );
  return { home, file, ...driven };
}

/** Selects "Write report" and opens the stack dialog of its column with Ctrl+L. */
async function openStackDialog(session) {
  await session.click(await session.find(`.item-container[data-id="${id('report')}"] .item`));
  await keys(session, { down: ['Control'], key: 'l' });
  await waitFor(() => session.execute(`return document.querySelector('.w-header__title')?.textContent === 'Launch Stack';`), {
    what: 'the stack dialog',
  });
}

const runnerText = (session) => session.execute(`return document.querySelector('.local-stack-runner')?.textContent ?? null;`);

async function startLocalRun(session, win) {
  await openStackDialog(session);
  const preview = await session.execute(`return [...document.querySelectorAll('.stack-preview .stack-task__text')].map((e) => e.textContent);`);
  assert.deepEqual(preview, ['Write report', 'Call Bob']);
  await keys(session, { key: 'Enter' });
  await waitFor(async () => ((await runnerText(session)) ?? '').includes('Write report'), { what: 'the runner' });
  return waitFor(async () => {
    const g = await geometry(win);
    return g.height < 200 ? g : null;
  }, { what: 'the strip' });
}

for (const scale of [1, 2]) {
  test(`a local run at scale ${scale}: the strip, its moves, the finished flags and the way back`, async () => {
    const { file, home, session, stop } = await openDocument(`stack-local-${scale}`, { GDK_SCALE: String(scale) });
    try {
      const win = await mainWindow();
      await waitFor(async () => /MAXIMIZED_HORZ/.test(await xprop(win, '_NET_WM_STATE')), { what: 'the maximized window' });
      const before = await geometry(win);
      const beforeFrame = await frameOrigin(win);

      const strip = await startLocalRun(session, win);
      await waitFor(async () => {
        const g = await geometry(win);
        return g.width === 400 * scale && g.height === 50 * scale;
      }, { what: '400 × 50 logical pixels' });
      const state = await xprop(win, '_NET_WM_STATE');
      assert.match(state, /_NET_WM_STATE_ABOVE/);
      assert.doesNotMatch(state, /MAXIMIZED/);
      const hints = await xprop(win, 'WM_NORMAL_HINTS');
      assert.match(hints, new RegExp(`minimum size: ${400 * scale} by ${50 * scale}`));
      assert.match(hints, new RegExp(`maximum size: ${400 * scale} by ${50 * scale}`));
      const extents = await xprop(win, '_NET_FRAME_EXTENTS');
      assert.match(extents, /= 0, 0, 0, 0/);
      // Centred on the 1280-pixel screen, 40 logical pixels from its top.
      assert.deepEqual([strip.x, strip.y], [Math.round((1280 - 400 * scale) / 2), 40 * scale]);

      // A move by the window manager is stored, in logical pixels.
      const config = join(home.dataDir, 'configuration.json');
      await run('xdotool', ['windowmove', win, String(100 * scale), String(300 * scale)]);
      await waitFor(
        () => existsSync(config) && JSON.stringify(JSON.parse(readFileSync(config, 'utf8')).compactWindowPosition) === JSON.stringify({ value: { x: 100, y: 300 } }),
        { what: 'the stored position' },
      );

      // A drag of the task text moves the strip.
      const start = await geometry(win);
      const px = start.x + 60 * scale;
      const py = start.y + 25 * scale;
      await run('xdotool', ['mousemove', String(px), String(py), 'mousedown', '1']);
      for (let step = 1; step <= 10; step += 1) {
        await run('xdotool', ['mousemove', String(px + 8 * step * scale), String(py + 4 * step * scale)]);
        await sleep(30);
      }
      await run('xdotool', ['mouseup', '1']);
      const moved = await waitFor(async () => {
        const g = await geometry(win);
        return g.x !== start.x || g.y !== start.y ? g : null;
      }, { what: 'the dragged strip' });
      assert.ok(Math.abs(moved.x - start.x - 80 * scale) <= 4 * scale, `dragged by ${moved.x - start.x}`);
      assert.ok(Math.abs(moved.y - start.y - 40 * scale) <= 4 * scale, `dragged by ${moved.y - start.y}`);

      // Completing both tasks shows the done view and writes the flags to the file.
      await session.click(await session.find('[aria-label="Mark complete"]'));
      await waitFor(async () => ((await runnerText(session)) ?? '').includes('Call Bob'), { what: 'the second task' });
      await session.click(await session.find('[aria-label="Mark complete"]'));
      await waitFor(async () => ((await runnerText(session)) ?? '').includes('All Done!'), { what: 'the done view' });
      await waitFor(() => finished(file, 'report') && finished(file, 'call'), { what: 'the finished flags in the file', timeout: 10000 });

      // Close: the normal layout, with the size, position and frame of before.
      await session.click(await session.find('[aria-label="Close"]'));
      await waitFor(() => session.execute(`return !!document.querySelector('.column') && !document.querySelector('.local-stack-runner');`), {
        what: 'the normal layout',
      });
      let last;
      await waitFor(async () => {
        last = await geometry(win);
        // Logical sizes are whole numbers: an odd physical size at scale 2 comes back one pixel off.
        return Math.abs(last.width - before.width) < scale && Math.abs(last.height - before.height) < scale;
      }, { what: 'the size of before' }).catch((e) => assert.fail(`${e.message}: ${JSON.stringify({ before, last })}`));
      // As an ordinary window where the maximized one was: its frame at the same place.
      assert.deepEqual(await frameOrigin(win), beforeFrame);
      assert.doesNotMatch(await xprop(win, '_NET_WM_STATE'), /_NET_WM_STATE_ABOVE/);
      assert.doesNotMatch(await xprop(win, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0/);
      const restoredHints = await xprop(win, 'WM_NORMAL_HINTS');
      assert.doesNotMatch(restoredHints, /maximum size/);
    } finally {
      await stop();
    }
  });
}

test('closing the window right after the last completion keeps the finished flag in the file', async () => {
  const { home, file, session, stop } = await openDocument('stack-close');
  try {
    const win = await mainWindow();
    await startLocalRun(session, win);
    await session.click(await session.find('[aria-label="Mark complete"]'));
    await waitFor(async () => ((await runnerText(session)) ?? '').includes('Call Bob'), { what: 'the second task' });
    await session.click(await session.find('[aria-label="Mark complete"]'));
    await waitFor(async () => ((await runnerText(session)) ?? '').includes('All Done!'), { what: 'the done view' });
    // Alt+F4 as the window manager's own close, pressed on the active strip.
    await run('xdotool', ['windowactivate', '--sync', win]);
    await run('xdotool', ['key', 'alt+F4']);
    await waitFor(async () => programEnded(home), { what: 'the program to end' });
    assert.equal(finished(file, 'report'), true);
    assert.equal(finished(file, 'call'), true);
  } finally {
    await stop();
  }
});

test('a remote run against the fake stack service in the real web view', async () => {
  const service = await startStackService();
  const { file, session, stop } = await openDocument('stack-remote', {
    VELLANES_STACK_SERVICE_BASE_URL: service.url,
  });
  try {
    await openStackDialog(session);
    // The mode list: "Remote".
    await session.click(await session.find('[aria-label="Mode"]'));
    const remote = await waitFor(
      () =>
        session.execute(
          `return [...document.querySelectorAll('.stack-select__popup[data-open] .stack-select__item')].some((e) => e.textContent.startsWith('Remote'));`,
        ),
      { what: 'the mode list' },
    );
    assert.ok(remote);
    await session.execute(
      `[...document.querySelectorAll('.stack-select__popup[data-open] .stack-select__item')].find((e) => e.textContent.startsWith('Remote')).click();`,
    );
    await waitFor(() => session.execute(`return document.querySelector('[aria-label="Mode"]').textContent === 'Remote';`), { what: 'the remote mode' });
    await session.execute(`[...document.querySelectorAll('.stack-dialog button')].find((b) => b.textContent.startsWith('Launch Stack')).click();`);
    await waitFor(() => session.execute(`return document.querySelector('.w-header__title')?.textContent === 'Stack Running';`), {
      what: 'the running remote stack',
    });
    assert.equal(service.starts.length, 1);
    const sent = JSON.parse(service.starts[0].body);
    assert.deepEqual(sent, {
      tasks: [
        { id: id('report'), text: 'Write report', finished: false, breadcrumb: ['Work'] },
        { id: id('call'), text: 'Call Bob', finished: false, breadcrumb: ['Work'] },
      ],
      configuration: {},
    });
    const stackId = [...service.stacks.keys()][0];
    await waitFor(() => session.execute(`return document.querySelector('.remote-stack__status')?.textContent === 'Connected';`), {
      what: 'the connected stream',
    });
    assert.equal(
      await session.execute(`return document.querySelector('.remote-stack__link').textContent;`),
      `https://vellanes.com/free-tool/stack-run?id=${stackId}`,
    );
    assert.ok(await session.execute(`return !!document.querySelector('.remote-stack__qr svg path');`));
    service.setFinished(stackId, id('call'), true);
    await waitFor(() => finished(file, 'call') === true, { what: 'the remote flag in the file', timeout: 10000 });
    assert.equal(finished(file, 'report'), false);
    await waitFor(() => session.execute(`return document.querySelector('.stack-running__count')?.textContent === '1 / 2';`), {
      what: 'the running list',
    });
  } finally {
    await stop();
    await service.close();
  }
});
