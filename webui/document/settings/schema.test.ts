import { describe, expect, test } from 'vitest';
import {
  checkConfiguration,
  cleanConfiguration,
  CONFIGURATION_KEYS,
  configurationErrors,
  createDefaultConfiguration,
  DEFAULT_JSON_TEMPLATE,
  fillConfigurationDefaults,
  keyErrors,
  repairWrongTypes,
} from './schema';

type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

const defaults = (): Json => createDefaultConfiguration() as Json;

/** The default settings with one change made by `edit`. */
function edited(edit: (config: Json) => void): Json {
  const config = defaults();
  edit(config);
  return config;
}

const messagesAt = (config: unknown, path: string) =>
  configurationErrors(config)
    .filter((error) => error.path === path)
    .map((error) => error.message);

describe('default settings', () => {
  test('hold every top-level key but the compact window position, and pass the check', () => {
    const config = defaults();
    expect(Object.keys(config)).toEqual(CONFIGURATION_KEYS.filter((key) => key !== 'compactWindowPosition'));
    expect(checkConfiguration(config)).toBe(true);
    expect(config).toMatchObject({
      printBreadcrumb: true,
      printFinishedTasks: false,
      printMarkAsFinished: false,
      printOption: 'individual',
      recentFiles: [],
      userAcceptedErrorReporting: false,
      updateChannel: 'stable',
      showHelp: true,
      helpPopupVisible: true,
      helpActivePanel: 'help',
      stackMode: 'local',
      hidePrintButtons: false,
      hideColumnHeaders: false,
      hideConnectors: false,
      hideFloatingActionMenu: false,
      hideCreateItemButton: false,
      columnsProgressBar: 'showToAllColumns',
      progressionMode: 'by_level',
    });
  });

  test('build a printing record complete for all five outputs, without credentials', () => {
    const { printing } = defaults();
    expect(Object.keys(printing)).toEqual(['mode', 'files', 'receipt', 'mqtt', 'lp', 'bluetooth']);
    expect(printing.mode).toBe('files');
    expect(printing.files).toMatchObject({ outputDirectory: '', openAfterExport: true, pageFormat: 'A4', tasksPerPage: '2x4' });
    expect(printing.receipt).toMatchObject({ printerId: '', model: '', printType: 'direct' });
    expect(printing.receipt.direct).toEqual({ fonts: { breadcrumbSize: 1, titleSize: 3, checklistSize: 2 } });
    expect(printing.receipt.advanced).toEqual({
      enabled: false,
      language: 'esc-pos',
      columns: 48,
      feedBeforeCut: 4,
      newline: '\\n',
      imageMode: 'column',
    });
    expect(printing.mqtt).toMatchObject({ brokerUrl: '', topic: '', qos: 0, retain: false });
    expect(printing.mqtt).not.toHaveProperty('auth');
    expect(printing.lp).toMatchObject({ printerId: '', preventTrim: true });
    expect(printing.bluetooth).toMatchObject({
      deviceId: '',
      deviceName: '',
      language: 'esc-pos',
      codepageMapping: 'default',
      model: '',
      printType: 'direct',
    });
    const { language, ...receiptAdvanced } = printing.receipt.advanced;
    expect(language).toBe('esc-pos');
    expect(printing.bluetooth.advanced).toEqual(receiptAdvanced);
  });

  test('the image records differ only in the side margins of the PDF output', () => {
    const { printing } = defaults();
    const image = {
      dpi: 203,
      widthMm: 58,
      paddingLeftMm: 4,
      paddingRightMm: 4,
      paddingTopMm: 2,
      paddingBottomMm: 2,
      fonts: { breadcrumbSize: 12, titleSize: 18, checklistSize: 14 },
    };
    for (const output of ['receipt', 'mqtt', 'lp', 'bluetooth']) expect(printing[output].image).toEqual(image);
    expect(printing.files.image).toEqual({ ...image, paddingLeftMm: 1.5, paddingRightMm: 1.5 });
  });

  test('the MQTT message template is eight lines with the three placeholders', () => {
    expect(DEFAULT_JSON_TEMPLATE).toBe(
      '{\n  "data_type": "png",\n  "data_base64": "${image_base64}",\n  "paper_type": 0,\n' +
        '  "paper_width_mm": ${paper_width_mm},\n  "paper_height_mm": ${paper_height_mm},\n  "cut_paper": 1\n}',
    );
    expect(defaults().printing.mqtt.jsonTemplate).toBe(DEFAULT_JSON_TEMPLATE);
    expect(DEFAULT_JSON_TEMPLATE).not.toContain('${timestamp}');
  });

  test('are a new record each time', () => {
    const first = defaults();
    first.recentFiles.push('/a.vel');
    first.printing.files.image.fonts.titleSize = 30;
    expect(defaults().recentFiles).toEqual([]);
    expect(defaults().printing.files.image.fonts.titleSize).toBe(18);
  });
});

describe('check', () => {
  test.each<[string, (config: Json) => void, string, string]>([
    ['a list of 11 recent files', (c) => (c.recentFiles = Array.from({ length: 11 }, (_, i) => `/${i}.vel`)), '/recentFiles', 'Expected array length to be less or equal to 10'],
    ['a dpi of 71', (c) => (c.printing.lp.image.dpi = 71), '/printing/lp/image/dpi', 'Expected number to be greater or equal to 72'],
    ['a dpi of 601', (c) => (c.printing.lp.image.dpi = 601), '/printing/lp/image/dpi', 'Expected number to be less or equal to 600'],
    ['a choice outside its list', (c) => (c.updateChannel = 'nightly'), '/updateChannel', 'Expected union value'],
    ['a real line feed as newline', (c) => (c.printing.receipt.advanced.newline = '\n'), '/printing/receipt/advanced/newline', 'Expected union value'],
    ['a Bluetooth-only language for the receipt printer', (c) => (c.printing.receipt.advanced.language = 'tspl'), '/printing/receipt/advanced/language', 'Expected union value'],
    ['an extra field in the credentials', (c) => (c.printing.mqtt.auth = { username: 'u', password: '', token: 'x' }), '/printing/mqtt/auth/token', 'Unexpected property'],
    ['a text where a boolean belongs', (c) => (c.hideConnectors = 'yes'), '/hideConnectors', 'Expected boolean'],
    ['a text where a list belongs', (c) => (c.recentFiles = '/a.vel'), '/recentFiles', 'Expected array'],
    ['a number that is not finite', (c) => (c.printing.files.image.widthMm = Number.NaN), '/printing/files/image/widthMm', 'Expected number'],
    ['a missing output record', (c) => delete c.printing.lp, '/printing/lp', 'Expected required property'],
    ['a QoS of 3', (c) => (c.printing.mqtt.qos = 3), '/printing/mqtt/qos', 'Expected union value'],
  ])('fails for %s', (_name, edit, path, message) => {
    const config = edited(edit);
    expect(checkConfiguration(config)).toBe(false);
    expect(messagesAt(config, path)).toContain(message);
  });

  test.each<[string, (config: Json) => void]>([
    ['a dpi of 72 and one of 600', (c) => ((c.printing.lp.image.dpi = 72), (c.printing.mqtt.image.dpi = 600))],
    ['a margin of 2.5 mm', (c) => (c.printing.files.image.paddingTopMm = 2.5)],
    ['any text as the Bluetooth language', (c) => (c.printing.bluetooth.language = 'anything at all')],
    ['the carriage-return escape as newline', (c) => (c.printing.bluetooth.advanced.newline = '\\r\\n')],
    ['extra fields at the top and in nested records', (c) => ((c.someday = 1), (c.printing.receipt.image.extra = { a: 1 }))],
    ['credentials with both texts', (c) => (c.printing.mqtt.auth = { username: 'u', password: 'p' })],
    ['a compact window position', (c) => (c.compactWindowPosition = { x: -10.5, y: 20 })],
    ['10 recent files', (c) => (c.recentFiles = Array.from({ length: 10 }, (_, i) => `/${i}.vel`))],
  ])('passes %s', (_name, edit) => {
    const config = edited(edit);
    expect(configurationErrors(config)).toEqual([]);
    expect(checkConfiguration(config)).toBe(true);
  });

  test('tests one key on its own, optional or required as in the whole schema', () => {
    expect(keyErrors('updateChannel', 'beta')).toEqual([]);
    expect(keyErrors('updateChannel', 'nightly')).toEqual(['Expected union value']);
    expect(keyErrors('compactWindowPosition', undefined)).toEqual([]);
    expect(keyErrors('recentFiles', undefined)).toEqual(['Expected array']);
    expect(keyErrors('printing', { mode: 'files' })).toContain('Expected required property');
  });
});

describe('clean and fill defaults', () => {
  test('a printing record without lp gets a complete default lp, other values stay', () => {
    const config = edited((c) => {
      delete c.printing.lp;
      c.printing.receipt.printerId = 'Kitchen';
    });
    const filled = fillConfigurationDefaults(cleanConfiguration(config)) as Json;
    expect(filled.printing.lp).toEqual(defaults().printing.lp);
    expect(filled.printing.receipt.printerId).toBe('Kitchen');
    expect(checkConfiguration(filled)).toBe(true);
  });

  test('cleaning removes undeclared fields at every depth and leaves wrong values alone', () => {
    const config = edited((c) => {
      c.someday = 1;
      c.printing.receipt.image.extra = true;
      c.printing.bluetooth.advanced.language = 'star-line'; // not declared there
      c.updateChannel = 'nightly';
      c.hideConnectors = 'yes';
    });
    const cleaned = cleanConfiguration(config) as Json;
    expect(cleaned).not.toHaveProperty('someday');
    expect(cleaned.printing.receipt.image).not.toHaveProperty('extra');
    expect(cleaned.printing.bluetooth.advanced).not.toHaveProperty('language');
    expect(cleaned.updateChannel).toBe('nightly');
    expect(cleaned.hideConnectors).toBe('yes');
  });

  test('filling keeps present values, valid or not, and builds missing nested records', () => {
    const filled = fillConfigurationDefaults({ printBreadcrumb: 'no', printing: { receipt: { image: { dpi: 9000 } } } }) as Json;
    expect(filled.printBreadcrumb).toBe('no');
    expect(filled.printing.receipt.image.dpi).toBe(9000);
    expect(filled.printing.receipt.image.fonts).toEqual({ breadcrumbSize: 12, titleSize: 18, checklistSize: 14 });
    expect(filled.printing.files.image.paddingLeftMm).toBe(1.5);
    expect(filled.recentFiles).toEqual([]);
    expect(filled).not.toHaveProperty('compactWindowPosition');
  });
});

describe('repair of values of the wrong type', () => {
  test('resets each wrong value at the nearest field with a default and keeps everything else', () => {
    const config = edited((c) => {
      c.recentFiles = '/a.vel';
      c.hideConnectors = true;
      c.showHelp = 'yes';
      c.printOption = 3;
      c.printing.receipt.printerId = 'Kitchen';
      c.printing.receipt.image.dpi = 'high';
      c.printing.lp = 'none';
      c.printing.mqtt.qos = '1';
      c.printing.bluetooth.direct.fonts = null;
      c.compactWindowPosition = { x: 10 };
    });
    const repaired = repairWrongTypes(config);
    expect(repaired.map((entry) => entry.path).sort()).toEqual(
      [
        '/recentFiles',
        '/showHelp',
        '/printOption',
        '/printing/receipt/image/dpi',
        '/printing/lp',
        '/printing/mqtt/qos',
        '/printing/bluetooth/direct/fonts',
        '/compactWindowPosition',
      ].sort(),
    );
    expect(new Set(repaired.map((entry) => entry.key))).toEqual(
      new Set(['recentFiles', 'showHelp', 'printOption', 'printing', 'compactWindowPosition']),
    );
    expect(checkConfiguration(config)).toBe(true);
    expect(config.recentFiles).toEqual([]);
    expect(config.hideConnectors).toBe(true);
    expect(config.showHelp).toBe(true);
    expect(config.printOption).toBe('individual');
    expect(config.printing.receipt.printerId).toBe('Kitchen');
    expect(config.printing.receipt.image.dpi).toBe(203);
    expect(config.printing.lp).toEqual(defaults().printing.lp);
    expect(config.printing.mqtt.qos).toBe(0);
    expect(config.printing.bluetooth.direct.fonts).toEqual({ breadcrumbSize: 1, titleSize: 3, checklistSize: 2 });
    expect(config).not.toHaveProperty('compactWindowPosition');
  });

  test('a list holding a non-text becomes the empty list; a whole printing record of the wrong type its defaults', () => {
    const config = edited((c) => {
      c.recentFiles = ['/a.vel', 7];
      c.printing = 5;
    });
    repairWrongTypes(config);
    expect(config.recentFiles).toEqual([]);
    expect(config.printing).toEqual(defaults().printing);
  });

  test('leaves right-typed values outside their limits or lists as they are', () => {
    const config = edited((c) => {
      c.recentFiles = Array.from({ length: 12 }, (_, i) => `/${i}.vel`);
      c.updateChannel = 'nightly';
      c.printing.mode = 'fax';
      c.printing.files.image.dpi = 5000;
      c.printing.receipt.advanced.newline = '\n';
    });
    const before = structuredClone(config);
    expect(repairWrongTypes(config)).toEqual([]);
    expect(config).toEqual(before);
  });
});
