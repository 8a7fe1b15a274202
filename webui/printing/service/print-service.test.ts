import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DRIVER_FAILURES, driverFailure, failureReason, type DriverName } from '../drivers/failure';
import { FilesPrinter } from '../drivers/files-printer';
import { LpImagePrinter } from '../drivers/lp-image-printer';
import { MqttPrinter } from '../drivers/mqtt-printer';
import {
  BluetoothDirectPrinter,
  BluetoothImagePrinter,
  ReceiptDirectPrinter,
  ReceiptImagePrinter,
} from '../drivers/receipt-drivers';
import { installFakeSurfaces, restoreSurfaces, type FakeSurfaces } from '../testing/fake-surface';
import { installPrintingHost, removePrintingHost, type PrintingHost } from '../testing/host';
import { PrintService } from './print-service';
import type { PrintingSettings } from './printing-settings';

let fake: PrintingHost;
let surfaces: FakeSurfaces;
beforeEach(() => {
  fake = installPrintingHost();
  surfaces = installFakeSurfaces();
});
afterEach(() => {
  removePrintingHost();
  restoreSurfaces();
  vi.restoreAllMocks();
});

const item = { id: 'a', title: 'A', checklist: [], breadcrumb: [] };

describe('printWithConfig dispatch', () => {
  test.each<[string, PrintingSettings, string]>([
    ['a receipt print type of neither kind', { mode: 'receipt_printer', receipt: { printType: 'pdf' } }, 'Receipt printer configuration is missing'],
    ['no receipt settings', { mode: 'receipt_printer' }, 'Receipt printer configuration is missing'],
    ['no Bluetooth settings', { mode: 'bluetooth_printer', bluetooth: null }, 'Bluetooth printer configuration is missing'],
    ['a Bluetooth print type of neither kind', { mode: 'bluetooth_printer', bluetooth: {} }, 'Bluetooth printer print type not configured'],
    ['no system-printer settings', { mode: 'lp_printer' }, 'LP printer configuration is missing'],
    ['no MQTT settings', { mode: 'mqtt' }, 'MQTT configuration is missing'],
    ['no PDF settings', { mode: 'files' }, 'Files configuration is missing'],
    ['an unknown mode', { mode: 'fax' }, 'Unknown print mode: fax'],
    ['no mode', {}, 'Unknown print mode: undefined'],
  ])('%s fails before anything is rendered or sent', async (_name, settings, message) => {
    await expect(new PrintService().printWithConfig([item], settings)).rejects.toThrow(new Error(message));
    expect(fake.host.calls).toHaveLength(0);
    expect(surfaces.made).toHaveLength(0);
  });

  test.each([
    ['receipt_printer', { receipt: { printType: 'direct' } }, ReceiptDirectPrinter],
    ['receipt_printer', { receipt: { printType: 'image' } }, ReceiptImagePrinter],
    ['bluetooth_printer', { bluetooth: { printType: 'direct' } }, BluetoothDirectPrinter],
    ['bluetooth_printer', { bluetooth: { printType: 'image' } }, BluetoothImagePrinter],
    ['lp_printer', { lp: {} }, LpImagePrinter],
    ['mqtt', { mqtt: {} }, MqttPrinter],
    ['files', { files: {} }, FilesPrinter],
  ])('%s %j gives its driver', (mode, parts, driver) => {
    expect(new PrintService().createDriver({ mode, ...parts })).toBeInstanceOf(driver);
  });

  test('configurations take the defaults the settings leave out', () => {
    const service = new PrintService();
    const defaults = { dpi: 203, widthMm: 58, fonts: { breadcrumbSize: 12, titleSize: 18, checklistSize: 14 }, forceBinaryColors: true };
    const bt = service.createDriver({ mode: 'bluetooth_printer', bluetooth: { printType: 'image', language: '', codepageMapping: '' } });
    expect((bt as BluetoothImagePrinter).config).toEqual({
      model: '',
      language: 'esc-pos',
      codepageMapping: 'default',
      imageConfig: defaults,
      advanced: undefined,
    });
    const direct = service.createDriver({ mode: 'receipt_printer', receipt: { printType: 'direct', direct: { fonts: { titleSize: 2 } } } });
    expect((direct as ReceiptDirectPrinter).config.fontSizes).toEqual({ breadcrumbSize: 1, titleSize: 2, checklistSize: 2 });
    const lp = service.createDriver({ mode: 'lp_printer', lp: { printerId: 'Office', image: { paddingLeftMm: 3 } } });
    expect((lp as LpImagePrinter).config).toEqual({ printerId: 'Office', preventTrim: true, imageConfig: { ...defaults, paddingLeftMm: 3 } });
    const mqtt = service.createDriver({ mode: 'mqtt', mqtt: { brokerUrl: 'mqtt://h', topic: 't', qos: 1, retain: false } });
    expect((mqtt as MqttPrinter).config.auth).toBeUndefined();
    expect((mqtt as MqttPrinter).config.jsonTemplate).toBeUndefined();
  });

  test('the settings copy is never changed', async () => {
    const freeze = <T>(value: T): T => {
      if (value && typeof value === 'object') {
        Object.values(value).forEach(freeze);
        Object.freeze(value);
      }
      return value;
    };
    const settings = freeze<PrintingSettings>({
      mode: 'receipt_printer',
      receipt: { printerId: 'P', model: 'epson-tm-t20iii', printType: 'image', image: { dpi: 0, fonts: { titleSize: 0 } }, advanced: { enabled: false } },
    });
    await new PrintService().printWithConfig([item], settings);
    expect(fake.host.callsOf('print')).toHaveLength(1);
  });
});

describe('driver failures', () => {
  test.each(Object.entries(DRIVER_FAILURES) as [DriverName, { line: string; prefix: string }][])(
    '%s: one console line, then its prefix and the reason',
    (driver, { line, prefix }) => {
      const log = vi.spyOn(console, 'error').mockImplementation(() => {});
      const error = driverFailure(driver, 'the reason');
      expect(error).toBeInstanceOf(Error);
      expect(error.message).toBe(prefix + 'the reason');
      expect(log).toHaveBeenCalledTimes(1);
      expect(log).toHaveBeenCalledWith(line, 'the reason');
    },
  );

  test.each([
    ['a text', 'Printer is disconnected', 'Printer is disconnected'],
    ['an Error', new Error('Width must be a multiple of 8'), 'Width must be a multiple of 8'],
    ['a record with a message', { message: 'from elsewhere' }, 'from elsewhere'],
    ['anything else', 42, 'Unknown error'],
    ['nothing', undefined, 'Unknown error'],
  ])('the reason of %s', (_name, error, reason) => {
    expect(failureReason(error)).toBe(reason);
  });
});
