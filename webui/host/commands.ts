// Typed wrappers for every native command and shell service the interface
// calls. Each returns the host's promise: it resolves with the result and
// rejects with the host's error text.
import { host, type HostEvent, type InvokeOptions, type Unlisten } from './host';

// ---------------------------------------------------------------- records

export interface PrinterInfo {
  name: string;
  state: string;
  is_default: boolean;
}

export interface BluetoothPrinterInfo {
  id: string;
  name: string;
  language: string;
  codepage_mapping: string;
  rssi: number | null;
}

export interface BluetoothStatus {
  is_connected: boolean;
  connected_device: BluetoothPrinterInfo | null;
  is_scanning: boolean;
}

export interface UpdateInfo {
  version: string;
  date: string | null;
  body: string | null;
  available: boolean;
}

/** The payload of "update-download-event", as the host writes it (snake_case records). */
export type UpdateDownloadEvent =
  | { event: 'Started'; data: { content_length: number | null } }
  | { event: 'Progress'; data: { chunk_length: number } }
  | { event: 'Finished' };

export interface MqttAuth {
  username?: string | null;
  password?: string | null;
}

export type Bytes = Uint8Array | number[];

/** A document file as the host read it. */
export interface DocumentRead {
  /** The file that was read, symbolic links resolved: where the document is saved. */
  target: string;
  /** Identifies this state of the file; another program's change gives another. */
  version: string;
  /** The file's text (the host refuses bytes that are not UTF-8 text). */
  content: string;
}

/** What a write guarded by a version did. */
export type GuardedWrite =
  | { written: true; version: string }
  | { written: false; conflict: 'changed' | 'deleted'; version: string | null };

/** A save's changes against the records the host keeps under `base`. */
export interface RecordChanges {
  base: string;
  /**
   * Pairs (from, count): from > 0 keeps `count` records of the kept list from
   * index from - 1; from 0 places the next `count` records sent.
   */
  runs: number[];
  /** The number of records the document then holds. */
  count: number;
}

/** A guarded write of the open document, and the revision under which the host keeps its records (null: none). */
export type KeptWrite = (
  | { written: true; version: string | null }
  | { written: false; conflict: 'changed' | 'deleted'; version: string | null }
) & { revision: string | null };

const bytes = (data: Bytes): number[] => Array.from(data);

// Every call answers through its promise, also when no shell is there.
function call<T>(command: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<T> {
  try {
    return host().invoke<T>(command, args, options);
  } catch (e) {
    return Promise.reject(e instanceof Error ? e.message : String(e));
  }
}

function listen<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten> {
  try {
    return host().listen<T>(event, handler);
  } catch (e) {
    return Promise.reject(e instanceof Error ? e.message : String(e));
  }
}

// ---------------------------------------------------------------- native commands

export const native = {
  showWindow: () => call<null>('show_window'),
  getStartupFile: () => call<string | null>('get_startup_file'),
  /**
   * Writes a document's text to a temporary file beside it, syncs it and
   * renames it over the file. With `expectedVersion` ("" for whatever is
   * there), only over that version, answering what it did; without, answers
   * null. The text crosses the bridge as it is, without escapes.
   */
  atomicWrite: (filePath: string, content: string, expectedVersion?: string | null) =>
    call<GuardedWrite | null>(
      'atomic_write',
      expectedVersion == null ? { filePath, content } : { filePath, content, expectedVersion },
      { rawText: 'content' },
    ),
  /**
   * The open document's save, as `atomicWrite`: the host keeps its records
   * under a revision it answers. `content` is the whole text, or (with a
   * `base` revision) the list of the records sent again, placed by `runs`
   * among the kept ones. Changes that do not fit are refused, nothing written.
   */
  saveDocument: (filePath: string, content: string, expectedVersion: string | null, changes: RecordChanges | null) =>
    call<KeptWrite>(
      'atomic_write',
      {
        filePath,
        content,
        ...(expectedVersion == null ? {} : { expectedVersion }),
        ...(changes ? { base: changes.base, runs: changes.runs, count: changes.count } : { keep: true }),
      },
      { rawText: 'content' },
    ),
  readDocument: (filePath: string) => call<DocumentRead>('read_document', { filePath }, { longAnswer: true }),
  /** The same, the text handed over as it arrives (byte arrays, in order); as text if the host gave it as one. */
  readDocumentAsItComes: (filePath: string) =>
    call<Omit<DocumentRead, 'content'> & { content: string | AsyncIterable<Uint8Array> }>(
      'read_document',
      { filePath },
      { longAnswer: true, streamText: true },
    ),

  getAllPrinters: () => call<PrinterInfo[]>('get_all_printers'),
  print: (printer: string, data: Bytes) => call<null>('print', { printer, data: bytes(data) }),
  printImageToPrinter: (printerName: string, pngData: Bytes, widthMm: number, heightMm: number) =>
    call<null>('print_image_to_printer', { printerName, pngData: bytes(pngData), widthMm, heightMm }),

  scanBluetoothPrinters: () => call<BluetoothPrinterInfo[]>('scan_bluetooth_printers'),
  connectBluetoothPrinter: (deviceId: string) =>
    call<BluetoothPrinterInfo>('connect_bluetooth_printer', { deviceId }),
  disconnectBluetoothPrinter: () => call<null>('disconnect_bluetooth_printer'),
  getBluetoothConnectionStatus: () => call<BluetoothStatus>('get_bluetooth_connection_status'),
  printBluetooth: (data: Bytes) => call<null>('print_bluetooth', { data: bytes(data) }),

  sendMqttMessage: (args: {
    brokerUrl: string;
    topic: string;
    message: string;
    qos: number;
    retain: boolean;
    auth?: MqttAuth | null;
  }) => call<null>('send_mqtt_message', { ...args }),
  sendMqttMessagesBatch: (args: {
    brokerUrl: string;
    topic: string;
    messages: string[];
    qos: number;
    retain: boolean;
    auth?: MqttAuth | null;
    delayMs?: number | null;
  }) => call<null>('send_mqtt_messages_batch', { ...args }),
  getMqttPassword: () => call<string | null>('get_mqtt_password'),
  setMqttPassword: (password: string) => call<null>('set_mqtt_password', { password }),

  checkForUpdate: (target?: string | null) => call<UpdateInfo>('check_for_update', { target }),
  downloadAndInstallUpdate: () => call<null>('download_and_install_update'),
};

// ---------------------------------------------------------------- events

export const events = {
  listen: <T>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten> => listen(event, handler),
  emit: (event: string, payload?: unknown) => call<null>('plugin:event|emit', { event, payload }),
  onFileOpened: (handler: (path: string) => void) => listen<string>('file-opened', (e) => handler(e.payload)),
  onUpdateDownload: (handler: (e: UpdateDownloadEvent) => void) =>
    listen<UpdateDownloadEvent>('update-download-event', (e) => handler(e.payload)),
};

// ---------------------------------------------------------------- services

/** The key-value store kept in a JSON file of the application-data folder. */
export class StoreFile {
  private constructor(private readonly rid: number) {}

  static async load(path: string): Promise<StoreFile> {
    return new StoreFile(await call<number>('plugin:store|load', { path }));
  }

  async get<T>(key: string): Promise<T | undefined> {
    const [value, exists] = await call<[T, boolean]>('plugin:store|get', { rid: this.rid, key });
    return exists ? value : undefined;
  }
  set(key: string, value: unknown) {
    return call<null>('plugin:store|set', { rid: this.rid, key, value });
  }
  has(key: string) {
    return call<boolean>('plugin:store|has', { rid: this.rid, key });
  }
  delete(key: string) {
    return call<boolean>('plugin:store|delete', { rid: this.rid, key });
  }
  keys() {
    return call<string[]>('plugin:store|keys', { rid: this.rid });
  }
  entries<T = unknown>() {
    return call<[string, T][]>('plugin:store|entries', { rid: this.rid });
  }
  clear() {
    return call<null>('plugin:store|clear', { rid: this.rid });
  }
  reload() {
    return call<null>('plugin:store|reload', { rid: this.rid });
  }
  save() {
    return call<null>('plugin:store|save', { rid: this.rid });
  }
}

export const fs = {
  readTextFile: (path: string) => call<string>('plugin:fs|read_text_file', { path }),
  writeTextFile: (path: string, contents: string) => call<null>('plugin:fs|write_text_file', { path, contents }),
  writeFile: (path: string, data: Bytes, options: { append?: boolean } = {}) =>
    call<null>('plugin:fs|write_file', { path, data: bytes(data), ...options }),
  exists: (path: string) => call<boolean>('plugin:fs|exists', { path }),
  remove: (path: string) => call<null>('plugin:fs|remove', { path }),
  rename: (oldPath: string, newPath: string) => call<null>('plugin:fs|rename', { oldPath, newPath }),
};

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export const dialog = {
  open: (options: {
    title?: string;
    directory?: boolean;
    multiple?: boolean;
    filters?: DialogFilter[];
    defaultPath?: string;
  }) => call<string | string[] | null>('plugin:dialog|open', { ...options }),
  save: (options: { title?: string; filters?: DialogFilter[]; defaultPath?: string }) =>
    call<string | null>('plugin:dialog|save', { ...options }),
  message: (message: string, options: { title?: string; kind?: 'info' | 'warning' | 'error'; okLabel?: string } = {}) =>
    call<string>('plugin:dialog|message', { message, ...options }),
  ask: (message: string, options: { title?: string; okLabel?: string; cancelLabel?: string } = {}) =>
    call<boolean>('plugin:dialog|ask', { message, ...options }),
  confirm: (message: string, options: { title?: string; okLabel?: string; cancelLabel?: string } = {}) =>
    call<boolean>('plugin:dialog|confirm', { message, ...options }),
};

export const clipboard = {
  writeText: (text: string) => call<null>('plugin:clipboard-manager|write_text', { text }),
  readText: () => call<string>('plugin:clipboard-manager|read_text'),
};

export const opener = {
  openUrl: (url: string) => call<null>('plugin:opener|open_url', { url }),
  openPath: (path: string) => call<null>('plugin:opener|open_path', { path }),
  revealItemInDir: (path: string) => call<null>('plugin:opener|reveal_item_in_dir', { paths: [path] }),
};

export interface Size {
  width: number;
  height: number;
}
export interface Position {
  x: number;
  y: number;
}
export interface MonitorInfo {
  name: string;
  size: Size;
  position: Position;
  scaleFactor: number;
}

export const appWindow = {
  scaleFactor: () => call<number>('plugin:window|scale_factor'),
  innerSize: () => call<Size>('plugin:window|inner_size'),
  outerPosition: () => call<Position>('plugin:window|outer_position'),
  currentMonitor: () => call<MonitorInfo | null>('plugin:window|current_monitor'),
  setSize: (width: number, height: number, type: 'Logical' | 'Physical' = 'Logical') =>
    call<null>('plugin:window|set_size', { value: { type, width, height } }),
  setPosition: (x: number, y: number, type: 'Logical' | 'Physical' = 'Logical') =>
    call<null>('plugin:window|set_position', { value: { type, x, y } }),
  setFocus: () => call<null>('plugin:window|set_focus'),
  setAlwaysOnTop: (value: boolean) => call<null>('plugin:window|set_always_on_top', { value }),
  setDecorations: (value: boolean) => call<null>('plugin:window|set_decorations', { value }),
  setResizable: (value: boolean) => call<null>('plugin:window|set_resizable', { value }),
  startDragging: () => call<null>('plugin:window|start_dragging'),
  isMaximized: () => call<boolean>('plugin:window|is_maximized'),
  isAlwaysOnTop: () => call<boolean>('plugin:window|is_always_on_top'),
  isDecorated: () => call<boolean>('plugin:window|is_decorated'),
  isResizable: () => call<boolean>('plugin:window|is_resizable'),
  isClosable: () => call<boolean>('plugin:window|is_closable'),
  isMinimizable: () => call<boolean>('plugin:window|is_minimizable'),
  isMaximizable: () => call<boolean>('plugin:window|is_maximizable'),
  setClosable: (value: boolean) => call<null>('plugin:window|set_closable', { value }),
  setMinimizable: (value: boolean) => call<null>('plugin:window|set_minimizable', { value }),
  setMaximizable: (value: boolean) => call<null>('plugin:window|set_maximizable', { value }),
  setTitleBarStyle: (value: 'visible' | 'transparent' | 'overlay') =>
    call<null>('plugin:window|set_title_bar_style', { value }),
  onMoved: (handler: (p: Position) => void) => listen<Position>('moved', (e) => handler(e.payload)),
};

export const app = {
  name: () => call<string>('plugin:app|name'),
  version: () => call<string>('plugin:app|version'),
};

export const processControl = {
  exit: (code = 0) => call<null>('plugin:process|exit', { code }),
  restart: () => call<null>('plugin:process|restart'),
};

export const nativeLog = {
  write: (level: 1 | 2 | 3 | 4 | 5, message: string) => call<null>('plugin:log|log', { level, message }),
};

export const platform = (): string => host().os.platform;
