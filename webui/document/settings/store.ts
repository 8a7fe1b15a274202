// The user's settings in memory for the whole run. They are loaded once from
// "configuration.json" through the host's key-value store, every change made
// through `set` is tested against the schema, changed keys are written back
// and the file is saved 300 ms after the first pending change.
//
// When the store cannot be opened, a key cannot be written or the file cannot
// be saved, the user is told once and the changes stay in memory; every later
// change tries again (reopening the store, rewriting the keys not yet written).

import { action, actionBound, makeObservable, observable, observableRef, runInAction, toJS } from 'mobx';
import { dialog, StoreFile } from '../../host/commands';
import {
  checkConfiguration,
  cleanConfiguration,
  CONFIGURATION_FILE,
  CONFIGURATION_KEYS,
  configurationErrors,
  createDefaultConfiguration,
  fillConfigurationDefaults,
  keyErrors,
  repairWrongTypes,
  type BluetoothAdvancedConfig,
  type BluetoothConfig,
  type Configuration,
  type ConfigurationError,
  type ConfigurationKey,
  type DirectConfig,
  type DirectFontsConfig,
  type FilesConfig,
  type ImageConfig,
  type ImageFontsConfig,
  type LpConfig,
  type MqttConfig,
  type PrintingConfig,
  type ReceiptAdvancedConfig,
  type ReceiptConfig,
} from './schema';
import { errorText } from '../validation';
import { IMAGE_DEFAULTS } from './image-defaults';

/** Tells the user about a settings problem; the store calls it at most once per failure episode. */
export type SettingsProblemNotifier = (message: string) => void;

export function settingsProblemMessage(error: unknown): string {
  return (
    `Your settings could not be opened or saved (${errorText(error)}). ` +
    'Changes are kept until the application closes, and saving is tried again with each change.'
  );
}

/** The default way to tell the user: the host's message box. */
export const showSettingsProblem: SettingsProblemNotifier = (message) => {
  try {
    dialog.message(message, { kind: 'warning' }).catch(() => undefined);
  } catch {
    // Outside the application's shell there is nobody to tell.
  }
};

type PrintingRecordName = 'files' | 'receipt' | 'mqtt' | 'lp' | 'bluetooth';

const IMAGE_RECORD_OF_MODE: Record<string, PrintingRecordName> = {
  receipt_printer: 'receipt',
  bluetooth_printer: 'bluetooth',
  mqtt: 'mqtt',
  files: 'files',
  lp_printer: 'lp',
};

function isMissingText(value: unknown): boolean {
  return value === undefined || value === null || String(value).trim() === '';
}

function storedSetting(entry: unknown): unknown {
  if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) return undefined;
  if (!Object.prototype.hasOwnProperty.call(entry, 'value')) return undefined;
  const value = (entry as { value: unknown }).value;
  return value === null ? undefined : value;
}

function failureText(key: string): string {
  return key === 'printing' ? 'Failed to persist printing config:' : `Failed to persist config ${key}:`;
}

export class ConfigurationStore {
  readonly store: unknown;
  storeHandle: StoreFile | null = null;
  config: Configuration;
  saveTimeout: ReturnType<typeof setTimeout> | null = null;
  saveThrottleMs = 300;
  isConfigLoaded = false;

  private readonly notify: SettingsProblemNotifier;
  // Keys changed in memory and not yet written to the store service, with a
  // change count so that an older write's success does not clear a newer change.
  private readonly unwritten = new Map<string, number>();
  private reopening = false;
  private problemTold = false;

  constructor(store: unknown, notify: SettingsProblemNotifier = showSettingsProblem) {
    this.store = store;
    this.notify = notify;
    this.config = createDefaultConfiguration();
    makeObservable<ConfigurationStore, 'persistUnwritten' | 'mergePrinting' | 'runSave'>(
      this,
      {
        storeHandle: observableRef,
        config: observable,
        saveTimeout: observableRef,
        saveThrottleMs: observable,
        isConfigLoaded: observable,
        set: actionBound,
        addRecentFile: actionBound,
        clearRecentFiles: actionBound,
        persistPrinting: actionBound,
        scheduleStoreSave: actionBound,
        setPrintingMode: actionBound,
        setPrintingHidePrintButtons: actionBound,
        updatePrintingFiles: actionBound,
        updatePrintingReceipt: actionBound,
        updatePrintingReceiptDirect: actionBound,
        updatePrintingReceiptDirectFonts: actionBound,
        updatePrintingReceiptImage: actionBound,
        updatePrintingReceiptImageFonts: actionBound,
        updatePrintingReceiptAdvanced: actionBound,
        updatePrintingBluetooth: actionBound,
        updatePrintingBluetoothDirect: actionBound,
        updatePrintingBluetoothDirectFonts: actionBound,
        updatePrintingBluetoothImage: actionBound,
        updatePrintingBluetoothImageFonts: actionBound,
        updatePrintingBluetoothAdvanced: actionBound,
        updatePrintingMqtt: actionBound,
        updatePrintingMqttImage: actionBound,
        updatePrintingMqttImageFonts: actionBound,
        updatePrintingLp: actionBound,
        updatePrintingLpImage: actionBound,
        updatePrintingLpImageFonts: actionBound,
        updateCurrentImageConfig: actionBound,
        updateCurrentImageFonts: actionBound,
        persistUnwritten: action,
        mergePrinting: action,
        runSave: action,
      },
    );
    // Reads stay outside actions so that views that call them follow the settings.
    this.get = this.get.bind(this);
    this.validateConfig = this.validateConfig.bind(this);
    this.validatePrintSettings = this.validatePrintSettings.bind(this);
    this.getCurrentImageConfig = this.getCurrentImageConfig.bind(this);
    this.getDefaultImageConfig = this.getDefaultImageConfig.bind(this);
    this.fetchConfig = this.fetchConfig.bind(this);
    this.persistCorrectedConfig = this.persistCorrectedConfig.bind(this);
    void this.fetchConfig();
  }

  // ---------------------------------------------------------------- reads

  /** The current value of a setting; records are the stored (observable) records themselves. */
  get<K extends ConfigurationKey>(key: K): Configuration[K] {
    return this.config[key];
  }

  validateConfig(): boolean {
    return checkConfiguration(toJS(this.config));
  }

  // ---------------------------------------------------------------- load

  async fetchConfig(): Promise<void> {
    try {
      const handle = await StoreFile.load(CONFIGURATION_FILE);
      runInAction(() => {
        this.storeHandle = handle;
      });
      const entries = await Promise.all(CONFIGURATION_KEYS.map((key) => handle.get<unknown>(key)));
      const defaults = createDefaultConfiguration() as Record<string, unknown>;
      const loaded: Record<string, unknown> = {};
      CONFIGURATION_KEYS.forEach((key, index) => {
        const value = storedSetting(entries[index]);
        if (value !== undefined) loaded[key] = value;
        else if (defaults[key] !== undefined) loaded[key] = defaults[key];
      });

      if (checkConfiguration(loaded)) {
        runInAction(() => {
          this.config = loaded;
        });
      } else {
        const errors = configurationErrors(loaded);
        console.warn('Configuration validation failed:', errors);
        // Cleaning and repair work on a copy: the answers of the store service stay as they came.
        const corrected = fillConfigurationDefaults(cleanConfiguration(structuredClone(loaded))) as Record<string, unknown>;
        // Values of the wrong type would break their readers: back to their defaults.
        for (const { key, path } of repairWrongTypes(corrected)) {
          console.warn(`Configuration key ${key} repaired: the value at ${path} had the wrong type and was reset to its default`);
        }
        runInAction(() => {
          this.config = corrected as Configuration;
        });
        void this.persistCorrectedConfig(corrected as Configuration, errors);
      }
    } catch (error) {
      runInAction(() => {
        this.config = createDefaultConfiguration();
      });
      this.reportProblem(error);
    } finally {
      runInAction(() => {
        this.isConfigLoaded = true;
      });
    }
  }

  /** Writes the keys that a failed load check named, then saves once. */
  async persistCorrectedConfig(corrected: Configuration, errors: ConfigurationError[]): Promise<void> {
    const keys: string[] = [];
    for (const error of errors) {
      const key = error.path.split('/').find((segment) => segment !== '');
      if (key !== undefined && !keys.includes(key)) keys.push(key);
    }
    const handle = runInAction(() => this.storeHandle);
    if (handle) {
      await Promise.all(
        keys.map((key) => {
          const change = this.markUnwritten(key);
          const value = toJS((corrected as Record<string, unknown>)[key]);
          return this.write(handle, key, value, change, `Failed to persist corrected config for ${key}:`, false);
        }),
      );
    }
    this.scheduleStoreSave();
    console.info('✓ Configuration corrected and persisted for keys: ' + keys.join(', '));
  }

  // ---------------------------------------------------------------- changes

  /** Tests and stores one top-level setting; throws when the value fails its test. */
  set<K extends ConfigurationKey>(key: K, value: Configuration[K]): void {
    const plain = toJS(value);
    const messages = keyErrors(key, plain);
    if (messages.length > 0) throw new Error(`Invalid value for ${key}: ${messages.join(', ')}`);
    this.config[key] = plain;
    this.persistKey(key);
  }

  addRecentFile(path: string): void {
    const current = this.config.recentFiles;
    const others = Array.isArray(current) ? current.filter((entry) => entry !== path) : [];
    this.set('recentFiles', [path, ...others].slice(0, 10));
  }

  clearRecentFiles(): void {
    this.set('recentFiles', []);
  }

  setPrintingHidePrintButtons(hide: boolean): void {
    this.set('hidePrintButtons', hide);
  }

  /** Sets the printing mode without testing it. */
  setPrintingMode(mode: PrintingConfig['mode']): void {
    this.config.printing.mode = mode;
    this.persistPrinting();
  }

  /** Writes the whole printing record as the entry "printing", then schedules the save. */
  persistPrinting(): void {
    this.persistKey('printing');
  }

  /** The throttled save: at most one pending, 300 ms after the first write of a burst. */
  scheduleStoreSave(): void {
    const handle = this.storeHandle;
    if (!handle || this.saveTimeout !== null) return;
    this.saveTimeout = setTimeout(() => this.runSave(handle), this.saveThrottleMs);
  }

  // ---------------------------------------------------------------- printing updaters

  updatePrintingFiles(partial: Partial<FilesConfig>): void {
    this.mergePrinting(['files'], partial);
  }
  updatePrintingReceipt(partial: Partial<ReceiptConfig>): void {
    this.mergePrinting(['receipt'], partial);
  }
  updatePrintingReceiptDirect(partial: Partial<DirectConfig>): void {
    this.mergePrinting(['receipt', 'direct'], partial);
  }
  updatePrintingReceiptDirectFonts(partial: Partial<DirectFontsConfig>): void {
    this.mergePrinting(['receipt', 'direct'], partial, true);
  }
  updatePrintingReceiptImage(partial: Partial<ImageConfig>): void {
    this.mergePrinting(['receipt', 'image'], partial);
  }
  updatePrintingReceiptImageFonts(partial: Partial<ImageFontsConfig>): void {
    this.mergePrinting(['receipt', 'image'], partial, true);
  }
  updatePrintingReceiptAdvanced(partial: Partial<ReceiptAdvancedConfig>): void {
    this.mergePrinting(['receipt', 'advanced'], partial);
  }
  updatePrintingBluetooth(partial: Partial<BluetoothConfig>): void {
    this.mergePrinting(['bluetooth'], partial);
  }
  updatePrintingBluetoothDirect(partial: Partial<DirectConfig>): void {
    this.mergePrinting(['bluetooth', 'direct'], partial);
  }
  updatePrintingBluetoothDirectFonts(partial: Partial<DirectFontsConfig>): void {
    this.mergePrinting(['bluetooth', 'direct'], partial, true);
  }
  updatePrintingBluetoothImage(partial: Partial<ImageConfig>): void {
    this.mergePrinting(['bluetooth', 'image'], partial);
  }
  updatePrintingBluetoothImageFonts(partial: Partial<ImageFontsConfig>): void {
    this.mergePrinting(['bluetooth', 'image'], partial, true);
  }
  updatePrintingBluetoothAdvanced(partial: Partial<BluetoothAdvancedConfig>): void {
    this.mergePrinting(['bluetooth', 'advanced'], partial);
  }
  updatePrintingMqtt(partial: Partial<MqttConfig>): void {
    this.mergePrinting(['mqtt'], partial);
  }
  updatePrintingMqttImage(partial: Partial<ImageConfig>): void {
    this.mergePrinting(['mqtt', 'image'], partial);
  }
  updatePrintingMqttImageFonts(partial: Partial<ImageFontsConfig>): void {
    this.mergePrinting(['mqtt', 'image'], partial, true);
  }
  updatePrintingLp(partial: Partial<LpConfig>): void {
    this.mergePrinting(['lp'], partial);
  }
  updatePrintingLpImage(partial: Partial<ImageConfig>): void {
    this.mergePrinting(['lp', 'image'], partial);
  }
  updatePrintingLpImageFonts(partial: Partial<ImageFontsConfig>): void {
    this.mergePrinting(['lp', 'image'], partial, true);
  }

  // ---------------------------------------------------------------- printing operations

  getDefaultImageConfig(): ImageConfig {
    return { ...IMAGE_DEFAULTS, fonts: { ...IMAGE_DEFAULTS.fonts } };
  }

  /** What the chosen output still lacks, or null when it is ready to print. */
  validatePrintSettings(): string | null {
    const printing = toJS(this.config.printing) as Partial<PrintingConfig> | undefined;
    switch (printing?.mode) {
      case 'receipt_printer':
        if (isMissingText(printing.receipt?.printerId)) return 'No printer selected. Please select a printer in settings.';
        if (isMissingText(printing.receipt?.model))
          return 'No printer model selected. Please select a printer model in settings.';
        return null;
      case 'mqtt':
        if (isMissingText(printing.mqtt?.brokerUrl)) return 'No MQTT broker URL configured. Please configure MQTT settings.';
        if (isMissingText(printing.mqtt?.topic)) return 'No MQTT topic configured. Please configure MQTT settings.';
        return null;
      case 'files':
        if (isMissingText(printing.files?.outputDirectory))
          return 'No output directory selected. Please select an output directory in settings.';
        return null;
      case 'lp_printer':
        if (isMissingText(printing.lp?.printerId)) return 'No CUPS printer selected. Please select a printer in settings.';
        return null;
      case 'bluetooth_printer':
        if (isMissingText(printing.bluetooth?.deviceId))
          return 'No Bluetooth printer connected. Please scan and connect to a printer in settings.';
        return null;
      default:
        return 'Invalid printing mode selected.';
    }
  }

  /** The image settings of the chosen output as a new plain record, missing fields at their defaults. */
  getCurrentImageConfig(): ImageConfig {
    const printing = this.config.printing as Partial<PrintingConfig> | undefined;
    const recordName = printing ? IMAGE_RECORD_OF_MODE[printing.mode as string] : undefined;
    const stored = recordName ? (printing?.[recordName] as { image?: Partial<ImageConfig> } | undefined)?.image : undefined;
    const image: Partial<ImageConfig> = stored ?? this.getDefaultImageConfig();
    return {
      dpi: image.dpi ?? IMAGE_DEFAULTS.dpi,
      widthMm: image.widthMm ?? IMAGE_DEFAULTS.widthMm,
      paddingLeftMm: image.paddingLeftMm ?? IMAGE_DEFAULTS.paddingLeftMm,
      paddingRightMm: image.paddingRightMm ?? IMAGE_DEFAULTS.paddingRightMm,
      paddingTopMm: image.paddingTopMm ?? IMAGE_DEFAULTS.paddingTopMm,
      paddingBottomMm: image.paddingBottomMm ?? IMAGE_DEFAULTS.paddingBottomMm,
      fonts: image.fonts ? toJS(image.fonts) : { ...IMAGE_DEFAULTS.fonts },
    };
  }

  updateCurrentImageConfig(partial: Partial<ImageConfig>): void {
    switch (this.config.printing.mode) {
      case 'receipt_printer':
        return this.updatePrintingReceiptImage(partial);
      case 'bluetooth_printer':
        return this.updatePrintingBluetoothImage(partial);
      case 'mqtt':
        return this.updatePrintingMqttImage(partial);
      case 'lp_printer':
        return this.updatePrintingLpImage(partial);
      case 'files':
        return this.updatePrintingFiles({ image: { ...this.getCurrentImageConfig(), ...partial } });
    }
  }

  updateCurrentImageFonts(partial: Partial<ImageFontsConfig>): void {
    switch (this.config.printing.mode) {
      case 'receipt_printer':
        return this.updatePrintingReceiptImageFonts(partial);
      case 'bluetooth_printer':
        return this.updatePrintingBluetoothImageFonts(partial);
      case 'mqtt':
        return this.updatePrintingMqttImageFonts(partial);
      case 'lp_printer':
        return this.updatePrintingLpImageFonts(partial);
      case 'files': {
        const image = this.getCurrentImageConfig();
        return this.updatePrintingFiles({ image: { ...image, fonts: { ...image.fonts, ...partial } } });
      }
    }
  }

  // ---------------------------------------------------------------- writing

  /**
   * Replaces the record at `path` of the printing settings by its fields
   * overlaid by `partial` (or, with `fonts`, by a copy whose `fonts` record is
   * overlaid), then writes the printing record. Nothing is tested.
   */
  private mergePrinting(path: string[], partial: object, fonts = false): void {
    let parent = this.config.printing as unknown as Record<string, unknown>;
    for (const segment of path.slice(0, -1)) {
      if (typeof parent[segment] !== 'object' || parent[segment] === null) parent[segment] = {};
      parent = parent[segment] as Record<string, unknown>;
    }
    const last = path[path.length - 1];
    const current = (toJS(parent[last]) ?? {}) as Record<string, unknown>;
    const change = toJS(partial);
    parent[last] = fonts
      ? { ...current, fonts: { ...((current.fonts as object | undefined) ?? {}), ...change } }
      : { ...current, ...change };
    this.persistPrinting();
  }

  private markUnwritten(key: string): number {
    const change = (this.unwritten.get(key) ?? 0) + 1;
    this.unwritten.set(key, change);
    return change;
  }

  /** A key changed in memory: write it, and every key whose earlier write failed. */
  private persistKey(key: string): void {
    if (!this.storeHandle && !this.isConfigLoaded) return; // the load will replace this change
    this.markUnwritten(key);
    this.persistUnwritten();
  }

  private persistUnwritten(): void {
    const handle = this.storeHandle;
    if (!handle) {
      this.reopen();
      return;
    }
    for (const [key, change] of this.unwritten) {
      const value = toJS((this.config as Record<string, unknown>)[key]);
      void this.write(handle, key, value, change, failureText(key), true);
    }
  }

  private async write(
    handle: StoreFile,
    key: string,
    value: unknown,
    change: number,
    failure: string,
    scheduleSave: boolean,
  ): Promise<void> {
    try {
      await handle.set(key, { value });
      if (this.unwritten.get(key) === change) this.unwritten.delete(key);
      if (scheduleSave) this.scheduleStoreSave();
    } catch (error) {
      console.error(failure, error);
      this.reportProblem(error);
    }
  }

  /** The store could not be opened at the load: try again, then write what is waiting. */
  private reopen(): void {
    if (this.reopening) return;
    this.reopening = true;
    StoreFile.load(CONFIGURATION_FILE).then(
      (handle) => {
        this.reopening = false;
        runInAction(() => {
          this.storeHandle = handle;
        });
        this.persistUnwritten();
      },
      (error: unknown) => {
        this.reopening = false;
        this.reportProblem(error);
      },
    );
  }

  private runSave(handle: StoreFile): void {
    this.saveTimeout = null;
    handle.save().then(
      () => {
        this.problemTold = false;
      },
      (error: unknown) => {
        console.error('Failed to save configuration store:', error);
        this.reportProblem(error);
      },
    );
  }

  private reportProblem(error: unknown): void {
    if (this.problemTold) return;
    this.problemTold = true;
    try {
      this.notify(settingsProblemMessage(error));
    } catch (notifyError) {
      console.error('Could not tell the user about the settings problem:', notifyError);
    }
  }
}
