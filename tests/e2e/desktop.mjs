// Real input through the display server: key presses, pointer moves, button
// presses and drags that the X server sends to the program's window (xdotool),
// as a user's keyboard and mouse do, and pictures of what the screen shows.
// Page coordinates (CSS pixels of the web view) are turned into the window's.
import { execFile, spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import zlib from 'node:zlib';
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
    // The button goes up even when a check fails on the way: held, it would
    // turn the next test's clicks on this display into drags.
    try {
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
    } finally {
      await this.release();
    }
  }

  /** What the screen shows of the page now: the colour of the page's pixel (x, y), as [r, g, b]. */
  async pixels() {
    const { left, top } = await windowOrigin(this.win);
    const screen = await screenDump();
    return (x, y) => screen.rgb(left + Math.round(x * this.scale), top + Math.round(y * this.scale));
  }
}

const CLIPBOARD_PEER = new URL('./clipboard-peer.py', import.meta.url).pathname;

/** Another program that owns the clipboard with `text`; the function it gives ends it. */
export async function offerFromAnotherProgram(text) {
  const child = spawn('/usr/bin/python3', [CLIPBOARD_PEER, 'offer', JSON.stringify(text)], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => String(chunk).includes('ready') && resolve());
    child.on('exit', (code) => reject(new Error(`the clipboard peer ended (${code})`)));
  });
  return () => child.kill();
}

/** The clipboard's text as another program reads it, by UTF-8 kind. */
export async function readByAnotherProgram() {
  const { stdout } = await run('/usr/bin/python3', [CLIPBOARD_PEER, 'read']);
  return JSON.parse(stdout);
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

// What the screen shows: the X server's own picture of the screen (as a
// remote desktop or a screen recorder gets it), cut to a window's rectangle.

/** Reads an XWD dump of the whole screen into RGB rows. */
function readScreenDump(dump) {
  const field = (n) => dump.readUInt32BE(n * 4);
  const [headerSize, width, height, lsbFirst, bitsPerPixel, bytesPerLine] = [field(0), field(4), field(5), field(7) === 0, field(11), field(12)];
  const masks = [field(14), field(15), field(16)];
  const pixels = dump.subarray(headerSize + field(19) * 12);
  const bytes = bitsPerPixel / 8;
  const shift = (mask) => Math.log2(mask & -mask);
  const rgb = (x, y) => {
    const at = y * bytesPerLine + x * bytes;
    let value = 0;
    for (let i = 0; i < bytes; i += 1) value += pixels[at + (lsbFirst ? i : bytes - 1 - i)] * 2 ** (8 * i);
    return masks.map((mask) => Math.round((((value & mask) >>> shift(mask)) * 255) / (mask >>> shift(mask))));
  };
  return { width, height, rgb };
}

function png(width, height, rgbAt) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc(height * (1 + width * 3));
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) rows.set(rgbAt(x, y), y * (1 + width * 3) + 1 + x * 3);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** Where the window's inside lies on the screen, and its size. */
async function windowOrigin(win) {
  const { stdout: info } = await run('xwininfo', ['-id', win]);
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { left: number('Absolute upper-left X'), top: number('Absolute upper-left Y'), w: number('Width'), h: number('Height') };
}

/** The whole screen, as the X server shows it. */
async function screenDump() {
  const { stdout } = await run('xwd', ['-root', '-silent'], { encoding: 'buffer', maxBuffer: 256 * 1024 * 1024 });
  return readScreenDump(stdout);
}

/**
 * The window's part of the screen: its size, the share of near-black pixels
 * and the number of colours; written as a PNG file when a path is given.
 */
export async function windowPicture(win, pngPath) {
  const { left, top, w, h } = await windowOrigin(win);
  const screen = await screenDump();
  const x0 = Math.max(0, left);
  const y0 = Math.max(0, top);
  const width = Math.min(screen.width, left + w) - x0;
  const height = Math.min(screen.height, top + h) - y0;
  let dark = 0;
  let total = 0;
  const colours = new Set();
  for (let y = 0; y < height; y += 2) {
    for (let x = 0; x < width; x += 2) {
      const [r, g, b] = screen.rgb(x0 + x, y0 + y);
      total += 1;
      if (Math.max(r, g, b) < 24) dark += 1;
      colours.add((r << 16) | (g << 8) | b);
    }
  }
  if (pngPath) writeFileSync(pngPath, png(width, height, (x, y) => screen.rgb(x0 + x, y0 + y)));
  return { width, height, dark: dark / total, colours: colours.size };
}
