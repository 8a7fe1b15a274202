// @vitest-environment jsdom
import { runInAction, toJS } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DEFAULT_JSON_TEMPLATE } from '../../document/settings/schema';
import { createTestStore } from '../../document/testing';
import {
  buttonByText,
  choose,
  click,
  flush,
  maybeButton,
  setUp,
  tearDown,
  text,
  typeInto,
  waitFor,
  type Kit,
} from '../dialog/test-kit';
import { SettingsDialog } from './SettingsDialog';

let kit: Kit;
/** What the canvases were given: one record per putImageData. */
let drawn: { width: number; height: number }[];

beforeEach(async () => {
  drawn = [];
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    return {
      putImageData: (image: ImageData) => drawn.push({ width: image.width, height: image.height }),
      clearRect: () => undefined,
      drawImage: () => undefined,
    } as unknown as CanvasRenderingContext2D;
  } as never);
  kit = await setUp();
});
afterEach(async () => {
  await tearDown();
  vi.restoreAllMocks();
});

const printing = () => runInAction(() => toJS(kit.store.configuration.get('printing'))) as Record<string, any>;
/** The printing record as the settings file holds it. */
const persisted = () => (kit.host.host.stores.get('configuration.json')!.get('printing') as { value: Record<string, any> }).value;
const triggers = () => [...document.querySelectorAll('[role="combobox"]')];
const triggerShowing = (label: string) => triggers().find((trigger) => trigger.textContent?.trim() === label)!;
const inputByTitle = (title: string) => document.querySelector(`input[title="${title}"]`) as HTMLInputElement;
const rowControl = (label: string) => {
  const row = [...document.querySelectorAll('.settings-row')].find((node) => node.querySelector('label')?.textContent === label);
  if (!row) throw new Error(`no row "${label}"`);
  return row;
};

async function openOn(tab?: 'general' | 'interface' | 'printing', mode?: string) {
  runInAction(() => {
    if (mode) kit.store.configuration.setPrintingMode(mode as never);
    kit.store.ui.setSettingsDialog({ isOpen: true, ...(tab ? { activeTab: tab } : {}) });
  });
  await kit.render(<SettingsDialog />);
  await flush(20);
}

describe('the dialog frame', () => {
  test('three tabs; it opens on General, then on the tab last shown; closing keeps the tab', async () => {
    await openOn();
    const tabs = [...document.querySelectorAll('.settings-dialog__tab')].map((tab) => tab.textContent);
    expect(tabs).toEqual(['General', 'Interface', 'Printing']);
    expect(document.querySelector('.settings-dialog__tab--active')!.textContent).toBe('General');
    await click(buttonByText('Printing'));
    expect(text()).toContain('Mode');
    await click(document.querySelector('[aria-label="Close"]')!);
    expect(runInAction(() => ({ ...kit.store.ui.settingsDialog }))).toEqual({ isOpen: false, activeTab: 'printing' });
    runInAction(() => kit.store.ui.setSettingsDialog({ isOpen: true }));
    await flush();
    expect(document.querySelector('.settings-dialog__tab--active')!.textContent).toBe('Printing');
  });

  test('the mode select offers the five modes; choosing one swaps the panels', async () => {
    await openOn('printing', 'files');
    await choose(triggerShowing('PDF'), 'MQTT');
    expect(printing().mode).toBe('mqtt');
    expect(persisted().mode).toBe('mqtt');
    expect(text()).toContain('Broker URL');
    expect(text()).toContain('Live preview');
    expect(document.querySelectorAll('.settings-divider').length).toBeGreaterThanOrEqual(2);
    const options = [...document.querySelectorAll('[role="option"]')].map((option) => option.textContent);
    expect(options).toEqual([]);
    await click(triggerShowing('MQTT'));
    await waitFor(() => document.querySelectorAll('[role="option"]').length === 5, 'the list');
    expect([...document.querySelectorAll('[role="option"]')].map((option) => option.textContent)).toEqual([
      'Receipt Printer (USB)',
      'Receipt Printer (Bluetooth)',
      'Receipt Printer (Mac Alternative)',
      'MQTT',
      'PDF',
    ]);
  });

  test('a stored mode outside the five shows as itself with no panel', async () => {
    await openOn('printing', 'fax');
    expect(triggers()[0].textContent).toBe('fax');
    expect(document.querySelectorAll('.settings-row')).toHaveLength(0);
  });

  test('receipt printer: the print type swaps direct font sizes and image settings at once', async () => {
    await openOn('printing', 'receipt_printer');
    expect(text()).toContain('Title Font Size');
    expect(text()).not.toContain('Padding Left');
    await choose(triggerShowing('Direct (very fast)'), 'Image (customizable, all characters supported)');
    expect(printing().receipt.printType).toBe('image');
    expect(text()).toContain('Padding Left');
    expect(text()).not.toContain('Title Font Size');
    // The block was built anew: the printer list was fetched again.
    expect(kit.host.host.callsOf('get_all_printers').length).toBe(2);
  });
});

describe('each panel writes its controls to the settings file', () => {
  test('receipt printer: printer, model, direct size as a number, advanced options with the escape newline', async () => {
    kit.host.host.handle('get_all_printers', () => [{ name: 'TM-T20', state: 'READY', is_default: true }]);
    await openOn('printing', 'receipt_printer');
    await waitFor(() => triggers().length >= 4, 'the selects');
    await choose(triggers()[1], 'TM-T20');
    await choose(triggers()[2], 'Epson TM-T20III');
    await choose(triggerShowing('Large (3)'), 'Medium (2)');
    await click(rowControl('Advanced Options').querySelector('[role="switch"]')!);
    expect(text()).toContain('These settings are for advanced users.');
    await choose(triggerShowing('LF (\\n)'), 'CR+LF (\\r\\n)');
    await choose(triggerShowing('ESC/POS (Default)'), 'StarLine');
    const receipt = persisted().receipt;
    expect(receipt.printerId).toBe('TM-T20');
    expect(receipt.model).toBe('epson-tm-t20iii');
    expect(receipt.direct.fonts).toEqual({ breadcrumbSize: 1, titleSize: 2, checklistSize: 2 });
    expect(receipt.advanced).toMatchObject({ enabled: true, newline: '\\r\\n', language: 'star-line' });
    expect(receipt.advanced.newline).toHaveLength(4);
  });

  test('system printer: printer, prevent trim, image sizes and fonts; "No printers found" when there is none', async () => {
    await openOn('printing', 'lp_printer');
    await waitFor(() => triggerShowing('No printers found'), 'the empty list');
    await tearDown();
    kit = await setUp();
    kit.host.host.handle('get_all_printers', () => [
      { name: 'Office', state: 'READY', is_default: false },
      { name: 'Label', state: 'OFFLINE', is_default: true },
    ]);
    await openOn('printing', 'lp_printer');
    await waitFor(() => triggers().length === 2, 'the printer select');
    await choose(triggers()[1], 'Label');
    await click(rowControl('Prevent Trim').querySelector('[role="switch"]')!);
    await click(rowControl('Padding Left (mm)').querySelectorAll('button')[1]);
    await click(rowControl('Title').querySelectorAll('button')[1]);
    const lp = persisted().lp;
    expect(lp.printerId).toBe('Label');
    expect(lp.preventTrim).toBe(false);
    expect(lp.image.paddingLeftMm).toBe(4.5);
    expect(lp.image.fonts).toEqual({ breadcrumbSize: 12, titleSize: 19, checklistSize: 14 });
  });

  test('system printer: a failed printer list shows the error text and keeps the printer', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    kit.host.host.failCommand('get_all_printers', 'CUPS is not running');
    runInAction(() => kit.store.configuration.updatePrintingLp({ printerId: 'Office' }));
    await openOn('printing', 'lp_printer');
    await waitFor(() => text().includes('CUPS is not running'), 'the error');
    expect(console.error).toHaveBeenCalledWith('Failed to load printers:', 'CUPS is not running');
    expect(printing().lp.printerId).toBe('Office');
  });

  test('MQTT: broker, topic, QoS as a number, retain, username and template', async () => {
    await openOn('printing', 'mqtt');
    await typeInto(inputByTitle('MQTT broker url'), 'mqtts://broker:8883');
    await typeInto(inputByTitle('MQTT topic'), 'a');
    await typeInto(inputByTitle('MQTT topic'), 'ab');
    await choose(triggerShowing('QoS 0'), 'QoS 2');
    await click(rowControl('Retain').querySelector('[role="switch"]')!);
    await typeInto(inputByTitle('MQTT username'), 'printer');
    const area = document.querySelector('textarea')!;
    expect(area.value).toBe(DEFAULT_JSON_TEMPLATE);
    await typeInto(area, '');
    const mqtt = persisted().mqtt;
    expect(mqtt).toMatchObject({ brokerUrl: 'mqtts://broker:8883', topic: 'ab', qos: 2, retain: true, jsonTemplate: '' });
    expect(mqtt.auth).toEqual({ username: 'printer', password: '' });
    expect(triggerShowing('QoS 2')).toBeDefined();
    expect(area.placeholder).toBe('Enter your custom JSON template...');
  });

  test('PDF: the switch, the folder (cancel, choose, failure), page options and fonts into the whole image record', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await openOn('printing', 'files');
    await click(rowControl('Open PDF After Export').querySelector('[role="switch"]')!);
    await click(buttonByText('Choose\u2026'));
    await flush();
    expect(printing().files.outputDirectory).toBe('');
    kit.host.host.dialogAnswers.open.push('/home/me/tickets');
    await click(buttonByText('Choose\u2026'));
    await waitFor(() => inputByTitle('Output directory').value === '/home/me/tickets', 'the folder');
    expect(inputByTitle('Output directory').disabled).toBe(true);
    kit.host.host.failCommand('plugin:dialog|open', 'no portal', 1);
    await click(buttonByText('Choose\u2026'));
    await flush();
    expect(console.error).toHaveBeenCalledWith('Failed to pick directory:', 'no portal');
    expect(kit.host.host.callsOf('plugin:dialog|open').at(-1)!.args).toMatchObject({
      directory: true,
      multiple: false,
      title: 'Choose output directory',
    });
    await choose(triggerShowing('A4'), 'Legal');
    await choose(triggerShowing('2 x 4'), '2 x 8');
    await click(rowControl('Breadcrumb').querySelectorAll('button')[1]);
    const files = persisted().files;
    expect(files).toMatchObject({ openAfterExport: false, outputDirectory: '/home/me/tickets', pageFormat: 'Legal', tasksPerPage: '2x8' });
    expect(files.image).toEqual({
      dpi: 203,
      widthMm: 58,
      paddingLeftMm: 1.5,
      paddingRightMm: 1.5,
      paddingTopMm: 2,
      paddingBottomMm: 2,
      fonts: { breadcrumbSize: 13, titleSize: 18, checklistSize: 14 },
    });
  });

  test('MQTT image settings edit the MQTT image and no other mode\'s', async () => {
    await openOn('printing', 'mqtt');
    await click(rowControl('DPI').querySelectorAll('button')[1]);
    await click(rowControl('Checklist').querySelectorAll('button')[0]);
    const saved = persisted();
    expect(saved.mqtt.image.dpi).toBe(204);
    expect(saved.mqtt.image.fonts.checklistSize).toBe(13);
    expect(saved.receipt.image.dpi).toBe(203);
    expect(saved.lp.image.dpi).toBe(203);
  });

  test('after a restart the panels show the stored values and the dialog starts on General', async () => {
    await openOn('printing', 'mqtt');
    await typeInto(inputByTitle('MQTT topic'), 'todos/print');
    await choose(triggerShowing('QoS 0'), 'QoS 1');
    const host = kit.host.host;
    // A new page on the same settings file.
    const restarted = createTestStore();
    await waitFor(() => runInAction(() => restarted.configuration.isConfigLoaded), 'the settings');
    expect(runInAction(() => ({ ...restarted.ui.settingsDialog }))).toEqual({ isOpen: false, activeTab: 'general' });
    const mqtt = runInAction(() => toJS(restarted.configuration.get('printing').mqtt));
    expect(mqtt).toMatchObject({ topic: 'todos/print', qos: 1 });
    expect(host.stores.get('configuration.json')!.get('printing')).toBeDefined();
  });
});

describe('the live previews', () => {
  const leftmostText = () => {
    const sample = kit.surfaces.made.filter((surface) => surface.texts.some((call) => call.text.includes('Sample task')));
    const last = sample.at(-1)!;
    return Math.min(...last.texts.map((call) => call.x));
  };

  test('the PDF preview draws with the stored margins of the PDF tickets', async () => {
    await openOn('printing', 'files');
    await waitFor(() => drawn.length > 0, 'the preview');
    // 1.5 mm at 203 dpi.
    expect(leftmostText()).toBe(12);
  });

  test('the system-printer preview follows the stored margins', async () => {
    runInAction(() => kit.store.configuration.updatePrintingLpImage({ paddingLeftMm: 10 }));
    await openOn('printing', 'lp_printer');
    await waitFor(() => drawn.length > 0, 'the preview');
    expect(leftmostText()).toBe(80);
  });

  test('the canvas is shown at half its pixel size at most', async () => {
    await openOn('printing', 'mqtt');
    await waitFor(() => drawn.length > 0, 'the preview');
    const canvas = document.querySelector('.live-preview__canvas') as HTMLCanvasElement;
    expect(canvas.width).toBe(463);
    // jsdom lays nothing out: the box is 0 wide, so the width is at least 1 px.
    expect(canvas.style.width).toBe('1px');
    expect(maybeButton('Save')).toBeUndefined();
  });
});

describe('odd values in the settings file', () => {
  test.each(['receipt_printer', 'bluetooth_printer', 'lp_printer', 'mqtt', 'files'])(
    'mode %s: every panel shows them, nothing is written until a control changes',
    async (mode) => {
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      const odd = {
        dpi: '203',
        widthMm: 'wide',
        paddingLeftMm: null,
        fonts: { breadcrumbSize: '12', titleSize: -3 },
      };
      runInAction(() => {
        const store = kit.store.configuration as unknown as { config: Record<string, unknown> };
        store.config.printing = {
          mode,
          receipt: { printerId: 7, model: 'acme-9000', printType: 'direct', direct: { fonts: { titleSize: '3' } }, image: odd, advanced: { enabled: true, columns: '48', newline: '\n', language: 'basic' } },
          bluetooth: { deviceName: 42, printType: 'image', model: 'acme-9000', image: odd, advanced: { enabled: true } },
          lp: { printerId: ['x'], preventTrim: 'yes', image: odd },
          mqtt: { brokerUrl: `mqtt://${'h'.repeat(100_000)}:1883`, qos: '2', retain: 'no', auth: { username: 'u', password: '', token: 'extra' }, jsonTemplate: 'x'.repeat(200_000), image: odd },
          files: { outputDirectory: 'C:\\'.repeat(2000), pageFormat: 'A3', tasksPerPage: 12, image: odd },
        };
      });
      const writes = () => kit.host.host.callsOf('plugin:store|set').length;
      const before = writes();
      await openOn('printing');
      await flush(50);
      expect(document.querySelector('.printing-tab')).not.toBeNull();
      expect(writes()).toBe(before);
      if (mode === 'mqtt') {
        expect(triggerShowing('2')).toBeDefined();
        await typeInto(inputByTitle('MQTT username'), 'v');
        expect(persisted().mqtt.auth).toEqual({ username: 'v', password: '' });
      }
    },
  );
});
