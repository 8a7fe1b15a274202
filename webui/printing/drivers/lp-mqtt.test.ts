import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { PrintItem } from '../items/print-item';
import { PrintService } from '../service/print-service';
import type { PrintingSettings } from '../service/printing-settings';
import { installFakeSurfaces, restoreSurfaces, type FakeSurfaces } from '../testing/fake-surface';
import { installPrintingHost, removePrintingHost, type PrintingHost } from '../testing/host';
import { base64ToBytes, decodePng } from '../testing/png';
import { DEFAULT_MQTT_TEMPLATE, MqttPrinter } from './mqtt-printer';

let fake: PrintingHost;
let surfaces: FakeSurfaces;
beforeEach(() => {
  fake = installPrintingHost();
  surfaces = installFakeSurfaces();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  removePrintingHost();
  restoreSurfaces();
  vi.restoreAllMocks();
});

const margins = { paddingLeftMm: 4, paddingRightMm: 4, paddingTopMm: 2, paddingBottomMm: 2 };
/** A ticket of n one-line entries; with a breadcrumb and two entries it is 136 px high at 203 dpi. */
const ticket = (n: number, i = 0): PrintItem => ({
  id: `t${i}`,
  title: `Ticket ${i}`,
  checklist: Array.from({ length: n }, (_, k) => `entry ${k}`),
  breadcrumb: ['Home'],
});

const print = (settings: PrintingSettings, items: PrintItem[]) => new PrintService().printWithConfig(items, settings);
const failure = (settings: PrintingSettings, items: PrintItem[]) =>
  print(settings, items).then(
    () => {
      throw new Error('the print did not fail');
    },
    (error: Error) => error.message,
  );

describe('the system-printer driver', () => {
  const lp = (over: Record<string, unknown> = {}): PrintingSettings => ({
    mode: 'lp_printer',
    lp: { printerId: 'Capture', image: { dpi: 203, widthMm: 58, ...margins }, ...over },
  });
  const calls = () => fake.host.callsOf('print_image_to_printer').map((c) => c.args);

  test('one job per ticket, in order: 58 × 18 mm for 464 × 136 px, black and white with a black bottom row', async () => {
    await print(lp(), [ticket(2, 0), ticket(3, 1), ticket(2, 2)]);
    const sent = calls();
    expect(sent.map((a) => [a.printerName, a.widthMm, a.heightMm])).toEqual([
      ['Capture', 58, 18],
      ['Capture', 58, 21],
      ['Capture', 58, 18],
    ]);
    const png = await decodePng(Uint8Array.from(sent[0].pngData as number[]));
    expect([png.width, png.height]).toEqual([464, 136]);
    expect(png.data.every((v, i) => (i % 4 === 3 ? v === 255 : v === 0 || v === 255))).toBe(true);
    const bottom = png.data.subarray(135 * 464 * 4);
    expect(bottom.every((v, i) => (i % 4 === 3 ? v === 255 : v === 0))).toBe(true);
  });

  test('a width of 57.5 mm goes out as 58; preventTrim off leaves the bottom row white', async () => {
    await print(lp({ preventTrim: false, image: { dpi: 203, widthMm: 57.5, ...margins } }), [ticket(2)]);
    const [args] = calls();
    expect(args.widthMm).toBe(58);
    const png = await decodePng(Uint8Array.from(args.pngData as number[]));
    expect(png.width).toBe(456);
    expect(png.data.subarray((png.height - 1) * png.width * 4).every((v) => v === 255)).toBe(true);
  });

  test('the error image goes out as 26 × 13 mm', async () => {
    surfaces.refuseWhen = (surface) => surface.width === 464;
    await print(lp(), [ticket(2)]);
    const [args] = calls();
    expect([args.widthMm, args.heightMm]).toEqual([26, 13]);
    expect((await decodePng(Uint8Array.from(args.pngData as number[]))).width).toBe(200);
  });

  test('a refusal of ticket 3 stops the print: no fourth job, the prefixed reason', async () => {
    let n = 0;
    fake.host.handle('print_image_to_printer', () => {
      n += 1;
      if (n === 3) throw 'Printers lib print failed: client-error-not-possible';
      return null;
    });
    const message = await failure(lp(), [0, 1, 2, 3, 4].map((i) => ticket(1, i)));
    expect(message).toBe('LP image printing failed: Printers lib print failed: client-error-not-possible');
    expect(calls()).toHaveLength(3);
    expect(console.error).toHaveBeenCalledWith('Failed to print images via lp:', 'Printers lib print failed: client-error-not-possible');
  });

  test('no encoder for PNG files fails with its reason', async () => {
    surfaces.encodeFails = true;
    expect(await failure(lp(), [ticket(1)])).toBe('LP image printing failed: Failed to create PNG blob');
  });
});

describe('the MQTT driver', () => {
  const mqtt = (over: Record<string, unknown> = {}): PrintingSettings => ({
    mode: 'mqtt',
    mqtt: {
      brokerUrl: 'mqtt://127.0.0.1:1883',
      topic: 'tickets',
      qos: 1,
      retain: true,
      image: { dpi: 203, widthMm: 58, ...margins },
      ...over,
    },
  });
  const batches = () => fake.host.callsOf('send_mqtt_messages_batch').map((c) => c.args);

  test('the default template, byte for byte', () => {
    expect(DEFAULT_MQTT_TEMPLATE).toBe(
      '{\n  "data_type": "png",\n  "data_base64": "${image_base64}",\n  "paper_type": 0,\n' +
        '  "paper_width_mm": ${paper_width_mm},\n  "paper_height_mm": ${paper_height_mm},\n  "cut_paper": 1\n}',
    );
  });

  test('five tickets: one call with five messages in ticket order and a pause of 100 ms', async () => {
    await print(mqtt(), [1, 2, 3, 4, 5].map((n) => ticket(n, n)));
    const [args] = batches();
    expect(batches()).toHaveLength(1);
    expect(Object.keys(args)).toEqual(['brokerUrl', 'topic', 'messages', 'qos', 'retain', 'delayMs']);
    expect([args.brokerUrl, args.topic, args.qos, args.retain, args.delayMs]).toEqual(['mqtt://127.0.0.1:1883', 'tickets', 1, true, 100]);
    const heights = (args.messages as string[]).map((m) => JSON.parse(m).paper_height_mm);
    expect(heights).toEqual([...heights].sort((a, b) => a - b));
    expect(new Set(heights).size).toBe(5);
    expect(console.log).toHaveBeenCalledWith('Successfully sent 5 messages via MQTT');
  });

  test('a 58 mm ticket 43 mm long: the default text with the PNG, 58 and 43', async () => {
    // 16 + 23.4 + 12 + 11 × 19.6 + 10 × 4 + 32 px = 339 px = 42.4 mm, 43 mm upward.
    const item = { ...ticket(11), breadcrumb: [] };
    await print(mqtt({ image: { dpi: 203, widthMm: 58, ...margins, paddingBottomMm: 4 } }), [item]);
    const [message] = batches()[0].messages as string[];
    const base64 = JSON.parse(message).data_base64 as string;
    expect(message).toBe(
      DEFAULT_MQTT_TEMPLATE.replace('${image_base64}', base64).replace('${paper_width_mm}', '58').replace('${paper_height_mm}', '43'),
    );
    const png = await decodePng(base64ToBytes(base64));
    expect([png.width, png.height]).toEqual([463, 344]);
  });

  test('the error image: sizes from its pixels at the configured resolution', async () => {
    surfaces.refuseWhen = (surface) => surface.width === 463;
    await print(mqtt({ jsonTemplate: '${paper_width_mm}x${paper_height_mm}' }), [ticket(1)]);
    expect(batches()[0].messages).toEqual(['25.02463054187192x12.51231527093596']);
  });

  test.each([
    ['"${timestamp}" twice gets one value', '${timestamp}/${timestamp}', (m: string) => m.split('/')[0] === m.split('/')[1] && /^\d+$/.test(m.split('/')[0])],
    ['another placeholder stays as it is', '${other} ${paper_width_mm}', (m: string) => m === '${other} 58'],
    ['a template without placeholders', '{"fixed": true}', (m: string) => m === '{"fixed": true}'],
    ['an empty template stays empty', '', (m: string) => m === ''],
    ['replacement is plain text', '$& ${paper_width_mm} $1', (m: string) => m === '$& 58 $1'],
  ])('%s', async (_name, jsonTemplate, check) => {
    await print(mqtt({ jsonTemplate }), [ticket(1, 0), ticket(1, 1)]);
    const messages = batches()[0].messages as string[];
    expect(messages.every(check)).toBe(true);
  });

  test('the timestamp is the time of each message', async () => {
    const printer = new MqttPrinter({
      brokerUrl: 'b',
      topic: 't',
      qos: 0,
      retain: false,
      jsonTemplate: '${timestamp}',
      imageConfig: { dpi: 203, widthMm: 58, fonts: { breadcrumbSize: 12, titleSize: 18, checklistSize: 14 } },
    });
    printer.now = () => 1764605000123;
    await printer.print([ticket(1)]);
    expect(batches()[0].messages).toEqual(['1764605000123']);
  });

  test.each([
    ['no auth record: no credentials and no look-up', undefined, 'ignored', undefined, 0],
    ['a stored password is used as it is', { username: 'u', password: 'kept' }, 'ignored', { username: 'u', password: 'kept' }, 0],
    ['an empty password is read from the credential store', { username: 'u', password: '' }, 'secret', { username: 'u', password: 'secret' }, 1],
    ['an empty store gives the empty text', { username: '', password: '' }, null, { username: '', password: '' }, 1],
  ])('%s', async (_name, auth, stored, sent, lookups) => {
    fake.mqttPassword = stored;
    await print(mqtt(auth ? { auth } : {}), [ticket(1)]);
    const [args] = batches();
    expect(args.auth).toEqual(sent);
    expect('auth' in args).toBe(sent !== undefined);
    expect(fake.host.callsOf('get_mqtt_password')).toHaveLength(lookups);
  });

  test.each([
    ['the credential store failing', 'get_mqtt_password', 'The name org.freedesktop.secrets was not provided by any .service files'],
    ['the broker refusing', 'send_mqtt_messages_batch', 'Failed to publish 1 message(s): #1: payload too large'],
  ])('%s fails the print with the reason', async (_name, command, reason) => {
    fake.host.failCommand(command, reason);
    expect(await failure(mqtt({ auth: { username: 'u', password: '' } }), [ticket(1)])).toBe('MQTT printing failed: ' + reason);
    expect(console.error).toHaveBeenCalledWith('Failed to send images via MQTT:', reason);
    if (command === 'get_mqtt_password') expect(batches()).toHaveLength(0);
  });
});
