import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { PrintItem } from '../items/print-item';
import { PrintService } from '../service/print-service';
import type { PrintingSettings } from '../service/printing-settings';
import { installFakeSurfaces, restoreSurfaces } from '../testing/fake-surface';
import { installPrintingHost, removePrintingHost, type PrintingHost } from '../testing/host';
import { resolveCodepageMapping } from './receipt-encoder';

type Part = string | { text: string };
const t = (text: string): Part => ({ text });
/** Bytes from hexadecimal groups and texts. */
function bytes(...parts: Part[]): number[] {
  const out: number[] = [];
  for (const part of parts) {
    if (typeof part === 'string') out.push(...part.split(/\s+/).filter(Boolean).map((h) => parseInt(h, 16)));
    else out.push(...Array.from(new TextEncoder().encode(part.text)));
  }
  return out;
}
const joinLines = (lines: Part[][], end: string) => lines.flatMap((line) => [...bytes(...line), ...bytes(end)]);

const INIT = '1B 40 1C 2E 1B 4D 00';
const LF_CR = '0A 0D';

// Breadcrumb Home, title Buy milk, checklist Eggs, default sizes, 48 columns, feed 4.
const goldenLines = (withInit = true): Part[][] => [
  [withInit ? INIT : '', '1B 74 00', t('Home >')],
  ['1D 21 22 1B 74 00', t('Buy milk'), '1D 21 00'],
  ['1D 21 00'],
  ['1D 21 11 1B 74 00', t('[ ] Eggs'), '1D 21 00'],
  ['1D 21 00'],
  [],
  [],
  [],
  [],
  [],
  ['1D 56 00'],
];

const milk: PrintItem = { id: 'm', title: 'Buy milk', checklist: ['Eggs'], breadcrumb: ['Home'] };
const twoEntries: PrintItem = { ...milk, checklist: ['Eggs', 'Milk'] };
const only = (title: string): PrintItem => ({ id: 'x', title, checklist: [], breadcrumb: [] });

const usb = (receipt: Record<string, unknown> = {}): PrintingSettings => ({
  mode: 'receipt_printer',
  receipt: { printerId: 'TM-T20', model: 'epson-tm-t20iii', printType: 'direct', ...receipt },
});
const bluetooth = (settings: Record<string, unknown> = {}): PrintingSettings => ({
  mode: 'bluetooth_printer',
  bluetooth: { deviceId: '0A:1B:2C:3D:4E:01', model: 'epson-tm-t20iii', language: 'esc-pos', codepageMapping: 'epson', printType: 'direct', ...settings },
});
const advanced = (over: Record<string, unknown> = {}) => ({
  enabled: true,
  language: 'esc-pos',
  columns: 48,
  feedBeforeCut: 4,
  newline: '\\n',
  imageMode: 'column',
  ...over,
});

let fake: PrintingHost;
beforeEach(() => {
  fake = installPrintingHost();
  installFakeSurfaces();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  removePrintingHost();
  restoreSurfaces();
  vi.restoreAllMocks();
});

async function printed(settings: PrintingSettings, items: PrintItem[] = [milk]): Promise<number[]> {
  await new PrintService().printWithConfig(items, settings);
  const command = settings.mode === 'bluetooth_printer' ? 'print_bluetooth' : 'print';
  const calls = fake.printed(command);
  expect(calls).toHaveLength(1);
  return Array.from(calls[0]);
}

async function failure(settings: PrintingSettings, items: PrintItem[] = [milk]): Promise<string> {
  try {
    await new PrintService().printWithConfig(items, settings);
  } catch (error) {
    return (error as Error).message;
  }
  throw new Error('the print did not fail');
}


describe('the text drivers', () => {
  test('the golden ticket, byte for byte, to the printer named in the settings', async () => {
    expect(await printed(usb())).toEqual(joinLines(goldenLines(), LF_CR));
    expect(fake.host.callsOf('print')[0].args.printer).toBe('TM-T20');
  });

  test.each([
    ['a second ticket starts with its first text line', usb(), [milk, milk], joinLines([...goldenLines(), ...goldenLines(false)], LF_CR)],
    [
      'a ticket without breadcrumb and checklist: title, the size line, an empty line, the feed and the cut',
      usb(),
      [only('Call Bob')],
      joinLines([[INIT, '1D 21 22 1B 74 00', t('Call Bob'), '1D 21 00'], ['1D 21 00'], [], [], [], [], [], ['1D 56 00']], LF_CR),
    ],
    ['advanced "\\r\\n": CR LF after every line, feed lines too', usb({ advanced: advanced({ newline: '\\r\\n' }) }), [milk], joinLines(goldenLines(), '0D 0A')],
    ['advanced "\\n": LF after every line', usb({ advanced: advanced({ newline: '\\n' }) }), [milk], joinLines(goldenLines(), '0A')],
    ['advanced columns 0 and an empty newline: the model\'s', usb({ advanced: advanced({ columns: 0, newline: '' }) }), [milk], joinLines(goldenLines(), LF_CR)],
    ['advanced off: the model\'s LF alone for "hp-a779"', usb({ model: 'hp-a779' }), [milk], joinLines(goldenLines(), '0A')],
    [
      'advanced off: "mpt-ii" feeds nothing, the cut follows the last empty line',
      usb({ model: 'mpt-ii' }),
      [only('Call Bob')],
      joinLines([[INIT, '1D 21 22 1B 74 00', t('Call Bob'), '1D 21 00'], ['1D 21 00'], [], ['1D 56 00']], LF_CR),
    ],
    [
      'advanced feed 0 and 32 columns win over the model',
      usb({ advanced: advanced({ feedBeforeCut: 0, newline: '' }) }),
      [only('Call Bob')],
      joinLines([[INIT, '1D 21 22 1B 74 00', t('Call Bob'), '1D 21 00'], ['1D 21 00'], [], ['1D 56 00']], LF_CR),
    ],
  ])('%s', async (_name, settings, items, expected) => {
    expect(await printed(settings, items)).toEqual(expected);
  });

  test('a title longer than a line at 3 × 3 and 48 columns: lines of at most 16, each with its own sizes', async () => {
    const title = 'Remember to water the plants on the balcony every morning';
    const block = await printed(usb(), [only(title)]);
    // Lines of the form [initialize] GS ! 0x22, ESC t 0, text, GS ! 0.
    const pattern = /(?:\x1b@\x1c\.\x1bM\x00)?\x1d!"\x1bt\x00([^\x1b\x1d]*)\x1d!\x00\n\r/g;
    const lines = [...String.fromCharCode(...block).matchAll(pattern)].map((m) => m[1]);
    expect(lines.length).toBeGreaterThan(3);
    expect(lines.every((line) => line.length <= 16)).toBe(true);
    expect(lines.join(' ')).toBe(title);
  });

  test('a character that no code page holds prints "?"; control characters too, one "?" for an emoji', async () => {
    const block = await printed(usb(), [only('A\u001bB\u0000C\u2603D😀E\tF')]);
    expect(block.slice(7, 13)).toEqual(bytes('1D 21 22 1B 74 00'));
    expect(block.slice(13, 13 + 11)).toEqual(bytes(t('A?B?C?D?E F')));
  });

  test('right-to-left text, a 10,000-character word and empty texts print without trouble', async () => {
    const items = [only('שלום עולם'), only('x'.repeat(10_000)), { id: 'e', title: '', checklist: [''], breadcrumb: [''] }];
    const block = await printed(usb(), items);
    expect(block.filter((b) => b === 0x78)).toHaveLength(10_000);
    expect(block.filter((b, i) => b === 0x1d && block[i + 1] === 0x56)).toHaveLength(3);
  });

  test('USB with advanced settings on: ESC/POS for a Star model, with the Star code-page list', async () => {
    // Greek is in the "epson" list (cp851 is number 11), not in the ESC/POS "star" list.
    const star = await printed(usb({ model: 'star-tsp100iii', advanced: advanced() }), [only('λ')]);
    expect(star.slice(0, 7)).toEqual(bytes(INIT));
    expect(star.slice(7, 14)).toEqual(bytes('1D 21 22 1B 74 00 3F'));
    fake.host.calls.length = 0;
    const epson = await printed(usb({ advanced: advanced() }), [only('λ')]);
    expect(epson.slice(7, 13)).toEqual(bytes('1D 21 22 1B 74 0B'));
  });

  test.each([
    ['columns 40', { columns: 40 }, 'The width of the paper must me either 32, 35, 42, 44 or 48 columns'],
    ['a Star language for an Epson model', { language: 'star-prnt' }, 'Unknown codepage mapping'],
  ])('advanced %s fails the print', async (_name, change, reason) => {
    expect(await failure(usb({ advanced: advanced(change) }))).toBe('Direct printing failed: ' + reason);
    expect(await failure(usb({ printType: 'image', advanced: advanced(change) }))).toBe('Image printing failed: ' + reason);
    expect(fake.printed()).toHaveLength(0);
  });

  test.each([
    ['an unknown model', usb({ model: 'epson-tm-t1000' }), 'Direct printing failed: Unknown printer model'],
    ['an empty Bluetooth model', bluetooth({ model: '' }), 'Bluetooth direct printing failed: Unknown printer model'],
    ['an unknown mapping', bluetooth({ codepageMapping: 'klingon' }), 'Bluetooth direct printing failed: Unknown codepage mapping'],
    ['a title size of 9', usb({ direct: { fonts: { titleSize: 9 } } }), 'Direct printing failed: Width must be between 1 and 8'],
  ])('%s fails with the driver prefix', async (_name, settings, message) => {
    expect(await failure(settings)).toBe(message);
    expect(fake.host.calls).toHaveLength(0);
  });

  test('the native refusal passes through under the prefix', async () => {
    fake.host.failCommand('print', "Printer 'Gone' not found. Available printers: [\"Office\"]");
    expect(await failure(usb({ printerId: 'Gone' }))).toBe('Direct printing failed: Printer \'Gone\' not found. Available printers: ["Office"]');
    expect(console.error).toHaveBeenCalledWith('Failed to print directly to receipt printer:', "Printer 'Gone' not found. Available printers: [\"Office\"]");
  });

  test('a text or null font size takes its default', async () => {
    const block = await printed(usb({ direct: { fonts: { breadcrumbSize: null, titleSize: 'big', checklistSize: 2 } } }));
    expect(block).toEqual(joinLines(goldenLines(), LF_CR));
  });
});

describe('Bluetooth code-page mappings', () => {
  test.each([
    ['zjiang', 'epson-tm-t20iii', 'zijang'],
    ['default', 'epson-tm-t88ii', 'epson/legacy'],
    ['default', 'star-tsp650', 'star'],
    ['epson', 'star-tsp650', 'epson'],
    ['default', 'no-such-model', 'default'],
  ])('%s with model %s is %s', (name, model, resolved) => {
    expect(resolveCodepageMapping(name, model)).toBe(resolved);
  });

  test('"zjiang" and the stored "default" encode: Greek from each printer\'s own list', async () => {
    // Greek: cp737 is number 24 in the zjiang list; cp851 is number 11 in the epson list.
    const zjiang = await printed(bluetooth({ codepageMapping: 'zjiang', model: 'pos-5890' }), [only('λ')]);
    expect(zjiang.slice(7, 13)).toEqual(bytes('1D 21 22 1B 74 18'));
    fake.host.calls.length = 0;
    const own = await printed(bluetooth({ codepageMapping: 'default', model: 'epson-tm-p20ii' }), [only('λ')]);
    expect(own.slice(7, 13)).toEqual(bytes('1D 21 22 1B 74 0B'));
  });

  test('empty language and mapping are taken as "esc-pos" and "default"', async () => {
    const block = await printed(bluetooth({ language: '', codepageMapping: '' }));
    expect(block).toEqual(joinLines(goldenLines(), LF_CR).slice(0, block.length));
    expect(block.slice(-5)).toEqual(bytes('1D 56 00', LF_CR));
  });

  test('Star Line for a Star model: the Star commands', async () => {
    const block = await printed(bluetooth({ model: 'star-tsp650', language: 'star-line', codepageMapping: 'default' }), [only('Hi')]);
    expect(block.slice(0, 3)).toEqual(bytes('1B 40 18'));
    expect(block.slice(3, 7)).toEqual(bytes('1B 69 02 02'));
    expect(block.slice(-5)).toEqual(bytes('1B 64 00', LF_CR));
  });
});

describe('the image drivers', () => {
  test('"pos-5890" writes each ticket in raster form: a 464 × 136 bitmap is 8 header bytes and 7,888 of rows', async () => {
    const block = await printed(usb({ model: 'pos-5890', printType: 'image' }), [twoEntries]);
    // The initialize commands form a line of their own.
    expect(block.slice(0, 9)).toEqual(bytes(INIT, LF_CR));
    expect(block.slice(9, 17)).toEqual(bytes('1D 76 30 00 3A 00 88 00'));
    const rows = block.slice(17, 17 + 7888);
    expect(rows.some((b) => b !== 0)).toBe(true);
    // Then the line end, the model's one feed line and the cut.
    expect(block.slice(17 + 7888)).toEqual(bytes(LF_CR, LF_CR, '1D 56 00', LF_CR));
  });

  test('the Bluetooth image driver sends its bitmaps in column form by default', async () => {
    const block = await printed(bluetooth({ printType: 'image', image: { dpi: 203, widthMm: 58 } }), [milk]);
    expect(fake.host.callsOf('print')).toHaveLength(0);
    expect(block.slice(9, 12)).toEqual(bytes('1B 33 24'));
    expect(block.slice(12, 17)).toEqual(bytes('1B 2A 21 D0 01'));
  });

  test('a ticket that fails to render fails the image print: the error image is 100 px high', async () => {
    installFakeSurfaces().refuseWhen = (surface) => surface.width === 464;
    expect(await failure(usb({ printType: 'image' }))).toBe('Image printing failed: Height must be a multiple of 8');
    expect(fake.printed()).toHaveLength(0);
  });

  test('a text dpi and null fonts in the image settings print at the defaults', async () => {
    const block = await printed(usb({ model: 'pos-5890', printType: 'image', image: { dpi: 'x', fonts: null, widthMm: 58 } }), [twoEntries]);
    expect(block.slice(9, 17)).toEqual(bytes('1D 76 30 00 3A 00 88 00'));
  });
});
