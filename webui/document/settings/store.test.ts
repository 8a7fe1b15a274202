import { autorun, configure, isObservable, runInAction, toJS } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { installFakeHost, type FakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';
import { CONFIGURATION_KEYS, createDefaultConfiguration, type Configuration } from './schema';
import { ConfigurationStore } from './store';

// The interface runs MobX in its strict configuration; so do these tests, and
// any warning of it fails them (every change of the settings is an action).
configure({
  enforceActions: 'always',
  computedRequiresReaction: true,
  reactionRequiresObservable: true,
  observableRequiresReaction: true,
  disableErrorBoundaries: true,
});

type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

const FILE = 'configuration.json';

let fake: FakeHost;
// Every store a test made: a save it scheduled on a real timer must not run
// after the test, when the host and the console spies are gone.
let made: ConfigurationStore[] = [];
function kept(store: ConfigurationStore): ConfigurationStore {
  made.push(store);
  return store;
}
let warn: MockInstance;
let info: MockInstance;
let error: MockInstance;

beforeEach(() => {
  fake = installFakeHost();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
  error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  runInAction(() => {
    for (const store of made) if (store.saveTimeout !== null) clearTimeout(store.saveTimeout);
  });
  made = [];
  const strictWarnings = warn.mock.calls.filter((call) => /mobx/i.test(String(call[0])));
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
  expect(strictWarnings).toEqual([]);
});

/** Lets the fake host answer everything that is under way. */
async function settle(): Promise<void> {
  for (let i = 0; i < 30; i++) await Promise.resolve();
}

function file(entries: Record<string, unknown> = {}): Map<string, unknown> {
  const map = new Map(Object.entries(entries));
  fake.stores.set(FILE, map);
  return map;
}

async function loadedStore(notify = vi.fn()): Promise<ConfigurationStore> {
  const store = kept(new ConfigurationStore({}, notify));
  await settle();
  expect(read(() => store.isConfigLoaded)).toBe(true);
  return store;
}

/** Reads the store as a view would, and hands out a plain copy. */
const read = <T>(fn: () => T): T => runInAction(() => toJS(fn()));
const plain = (store: ConfigurationStore) => read(() => JSON.parse(JSON.stringify(store.config)) as Json);
const writes = () => fake.callsOf('plugin:store|set').map((call) => call.args.key);
const saves = () => fake.callsOf('plugin:store|save').length;
const defaults = () => createDefaultConfiguration() as Json;

describe('load', () => {
  test('without a settings file every setting has its default; nothing is written or logged', async () => {
    const store = kept(new ConfigurationStore({}, vi.fn()));
    expect(read(() => store.isConfigLoaded)).toBe(false);
    expect(read(() => store.get('showHelp'))).toBe(true);
    await settle();
    expect(read(() => store.isConfigLoaded)).toBe(true);
    expect(plain(store)).toEqual(defaults());
    expect(read(() => store.validateConfig())).toBe(true);
    vi.useFakeTimers();
    vi.advanceTimersByTime(1000);
    expect(writes()).toEqual([]);
    expect(saves()).toBe(0);
    expect(warn).not.toHaveBeenCalled();
    expect(info).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });

  test('reads exactly the declared keys; a stored value wins, a bare value or null reads as the default', async () => {
    file({
      printBreadcrumb: { value: false },
      showHelp: false, // bare value: no "value" member
      hideConnectors: { value: null },
      progressionMode: { value: 'by_task_count' },
      somebodyElse: { value: 42 },
    });
    const store = await loadedStore();
    expect(fake.callsOf('plugin:store|get').map((call) => call.args.key)).toEqual(CONFIGURATION_KEYS);
    expect(read(() => [store.get('printBreadcrumb'), store.get('showHelp'), store.get('hideConnectors')])).toEqual([
      false,
      true,
      false,
    ]);
    expect(read(() => store.get('progressionMode'))).toBe('by_task_count');
    expect(writes()).toEqual([]);
    expect(fake.stores.get(FILE)!.get('somebodyElse')).toEqual({ value: 42 });
  });

  test('a printing record without lp is repaired and written back whole, then saved', async () => {
    vi.useFakeTimers();
    const printing = defaults().printing;
    delete printing.lp;
    printing.receipt.printerId = 'Kitchen';
    file({ printing: { value: printing }, hideConnectors: { value: true } });
    const store = await loadedStore();

    expect(warn).toHaveBeenCalledWith(
      'Configuration validation failed:',
      expect.arrayContaining([{ path: '/printing/lp', message: 'Expected required property' }]),
    );
    expect(read(() => store.get('printing').lp)).toEqual(defaults().printing.lp);
    expect(read(() => store.get('printing').receipt.printerId)).toBe('Kitchen');
    expect(writes()).toEqual(['printing']);
    const written = fake.stores.get(FILE)!.get('printing') as Json;
    expect(written).toEqual({ value: { ...defaults().printing, receipt: { ...defaults().printing.receipt, printerId: 'Kitchen' } } });
    expect(isObservable(written.value)).toBe(false);
    expect(info).toHaveBeenCalledWith('✓ Configuration corrected and persisted for keys: printing');
    expect(saves()).toBe(0);
    vi.advanceTimersByTime(300);
    expect(saves()).toBe(1);
  });

  test('extra fields pass and stay; once another test fails they are cleaned, in the file only for the keys named', async () => {
    const printing = { ...defaults().printing, note: 'mine' };
    file({ printing: { value: printing } });
    const clean = await loadedStore();
    expect(read(() => (clean.get('printing') as Json).note)).toBe('mine');
    expect(writes()).toEqual([]);

    setHost(undefined);
    fake = installFakeHost();
    file({ printing: { value: printing }, updateChannel: { value: 'nightly' }, recentFiles: { value: ['/a.vel'], extra: 1 } });
    const store = await loadedStore();
    expect(read(() => (store.get('printing') as Json).note)).toBeUndefined();
    expect(writes()).toEqual(['updateChannel']);
    expect((fake.stores.get(FILE)!.get('printing') as Json).value.note).toBe('mine');
    expect(read(() => store.get('updateChannel'))).toBe('nightly'); // right type: left for its readers
    expect(info).toHaveBeenCalledWith('✓ Configuration corrected and persisted for keys: updateChannel');
  });

  test('12 recent files stay 12 in memory and in the file until the next addition cuts them to 10', async () => {
    const twelve = Array.from({ length: 12 }, (_, i) => `/doc${i}.vel`);
    file({ recentFiles: { value: twelve } });
    const store = await loadedStore();
    expect(read(() => store.get('recentFiles'))).toEqual(twelve);
    expect(fake.stores.get(FILE)!.get('recentFiles')).toEqual({ value: twelve });
    expect(read(() => store.validateConfig())).toBe(false);

    store.addRecentFile('/new.vel');
    expect(read(() => store.get('recentFiles'))).toEqual(['/new.vel', ...twelve.slice(0, 9)]);
    expect(read(() => store.validateConfig())).toBe(true);
  });

  test('values of the wrong type are repaired to their defaults, the valid keys kept, and the key logged', async () => {
    const printing = defaults().printing;
    printing.receipt.printerId = 'Kitchen';
    printing.receipt.image.dpi = 'high';
    file({
      recentFiles: { value: '/a.vel' },
      hideConnectors: { value: true },
      showHelp: { value: 'no' },
      printing: { value: printing },
      compactWindowPosition: { value: 'top' },
    });
    const store = await loadedStore();
    const config = plain(store);
    expect(config.recentFiles).toEqual([]);
    expect(config.showHelp).toBe(true);
    expect(config.hideConnectors).toBe(true);
    expect(config.printing.receipt.printerId).toBe('Kitchen');
    expect(config.printing.receipt.image.dpi).toBe(203);
    expect(config).not.toHaveProperty('compactWindowPosition');
    expect(read(() => store.validateConfig())).toBe(true);

    const logged = warn.mock.calls.map((call) => String(call[0])).filter((text) => text.includes('repaired'));
    for (const key of ['recentFiles', 'showHelp', 'printing', 'compactWindowPosition']) {
      expect(logged.some((text) => text.includes(`key ${key} `))).toBe(true);
    }
    expect(fake.stores.get(FILE)!.get('recentFiles')).toEqual({ value: [] });
    expect((fake.stores.get(FILE)!.get('printing') as Json).value.receipt.image.dpi).toBe(203);
    expect(writes().sort()).toEqual(['compactWindowPosition', 'printing', 'recentFiles', 'showHelp']);
    // A reader that expects a list works.
    store.addRecentFile('/b.vel');
    expect(read(() => store.get('recentFiles'))).toEqual(['/b.vel']);
  });

  test('the compact window position written in one run is read back in the next', async () => {
    file();
    const first = await loadedStore();
    first.set('compactWindowPosition', { x: 120, y: -4.5 });
    first.set('hideColumnHeaders', true);
    first.updatePrintingMqtt({ brokerUrl: 'mqtt://127.0.0.1:1883', auth: { username: 'me', password: '' } });
    await settle();

    const second = await loadedStore();
    expect(read(() => second.get('compactWindowPosition'))).toEqual({ x: 120, y: -4.5 });
    expect(read(() => second.get('hideColumnHeaders'))).toBe(true);
    expect(read(() => second.get('printing').mqtt)).toMatchObject({
      brokerUrl: 'mqtt://127.0.0.1:1883',
      auth: { username: 'me', password: '' },
    });
    expect(plain(second)).toEqual(plain(first));
    expect(warn).not.toHaveBeenCalled();
  });
});

describe('set', () => {
  test('stores, writes the wrapper object and saves; views follow the change', async () => {
    const store = await loadedStore();
    const seen: boolean[] = [];
    const stop = autorun(() => seen.push(store.get('hideConnectors')));
    store.set('hideConnectors', true);
    stop();
    expect(seen).toEqual([false, true]);
    await settle();
    expect(fake.stores.get(FILE)!.get('hideConnectors')).toEqual({ value: true });
  });

  test('an invalid value throws the reason and changes nothing', async () => {
    const store = await loadedStore();
    const before = fake.calls.length;
    expect(() => store.set('updateChannel', 'nightly' as Configuration['updateChannel'])).toThrow(
      new Error('Invalid value for updateChannel: Expected union value'),
    );
    expect(() => store.set('recentFiles', 'x' as unknown as string[])).toThrow('Invalid value for recentFiles: Expected array');
    expect(read(() => store.get('updateChannel'))).toBe('stable');
    expect(fake.calls.length).toBe(before);
  });

  test('two changes 100 ms apart give one save, 300 ms after the first write', async () => {
    const store = await loadedStore();
    vi.useFakeTimers();
    store.set('showHelp', false);
    await settle();
    vi.advanceTimersByTime(100);
    store.set('hideConnectors', true);
    await settle();
    expect(writes()).toEqual(['showHelp', 'hideConnectors']);
    vi.advanceTimersByTime(199);
    expect(saves()).toBe(0);
    vi.advanceTimersByTime(1);
    expect(saves()).toBe(1);
    vi.advanceTimersByTime(2000);
    expect(saves()).toBe(1);
  });

  test('a change made before the load has ended is replaced by the loaded settings', async () => {
    file({ showHelp: { value: false } });
    fake.hold('plugin:store|load');
    const store = kept(new ConfigurationStore({}, vi.fn()));
    store.set('showHelp', true);
    fake.release('plugin:store|load');
    await settle();
    expect(read(() => store.get('showHelp'))).toBe(false);
    expect(writes()).toEqual([]);
  });
});

describe('recent files', () => {
  test('a known path moves to the front; an eleventh drops the oldest; paths compare exactly', async () => {
    const store = await loadedStore();
    for (const name of ['c', 'b', 'a']) store.addRecentFile(`/${name}.vel`);
    store.addRecentFile('/c.vel');
    expect(read(() => store.get('recentFiles'))).toEqual(['/c.vel', '/a.vel', '/b.vel']);

    store.clearRecentFiles();
    for (let i = 1; i <= 11; i++) store.addRecentFile(`/${i}.vel`);
    const list = read(() => store.get('recentFiles'));
    expect(list).toHaveLength(10);
    expect(list[0]).toBe('/11.vel');
    expect(list).not.toContain('/1.vel');

    store.addRecentFile('C:\\Docs\\Plan.vel');
    store.addRecentFile('c:/docs/plan.vel');
    expect(read(() => store.get('recentFiles')).slice(0, 2)).toEqual(['c:/docs/plan.vel', 'C:\\Docs\\Plan.vel']);
  });
});

describe('when the store service fails', () => {
  test('a store that cannot be opened: defaults, the user told once, reopened and written at the next change', async () => {
    fake.failCommand('plugin:store|load', 'permission denied', 1);
    const notify = vi.fn();
    const store = await loadedStore(notify);
    expect(read(() => store.storeHandle)).toBeNull();
    expect(plain(store)).toEqual(defaults());
    expect(notify).toHaveBeenCalledTimes(1);
    expect(notify.mock.calls[0][0]).toContain('permission denied');

    vi.useFakeTimers();
    store.set('showHelp', false);
    await settle();
    expect(read(() => store.storeHandle)).not.toBeNull();
    expect(fake.stores.get(FILE)!.get('showHelp')).toEqual({ value: false });
    vi.advanceTimersByTime(300);
    expect(saves()).toBe(1);
    expect(notify).toHaveBeenCalledTimes(1);
  });

  test('a key that cannot be read: defaults, the user told, and later changes still written', async () => {
    file({ showHelp: { value: false } });
    fake.failCommand('plugin:store|get', 'corrupt store', 1);
    const notify = vi.fn();
    const store = await loadedStore(notify);
    expect(plain(store)).toEqual(defaults());
    expect(notify).toHaveBeenCalledTimes(1);
    expect(read(() => store.storeHandle)).not.toBeNull();
    store.set('hideConnectors', true);
    await settle();
    expect(fake.stores.get(FILE)!.get('hideConnectors')).toEqual({ value: true });
    expect(fake.stores.get(FILE)!.get('showHelp')).toEqual({ value: false });
  });

  test('while the store stays closed, every change tries again, the user is told only once, and nothing is lost', async () => {
    fake.failCommand('plugin:store|load', 'permission denied');
    const notify = vi.fn();
    const store = await loadedStore(notify);
    store.set('showHelp', false);
    await settle();
    store.updatePrintingLp({ printerId: 'Office' });
    await settle();
    expect(fake.callsOf('plugin:store|load')).toHaveLength(3);
    expect(notify).toHaveBeenCalledTimes(1);

    fake.clearFailure('plugin:store|load');
    store.set('hideConnectors', true);
    await settle();
    const entries = fake.stores.get(FILE)!;
    expect(entries.get('showHelp')).toEqual({ value: false });
    expect(entries.get('hideConnectors')).toEqual({ value: true });
    expect((entries.get('printing') as Json).value.lp.printerId).toBe('Office');
  });

  test('a key that cannot be written is logged, the user told, and written again with the next change', async () => {
    const notify = vi.fn();
    const store = await loadedStore(notify);
    vi.useFakeTimers();
    fake.failCommand('plugin:store|set', 'disk full', 1);
    store.set('hideConnectors', true);
    await settle();
    expect(error).toHaveBeenCalledWith('Failed to persist config hideConnectors:', 'disk full');
    expect(notify).toHaveBeenCalledTimes(1);
    expect(read(() => store.get('hideConnectors'))).toBe(true);
    vi.advanceTimersByTime(1000);
    expect(saves()).toBe(0);

    store.set('showHelp', false);
    await settle();
    expect(fake.stores.get(FILE)!.get('hideConnectors')).toEqual({ value: true });
    expect(fake.stores.get(FILE)!.get('showHelp')).toEqual({ value: false });
    vi.advanceTimersByTime(300);
    expect(saves()).toBe(1);
  });

  test('the printing record that cannot be written logs its own text', async () => {
    const store = await loadedStore();
    fake.failCommand('plugin:store|set', 'disk full', 1);
    store.setPrintingMode('mqtt');
    await settle();
    expect(error).toHaveBeenCalledWith('Failed to persist printing config:', 'disk full');
    expect(read(() => store.get('printing').mode)).toBe('mqtt');
  });

  test('a failed save is logged, the user told once, and the next change saves again', async () => {
    const notify = vi.fn();
    const store = await loadedStore(notify);
    vi.useFakeTimers();
    fake.failCommand('plugin:store|save', 'read-only file system', 2);
    store.set('showHelp', false);
    await settle();
    vi.advanceTimersByTime(300);
    await settle();
    expect(error).toHaveBeenCalledWith('Failed to save configuration store:', 'read-only file system');
    store.set('showHelp', true);
    await settle();
    vi.advanceTimersByTime(300);
    await settle();
    expect(notify).toHaveBeenCalledTimes(1);

    store.set('hideConnectors', true);
    await settle();
    vi.advanceTimersByTime(300);
    await settle();
    expect(saves()).toBe(3);
    expect(error).toHaveBeenCalledTimes(2);
  });

  test('a corrected key that cannot be written is logged and written with the next change', async () => {
    file({ showHelp: { value: 'no' } });
    fake.failCommand('plugin:store|set', 'disk full', 1);
    const store = await loadedStore();
    expect(error).toHaveBeenCalledWith('Failed to persist corrected config for showHelp:', 'disk full');
    expect(info).toHaveBeenCalledWith('✓ Configuration corrected and persisted for keys: showHelp');
    store.set('hideConnectors', true);
    await settle();
    expect(fake.stores.get(FILE)!.get('showHelp')).toEqual({ value: true });
  });
});

describe('printing settings', () => {
  test('updaters merge into their record without testing and write the whole printing record', async () => {
    const store = await loadedStore();
    store.updatePrintingReceipt({ printerId: 'Kitchen' });
    store.updatePrintingReceiptDirectFonts({ titleSize: 2 });
    store.updatePrintingBluetoothImageFonts({ checklistSize: 99 });
    store.updatePrintingLpImage({ dpi: 300 });
    store.updatePrintingFiles({ image: { ...defaults().printing.files.image, dpi: 150 } });
    const printing = plain(store).printing;
    expect(printing.receipt.printerId).toBe('Kitchen');
    expect(printing.receipt.model).toBe('');
    expect(printing.receipt.direct.fonts).toEqual({ breadcrumbSize: 1, titleSize: 2, checklistSize: 2 });
    expect(printing.bluetooth.image.fonts).toEqual({ breadcrumbSize: 12, titleSize: 18, checklistSize: 99 });
    expect(printing.lp.image).toMatchObject({ dpi: 300, widthMm: 58 });
    expect(printing.files.image.dpi).toBe(150);
    await settle();
    expect(new Set(writes())).toEqual(new Set(['printing']));
    expect((fake.stores.get(FILE)!.get('printing') as Json).value).toEqual(printing);
  });

  test.each<[string, Json, string | null]>([
    ['receipt_printer', { receipt: { printerId: '   ', model: 'TM-T20' } }, 'No printer selected. Please select a printer in settings.'],
    ['receipt_printer', { receipt: { printerId: 'Kitchen', model: '' } }, 'No printer model selected. Please select a printer model in settings.'],
    ['receipt_printer', { receipt: { printerId: 'Kitchen', model: 'TM-T20' } }, null],
    ['mqtt', { mqtt: { brokerUrl: '', topic: 't' } }, 'No MQTT broker URL configured. Please configure MQTT settings.'],
    ['mqtt', { mqtt: { brokerUrl: 'mqtt://127.0.0.1', topic: ' ' } }, 'No MQTT topic configured. Please configure MQTT settings.'],
    ['files', {}, 'No output directory selected. Please select an output directory in settings.'],
    ['files', { files: { outputDirectory: '/tmp/out' } }, null],
    ['lp_printer', {}, 'No CUPS printer selected. Please select a printer in settings.'],
    ['bluetooth_printer', { bluetooth: { deviceId: '' } }, 'No Bluetooth printer connected. Please scan and connect to a printer in settings.'],
    ['bluetooth_printer', { bluetooth: { deviceId: 'AA:BB' } }, null],
    ['fax', {}, 'Invalid printing mode selected.'],
  ])('validatePrintSettings in mode %s with %j', async (mode, records, expected) => {
    const store = await loadedStore();
    store.setPrintingMode(mode as Configuration['printing']['mode']);
    if (records.receipt) store.updatePrintingReceipt(records.receipt);
    if (records.mqtt) store.updatePrintingMqtt(records.mqtt);
    if (records.files) store.updatePrintingFiles(records.files);
    if (records.bluetooth) store.updatePrintingBluetooth(records.bluetooth);
    expect(read(() => store.validatePrintSettings())).toBe(expected);
  });

  test('the current image settings follow the mode; the PDF output has its own margins', async () => {
    const store = await loadedStore();
    expect(read(() => store.getCurrentImageConfig())).toMatchObject({ paddingLeftMm: 1.5, paddingRightMm: 1.5 });
    expect(store.getDefaultImageConfig()).toMatchObject({ paddingLeftMm: 4, paddingRightMm: 4 });
    store.setPrintingMode('lp_printer');
    store.updateCurrentImageConfig({ widthMm: 80 });
    expect(read(() => store.get('printing').lp.image.widthMm)).toBe(80);
    expect(read(() => store.getCurrentImageConfig().widthMm)).toBe(80);
    expect(runInAction(() => isObservable(store.getCurrentImageConfig().fonts))).toBe(false);
  });

  test('in mode "files" a font change writes the whole image record of the PDF output', async () => {
    const store = await loadedStore();
    store.updateCurrentImageFonts({ titleSize: 20 });
    expect(read(() => store.get('printing').files.image)).toEqual({
      dpi: 203,
      widthMm: 58,
      paddingLeftMm: 1.5,
      paddingRightMm: 1.5,
      paddingTopMm: 2,
      paddingBottomMm: 2,
      fonts: { breadcrumbSize: 12, titleSize: 20, checklistSize: 14 },
    });
    store.updateCurrentImageConfig({ paddingTopMm: 3 });
    expect(read(() => store.get('printing').files.image)).toMatchObject({ paddingTopMm: 3, paddingLeftMm: 1.5 });
  });

  test('a mode outside the list is stored; the image routing then changes nothing', async () => {
    const store = await loadedStore();
    store.setPrintingMode('fax' as Configuration['printing']['mode']);
    const before = plain(store).printing;
    store.updateCurrentImageConfig({ dpi: 100 });
    store.updateCurrentImageFonts({ titleSize: 30 });
    expect(plain(store).printing).toEqual(before);
    expect(read(() => store.getCurrentImageConfig())).toEqual(store.getDefaultImageConfig());
  });

  test('hiding the print buttons goes through the tested setter', async () => {
    const store = await loadedStore();
    store.setPrintingHidePrintButtons(true);
    expect(read(() => store.get('hidePrintButtons'))).toBe(true);
    expect(() => store.setPrintingHidePrintButtons('yes' as unknown as boolean)).toThrow(
      'Invalid value for hidePrintButtons: Expected boolean',
    );
  });
});
