// The shadows drawn once as images, in the real program: the floating menu's,
// the help panel's and the help buttons' shadows on the screen are the ones
// the engine's own box shadows draw, pixel for pixel within a rounding step,
// read from what the X server shows. The shadows are looked at over a white
// page, where even the help's light shadows stand out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeHome, sleep, startDriven, waitFor, waitForPage } from './harness.mjs';
import { item } from './documents.mjs';
import { Desktop } from './desktop.mjs';

const DOCUMENT = [item('inbox', 'root', 'a0', 'Inbox'), item('call', 'inbox', 'a0', 'Call the plumber'), item('later', 'root', 'a1', 'Later')];
const DRAWN = ['.floating-action-menu', '.help-panel', '.help-buttons'];
/** How far around each box its shadow is compared (the menu's reaches 53 px below it). */
const AROUND = 70;

/** The page's boxes of the elements, and how each drawn shadow is shown. */
function boxes(session) {
  return session.execute(
    `return arguments[0].map((css) => {
      const element = document.querySelector(css);
      if (!element) return { css, missing: true };
      const shown = getComputedStyle(element);
      const before = getComputedStyle(element, '::before');
      const r = element.getBoundingClientRect();
      return { css, left: r.left, top: r.top, right: r.right, bottom: r.bottom, boxShadow: shown.boxShadow,
        overflow: shown.overflow, image: before.borderImageSource.startsWith('url("data:image/png') };
    });`,
    [DRAWN],
  );
}

/** Sums, around each box, how far two pictures of the page differ (channel by channel), and the largest difference. */
function differences(found, one, other) {
  return found.map((box) => {
    let sum = 0;
    let largest = 0;
    let at = null;
    for (let y = Math.max(0, Math.floor(box.top - AROUND)); y < Math.ceil(box.bottom + AROUND); y++) {
      for (let x = Math.max(0, Math.floor(box.left - AROUND)); x < Math.ceil(box.right + AROUND); x++) {
        const a = one(x, y);
        const b = other(x, y);
        for (let c = 0; c < 3; c++) {
          const d = Math.abs(a[c] - b[c]);
          sum += d;
          if (d > largest) [largest, at] = [d, { x, y, one: a, other: b }];
        }
      }
    }
    return { css: box.css, sum, largest, at };
  });
}

test("the shadows drawn as images show what the engine's box shadows show", async () => {
  const home = makeHome('shadows');
  const file = join(home.base, 'shadows.vel');
  writeFileSync(file, JSON.stringify(DOCUMENT));
  const { session, stop } = await startDriven(home, { args: [file] });
  try {
    await waitForPage(session, '.column');
    // Opening selects the first item: the floating menu and the help show.
    const found = await waitFor(async () => {
      const shown = await boxes(session);
      return shown.every((box) => !box.missing) ? shown : null;
    }, { what: 'the floating menu and the help' });
    for (const box of found) {
      assert.equal(box.image, true, `${box.css} shows its shadow as an image`);
      assert.equal(box.boxShadow, 'none', `${box.css} draws no box shadow of its own`);
      assert.equal(box.overflow, 'visible', `${box.css} does not clip the image that lies around it`);
    }

    // Over a white page, still.
    await session.execute(`
      const white = document.createElement('style');
      white.textContent = '.columns-container, .main-layout, body { background: #fff !important; } .columns-strip { visibility: hidden !important; }';
      document.head.append(white);`);
    await session.evaluate(`async () => { await document.fonts.ready; }`);
    await sleep(600);
    const desktop = await Desktop.of(session);
    // Activating the window may move the pointer's hover: let it settle.
    await sleep(400);
    const drawn = await desktop.pixels();

    // The same boxes with the engine's own shadows, as the style sheet writes them.
    await session.evaluate(`async (drawnSelectors) => {
      const link = document.querySelector('link[rel="stylesheet"]');
      const written = new CSSStyleSheet();
      written.replaceSync(await (await fetch(link.href)).text());
      const shadows = new Map([...written.cssRules].filter((r) => drawnSelectors.includes(r.selectorText)).map((r) => [r.selectorText, r.style.boxShadow]));
      for (const sheet of document.styleSheets) {
        for (let i = sheet.cssRules.length - 1; i >= 0; i--) {
          const rule = sheet.cssRules[i];
          if (drawnSelectors.some((css) => rule.selectorText === css + '::before')) sheet.deleteRule(i);
          else if (shadows.has(rule.selectorText)) rule.style.boxShadow = shadows.get(rule.selectorText);
        }
      }
    }`, DRAWN);
    await sleep(600);
    assert.ok((await boxes(session)).every((box) => box.boxShadow !== 'none' && !box.image), 'the engine draws the shadows now');
    const engine = await desktop.pixels();

    // And without any shadow, to see how much each shadow shows at all.
    await session.execute(`
      const none = document.createElement('style');
      none.textContent = arguments[0].join(', ') + ' { box-shadow: none !important; }';
      document.head.append(none);`, [DRAWN]);
    await sleep(600);
    const bare = await desktop.pixels();

    const error = differences(found, drawn, engine);
    const shadow = differences(found, engine, bare);
    for (let i = 0; i < found.length; i++) {
      // Each shadow is there to be seen, and the image differs from it by
      // rounding: a step or two of a channel here and there, and where the
      // image's parts meet between two pixels (the menu stands at fractions
      // of a pixel) a line a few per cent of the shadow lighter, 10 steps
      // over this white page and one over the dark one.
      assert.ok(shadow[i].sum > 20000, `${found[i].css} casts a shadow (${JSON.stringify(shadow[i])})`);
      assert.ok(error[i].largest <= 12, `${found[i].css}: largest difference ${JSON.stringify(error[i])}`);
      assert.ok(error[i].sum <= shadow[i].sum * 0.03, `${found[i].css}: ${error[i].sum} against the shadow's ${shadow[i].sum}`);
    }
  } finally {
    await stop();
  }
});
