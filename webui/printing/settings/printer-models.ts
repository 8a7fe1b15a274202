// The receipt printer models that the settings offer, keyed by the command
// encoder's own model ids, their makers, and the option lists of the
// receipt and Bluetooth panels.

import type { SelectItem } from '../../view/settings-form';

export interface PrinterBrand {
  value: string;
  label: string;
}

export interface PrinterModel {
  brand: string;
  label: string;
  /** The encoder's model id. */
  value: string;
  tested: boolean;
  tutorial_mac?: string;
  tutorial_windows?: string;
  tutorial_linux?: string;
}

const brands = ['Bixolon', 'Citizen', 'Epson', 'Fujitsu', 'HP', 'Metapace', 'Star', 'Xprinter', 'Youku', 'Generic'];

export const PRINTER_BRANDS: readonly PrinterBrand[] = brands.map((name) => ({ value: name, label: name }));

const model = (value: string, label: string, brand: string, tested = false): PrinterModel => ({ brand, label, value, tested });

export const PRINTER_MODELS: readonly PrinterModel[] = [
  model('bixolon-srp350', 'Bixolon SRP-350', 'Bixolon'),
  model('bixolon-srp350iii', 'Bixolon SRP-350III', 'Bixolon'),
  model('citizen-ct-s310ii', 'Citizen CT-S310II', 'Citizen'),
  model('epson-tm-m30ii', 'Epson TM-m30II', 'Epson'),
  model('epson-tm-m30iii', 'Epson TM-m30III', 'Epson'),
  model('epson-tm-p20ii', 'Epson TM-P20II', 'Epson'),
  model('epson-tm-t20ii', 'Epson TM-T20II', 'Epson', true),
  {
    ...model('epson-tm-t20iii', 'Epson TM-T20III', 'Epson', true),
    tutorial_mac: 'epson-tm-t20iii-mac',
    tutorial_windows: 'epson-tm-t20iii-windows',
  },
  model('epson-tm-t20iv', 'Epson TM-T20IV', 'Epson'),
  model('epson-tm-t70', 'Epson TM-T70', 'Epson'),
  model('epson-tm-t70ii', 'Epson TM-T70II', 'Epson'),
  model('epson-tm-t88ii', 'Epson TM-T88II', 'Epson'),
  model('epson-tm-t88iii', 'Epson TM-T88III', 'Epson'),
  model('epson-tm-t88iv', 'Epson TM-T88IV', 'Epson'),
  model('epson-tm-t88v', 'Epson TM-T88V', 'Epson'),
  model('epson-tm-t88vi', 'Epson TM-T88VI', 'Epson'),
  model('epson-tm-t88vii', 'Epson TM-T88VII', 'Epson'),
  model('fujitsu-fp1000', 'Fujitsu FP-1000', 'Fujitsu'),
  model('hp-a779', 'HP A779', 'HP'),
  model('metapace-t1', 'Metapace T-1', 'Metapace'),
  model('mpt-ii', 'MPT-II', 'Generic'),
  model('pos-5890', 'POS-5890', 'Generic'),
  model('pos-8360', 'POS-8360', 'Generic'),
  model('star-mc-print2', 'Star mC-Print2', 'Star'),
  model('star-mpop', 'Star mPOP', 'Star'),
  model('star-sm-l200', 'Star SM-L200', 'Star'),
  model('star-tsp100iii', 'Star TSP100III', 'Star'),
  model('star-tsp100iv', 'Star TSP100IV', 'Star'),
  model('star-tsp650', 'Star TSP650', 'Star'),
  model('star-tsp650ii', 'Star TSP650II', 'Star'),
  model('xprinter-xp-n160ii', 'Xprinter XP-N160II', 'Xprinter'),
  model('xprinter-xp-t80q', 'Xprinter XP-T80Q', 'Xprinter'),
  model('youku-58t', 'Youku 58T', 'Youku'),
];

export interface PrinterModelGroup {
  brand: PrinterBrand;
  models: PrinterModel[];
}

/** The models by maker, makers in label order, models in table order; makers without models left out. */
export function groupPrinterModels(models: readonly PrinterModel[] = PRINTER_MODELS): PrinterModelGroup[] {
  const byBrand = new Map<string, PrinterModel[]>();
  for (const entry of models) {
    const list = byBrand.get(entry.brand) ?? [];
    list.push(entry);
    byBrand.set(entry.brand, list);
  }
  return [...PRINTER_BRANDS]
    .sort((a, b) => a.label.localeCompare(b.label))
    .filter((brand) => (byBrand.get(brand.value) ?? []).length > 0)
    .map((brand) => ({ brand, models: byBrand.get(brand.value)! }));
}

export const DIRECT_FONT_SIZE_OPTIONS: readonly SelectItem<number>[] = [
  { label: 'Small (1)', value: 1 },
  { label: 'Medium (2)', value: 2 },
  { label: 'Large (3)', value: 3 },
];

export const PRINT_TYPE_OPTIONS: readonly SelectItem<string>[] = [
  { label: 'Direct (very fast)', value: 'direct' },
  { label: 'Image (customizable, all characters supported)', value: 'image' },
];

export const PRINTER_LANGUAGE_OPTIONS: readonly SelectItem<string>[] = [
  { label: 'ESC/POS (Default)', value: 'esc-pos', description: 'Most common receipt printer language' },
  { label: 'StarPRNT', value: 'star-prnt', description: 'Star Micronics printers' },
  { label: 'StarLine', value: 'star-line', description: 'Star Micronics line mode' },
];

/** The stored newline is an escape text (backslash and n), not a control character. */
export const NEWLINE_OPTIONS: readonly SelectItem<string>[] = [
  { label: 'LF (\\n)', value: '\\n' },
  { label: 'CR+LF (\\r\\n)', value: '\\r\\n' },
];

export const IMAGE_MODE_OPTIONS: readonly SelectItem<string>[] = [
  { label: 'Column (Default)', value: 'column', description: 'For newer printers' },
  { label: 'Raster', value: 'raster', description: 'For older printers' },
];
