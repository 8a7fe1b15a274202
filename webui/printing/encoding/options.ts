// The encoder options of the receipt-printer drivers, from the configured
// model and the advanced settings.

import type { EncoderOptions } from './receipt-encoder';

/** The advanced settings as stored (a hand-edited file may hold anything). */
export interface AdvancedSettings {
  enabled?: unknown;
  language?: unknown;
  columns?: unknown;
  feedBeforeCut?: unknown;
  newline?: unknown;
  imageMode?: unknown;
}

/** The stored escape texts of `newline`, and the line ends they stand for. */
const NEWLINES: Record<string, string> = {
  '\\n': '\n',
  '\\r\\n': '\r\n',
};

export function newlineOf(stored: unknown): string | undefined {
  return typeof stored === 'string' && Object.prototype.hasOwnProperty.call(NEWLINES, stored) ? NEWLINES[stored] : undefined;
}

const present = (value: unknown) => value !== undefined && value !== null;
const nonEmpty = (value: unknown): value is string => typeof value === 'string' && value !== '';

function applyAdvanced(options: EncoderOptions, advanced: AdvancedSettings | undefined, withLanguage: boolean): void {
  if (!advanced || advanced.enabled !== true) return;
  if (withLanguage && nonEmpty(advanced.language)) options.language = advanced.language;
  if (present(advanced.columns) && advanced.columns !== 0) options.columns = advanced.columns as number;
  if (present(advanced.feedBeforeCut)) options.feedBeforeCut = advanced.feedBeforeCut as number;
  const newline = newlineOf(advanced.newline);
  if (newline !== undefined) options.newline = newline;
  if (nonEmpty(advanced.imageMode)) options.imageMode = advanced.imageMode;
}

/** A receipt printer on the system's spooler: the advanced language is used; no mapping is set. */
export function usbEncoderOptions(model: string, advanced: AdvancedSettings | undefined): EncoderOptions {
  const options: EncoderOptions = { printerModel: model };
  applyAdvanced(options, advanced, true);
  return options;
}

/** A Bluetooth printer: language and mapping always as the printer reported them. */
export function bluetoothEncoderOptions(
  model: string,
  language: string,
  codepageMapping: string,
  advanced: AdvancedSettings | undefined,
): EncoderOptions {
  const options: EncoderOptions = { printerModel: model, language, codepageMapping };
  applyAdvanced(options, advanced, false);
  return options;
}
