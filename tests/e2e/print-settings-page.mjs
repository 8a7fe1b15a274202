// Driving the settings dialog of the real program through WebDriver: real
// clicks and keys on its tabs, rows, selects, switches and fields, and the
// settings file the program writes.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { sleep, waitFor, windowsNamed } from './harness.mjs';

const KEYS = { Control: '\uE009', Escape: '\uE00C', Backspace: '\uE003', Tab: '\uE004' };

/** Presses `key` (with the modifiers held) as trusted key events. */
export async function press(session, key, modifiers = []) {
  const actions = [
    ...modifiers.map((m) => ({ type: 'keyDown', value: KEYS[m] })),
    { type: 'keyDown', value: KEYS[key] ?? key },
    { type: 'keyUp', value: KEYS[key] ?? key },
    ...[...modifiers].reverse().map((m) => ({ type: 'keyUp', value: KEYS[m] })),
  ];
  await session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await session.cmd('DELETE', '/actions');
}

const literal = (text) => (text.includes("'") ? `concat('${text.split("'").join(`', "'", '`)}')` : `'${text}'`);
const hasClass = (name) => `contains(concat(' ', normalize-space(@class), ' '), ' ${name} ')`;

async function findX(session, xpath, from) {
  const path = from ? `/element/${from}/element` : '/element';
  const found = await session.cmd('POST', path, { using: 'xpath', value: xpath });
  return Object.values(found)[0];
}

/** Waits for the element of an XPath and gives its reference. */
export const waitForX = (session, xpath, what = xpath) => waitFor(() => findX(session, xpath), { what });

/** The settings row whose label is `label` (inside the open settings dialog). */
export const rowPath = (label) =>
  `//div[${hasClass('settings-dialog')}]//div[${hasClass('settings-row')}][./label[normalize-space(.)=${literal(label)}] or ./div/label[normalize-space(.)=${literal(label)}]]`;

/** The settings file as the program wrote it (null before the first save). */
export function settingsFile(home) {
  const file = join(home.dataDir, 'configuration.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null;
}

/** The stored value of a top-level key of the settings file. */
export const stored = (home, key) => settingsFile(home)?.[key]?.value;

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class SettingsDriver {
  constructor(session) {
    this.session = session;
  }

  /** Scrolls the element to the middle of its scroll container (the dialog's page scrolls on its own). */
  async reveal(element) {
    await this.session.execute(`arguments[0].scrollIntoView({ block: 'center' });`, [{ [ELEMENT]: element }]);
    await sleep(50);
  }

  async click(element) {
    await this.reveal(element);
    await this.session.click(element);
  }

  /** Opens the dialog with Ctrl+, (the main view must have the focus). */
  async open() {
    await waitFor(
      async () => {
        if (!(await this.isOpen())) await press(this.session, ',', ['Control']);
        return this.isOpen();
      },
      { what: 'the settings dialog', interval: 500 },
    );
  }

  isOpen() {
    return this.session.execute(`return !!document.querySelector('.settings-dialog .settings-dialog__tabs');`);
  }

  async close() {
    await this.session.click(await this.session.find('.settings-dialog [aria-label="Close"]'));
    await waitFor(async () => !(await this.isOpen()), { what: 'the dialog to close' });
  }

  activeTab() {
    return this.session.execute(`return document.querySelector('.settings-dialog__tab--active')?.dataset.tab ?? null;`);
  }

  async tab(value) {
    await this.session.click(await this.session.find(`.settings-dialog__tab[data-tab="${value}"]`));
    await waitFor(async () => (await this.activeTab()) === value, { what: `the ${value} tab` });
  }

  row(label) {
    return waitForX(this.session, rowPath(label), `the row "${label}"`);
  }

  /** What the select of a row shows (the row's `index`th select). */
  async selectShows(label, index = 0) {
    return this.session.execute(
      `const [path, index] = arguments;
       const row = document.evaluate(path, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
       return row ? row.querySelectorAll('[role="combobox"]')[index]?.textContent ?? null : null;`,
      [rowPath(label), index],
    );
  }

  modeShows() {
    return this.session.execute(`return document.querySelector('.printing-tab__mode .select__trigger')?.textContent ?? null;`);
  }

  /** Opens a select by a click on its trigger and clicks the entry labelled `option`. */
  async chooseWith(trigger, option) {
    const session = this.session;
    await this.click(trigger);
    const entry = await waitForX(
      session,
      `//*[@data-open]//*[@role='option'][.//*[normalize-space(.)=${literal(option)}] or normalize-space(.)=${literal(option)}]`,
      `the entry "${option}"`,
    );
    // Long lists scroll: bring the entry clear of the scroll arrows first.
    await this.reveal(entry);
    await sleep(100);
    await session.click(entry);
    await waitFor(() => session.execute(`return !document.querySelector('[role="combobox"][aria-expanded="true"]');`), { what: 'the list to close' });
  }

  async choose(label, option) {
    const row = await this.row(label);
    await this.chooseWith(await findX(this.session, `.//*[@role='combobox']`, row), option);
    await waitFor(async () => (await this.selectShows(label)) === option, { what: `"${label}" to show "${option}"` });
  }

  async chooseMode(label) {
    await this.chooseWith(await this.session.find('.printing-tab__mode .select__trigger'), label);
    await waitFor(async () => (await this.modeShows()) === label, { what: `the mode "${label}"` });
  }

  /** Whether a row's switch is on. */
  switchOn(label) {
    return this.session.execute(
      `const row = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
       const control = row?.querySelector('[role="switch"]');
       return control ? control.getAttribute('aria-checked') === 'true' : null;`,
      [rowPath(label)],
    );
  }

  async toggle(label) {
    const before = await this.switchOn(label);
    const row = await this.row(label);
    await this.click(await findX(this.session, `.//*[@role='switch']`, row));
    await waitFor(async () => (await this.switchOn(label)) === !before, { what: `the switch "${label}"` });
  }

  /** The text of a row's field (input or text area). */
  fieldShows(label) {
    return this.session.execute(
      `const row = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
       return row?.querySelector('input, textarea')?.value ?? null;`,
      [rowPath(label)],
    );
  }

  async field(label) {
    return findX(this.session, `.//*[self::input or self::textarea]`, await this.row(label));
  }

  /** Empties a row's field (Ctrl+A, Backspace) and types `text` into it, all with real keys. */
  async typeInto(label, text) {
    const field = await this.field(label);
    await this.click(field);
    await press(this.session, 'a', ['Control']);
    await press(this.session, 'Backspace');
    if (text !== '') await this.session.type(field, text);
  }

  /** Clicks "+" (or "−") of a row's number field `times` times. */
  async step(label, direction, times = 1) {
    const row = await this.row(label);
    const button = await findX(this.session, `.//button[normalize-space(.)=${literal(direction === '+' ? '+' : '\u2212')}]`, row);
    for (let i = 0; i < times; i++) await this.click(button);
  }

  /** Leaves the field that has the focus (a click on the dialog's header). */
  async leaveField() {
    await this.session.click(await this.session.find('.settings-dialog .w-header__title'));
  }

  text() {
    return this.session.execute(`return document.querySelector('.settings-dialog')?.textContent ?? '';`);
  }
}

const LOOKUP = `
import sys, gi
gi.require_version('Secret', '1')
from gi.repository import Secret
schema = Secret.Schema.new('com.vellanes.mqtt', Secret.SchemaFlags.NONE, {'entry': Secret.SchemaAttributeType.STRING})
found = Secret.password_lookup_sync(schema, {'entry': 'broker-password'}, None)
sys.stdout.write('' if found is None else '=' + found)
`;

/**
 * The MQTT broker password as the Secret Service on the bus `address` holds
 * it, read by a client of its own (libsecret through Python): null when absent.
 */
export function lookupMqttPassword(address) {
  const out = execFileSync('/usr/bin/python3', ['-c', LOOKUP], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    encoding: 'utf8',
  });
  return out.startsWith('=') ? out.slice(1) : null;
}

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' });

/**
 * Answers the program's GTK folder chooser titled `title` with `folder`, as a
 * user would with the keyboard: Home in the side bar, Ctrl+L, the path, Enter.
 */
export async function chooseFolder(title, folder) {
  const window = await waitFor(async () => (await windowsNamed(title, { onlyVisible: true }))[0], { what: `the dialog "${title}"` });
  xdotool('windowactivate', '--sync', window);
  await sleep(300);
  // The chooser starts on "Recent", whose location bar only filters; "Home" is the side bar's second place.
  xdotool('mousemove', '--window', window, '57', '60', 'click', '1');
  await sleep(300);
  xdotool('key', '--clearmodifiers', 'ctrl+l');
  await sleep(200);
  xdotool('type', '--delay', '10', `${folder}/`);
  await sleep(300);
  xdotool('key', 'Return');
  await waitFor(async () => (await windowsNamed(title, { onlyVisible: true })).length === 0, { what: `the dialog "${title}" to close` });
}
