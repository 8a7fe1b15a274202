// Real input through the display server: key presses, pointer moves, button
// presses and drags that the X server sends to the program's window (xdotool),
// as a user's keyboard and mouse do, and pictures of what the screen shows.
// Page coordinates (CSS pixels of the web view) are turned into the window's.
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { makeHome, sleep, startDriven, waitFor, waitForPage, windowsNamed } from './harness.mjs';

const run = promisify(execFile);

export async function xdotool(...args) {
  const { stdout } = await run('xdotool', args);
  return stdout.trim();
}

/** The program's visible main window. */
export function programWindow() {
  return waitFor(async () => (await windowsNamed('Vellanes', { onlyVisible: true }))[0], { what: 'the visible window' });
}

/** The centre of the first element matching `css`, in page coordinates. */
export function centreOf(session, css) {
  return waitFor(
    () =>
      session.execute(
        `const e = document.querySelector(arguments[0]);
         if (!e) return null;
         const r = e.getBoundingClientRect();
         return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
        [css],
      ),
    { what: `the element ${css}` },
  );
}

export class Desktop {
  constructor(session, win, scale) {
    this.session = session;
    this.win = win;
    this.scale = scale;
  }

  /** The program's window, activated, with the scale from page to window pixels. */
  static async of(session) {
    const win = await programWindow();
    await xdotool('windowactivate', '--sync', win);
    const width = Number((await xdotool('getwindowgeometry', win)).match(/Geometry: (\d+)x/)[1]);
    const inner = await session.execute('return window.innerWidth;');
    const desktop = new Desktop(session, win, width / inner);
    await sleep(200);
    return desktop;
  }

  /** Key combinations in xdotool's names ("shift+Tab", "ctrl+z", "Return"), one after the other. */
  async key(...combinations) {
    for (const combination of combinations) {
      await xdotool('key', '--clearmodifiers', combination);
      await sleep(40);
    }
  }

  /** Types the text character by character. */
  async type(text) {
    await xdotool('type', '--delay', '30', text);
  }

  keyDown(name) {
    return xdotool('keydown', name);
  }

  keyUp(name) {
    return xdotool('keyup', name);
  }

  /** Moves the pointer to a point of the page. */
  async moveTo({ x, y }) {
    await xdotool('mousemove', '--window', this.win, String(Math.round(x * this.scale)), String(Math.round(y * this.scale)));
    await sleep(30);
  }

  async press(button = 1) {
    await xdotool('mousedown', String(button));
    await sleep(30);
  }

  async release(button = 1) {
    await xdotool('mouseup', String(button));
    await sleep(30);
  }

  /** A click with the button on the centre of the element. */
  async click(css, button = 1) {
    await this.moveTo(await centreOf(this.session, css));
    await xdotool('click', String(button));
    await sleep(50);
  }

  /**
   * Presses the left button at `from`, moves in steps to `to` and releases
   * it there. `started` runs once the pointer has gone a quarter of the way
   * (the drag is under way), `during` once it is at `to`, the button held.
   */
  async drag(from, to, { steps = 12, started, during } = {}) {
    await this.moveTo(from);
    await this.press();
    for (let step = 1; step <= steps; step += 1) {
      await this.moveTo({ x: from.x + ((to.x - from.x) * step) / steps, y: from.y + ((to.y - from.y) * step) / steps });
      await sleep(20);
      if (step === Math.ceil(steps / 4) && started) await started();
    }
    // A last small move at the target, so that the drop place is up to date.
    await this.moveTo({ x: to.x, y: to.y + 1 });
    await this.moveTo(to);
    await sleep(150);
    if (during) await during();
    await this.release();
  }
}

/**
 * The program on a document of its own (the records written to `<name>.vel`),
 * once `ready` matches on the page, with the keyboard and mouse of its window.
 */
export async function openWithDesktop(name, records, ready) {
  const home = makeHome(name);
  const file = join(home.base, `${name}.vel`);
  writeFileSync(file, JSON.stringify(records));
  const driven = await startDriven(home, { args: [file] });
  try {
    await waitForPage(driven.session, ready);
    const desktop = await Desktop.of(driven.session);
    return { file, desktop, ...driven };
  } catch (error) {
    await driven.stop();
    throw error;
  }
}

// What the screen shows of a window, read from the root window, so that it is
// what a user sees, and a summary of its pixels.
const GRAB = `
import sys, gi
gi.require_version('Gdk', '3.0'); gi.require_version('GdkX11', '3.0')
from gi.repository import Gdk, GdkX11
window = GdkX11.X11Window.foreign_new_for_display(Gdk.Display.get_default(), int(sys.argv[1]))
_, x, y = window.get_origin()
w, h = window.get_width(), window.get_height()
picture = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, w, h)
if len(sys.argv) > 2: picture.savev(sys.argv[2], 'png', [], [])
data, n, stride = picture.get_pixels(), picture.get_n_channels(), picture.get_rowstride()
dark = total = 0
colours = set()
for row in range(0, h, 2):
    for col in range(0, w, 2):
        i = row * stride + col * n
        pixel = bytes(data[i:i + 3])
        total += 1
        dark += max(pixel) < 24
        colours.add(pixel)
print(w, h, dark / total, len(colours))
`;

/** The window's pixels on the screen: its size, the share of near-black pixels and the number of colours. */
export async function windowPicture(win, pngPath) {
  const { stdout } = await run('/usr/bin/python3', ['-c', GRAB, win, ...(pngPath ? [pngPath] : [])]);
  const [width, height, dark, colours] = stdout.trim().split(' ').map(Number);
  return { width, height, dark, colours };
}
