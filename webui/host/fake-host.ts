// A recording stand-in for the application shell, for tests: files in memory,
// a key-value store, dialogs with scripted answers, clipboard text, events,
// a record of every call, commands that can be made to fail or to wait.
//
// Install it with `setHost(fake)` (or `installFakeHost()`); `isInHost()` then
// answers true, as it does inside the shell.

import { setHost, type Host, type HostEvent, type InvokeOptions, type OsInfo, type Unlisten } from './host';

export interface RecordedCall {
  command: string;
  args: Record<string, unknown>;
  /** The member sent as raw text, when the call names one. */
  rawText?: string;
}

type Handler = (args: Record<string, unknown>) => unknown | Promise<unknown>;

interface HeldCall {
  run: () => void;
}

const decoder = new TextDecoder();
/** The size of the byte arrays a text is handed over in when asked for as it arrives. */
const ARRIVING_CHUNK_BYTES = 1000;

function text(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value instanceof Uint8Array) return decoder.decode(value);
  if (Array.isArray(value)) return decoder.decode(Uint8Array.from(value as number[]));
  throw 'expected a text or bytes';
}

function str(args: Record<string, unknown>, key: string): string {
  const value = args[key];
  if (typeof value !== 'string') throw `missing argument ${key}`;
  return value;
}

/** The records of a text of the compact form a save writes, or null for any other text. */
export function recordTexts(text: string): string[] | null {
  const n = text.length;
  if (n < 2 || text[0] !== '[' || text[n - 1] !== ']') return null;
  const records: string[] = [];
  if (n === 2) return records;
  let i = 1;
  for (;;) {
    if (text[i] !== '{') return null;
    const start = i++;
    const closers = ['}'];
    while (closers.length > 0) {
      if (i >= n) return null;
      const c = text[i++];
      if (c === '"') {
        for (;;) {
          if (i >= n) return null;
          const inside = text[i++];
          if (inside === '"') break;
          if (inside === '\\') i++;
        }
      } else if (c === '{') closers.push('}');
      else if (c === '[') closers.push(']');
      else if (c === '}' || c === ']') {
        if (closers.pop() !== c) return null;
      }
    }
    records.push(text.slice(start, i));
    if (i === n - 1) return records;
    if (text[i] !== ',') return null;
    i++;
  }
}

function applyRecordChanges(kept: readonly string[], runs: unknown, sentText: string, count: unknown): string[] {
  const sent = recordTexts(sentText);
  if (!sent || !Array.isArray(runs) || runs.length % 2 !== 0 || typeof count !== 'number') throw 'The changes do not fit the kept document';
  const out: string[] = [];
  let nextSent = 0;
  let nextKept = 0;
  for (let r = 0; r < runs.length; r += 2) {
    const [from, length] = [runs[r] as number, runs[r + 1] as number];
    if (!(length > 0)) throw 'The changes do not fit the kept document: an empty run';
    if (from === 0) {
      if (nextSent + length > sent.length) throw 'The changes do not fit the kept document: more records taken than sent';
      out.push(...sent.slice(nextSent, nextSent + length));
      nextSent += length;
    } else {
      if (from - 1 < nextKept || from - 1 + length > kept.length) throw 'The changes do not fit the kept document: a kept record that is not there';
      out.push(...kept.slice(from - 1, from - 1 + length));
      nextKept = from - 1 + length;
    }
  }
  if (nextSent !== sent.length || out.length !== count) throw 'The changes do not fit the kept document';
  return out;
}

export class FakeHost implements Host {
  /** The same mark the shell puts on its bridge. */
  readonly shell = 'vellanes';

  readonly os: OsInfo = {
    platform: 'linux',
    family: 'unix',
    type: 'linux',
    arch: 'x86_64',
    version: '6.1',
    eol: '\n',
    exeExtension: '',
  };

  /** Every call, in order. */
  readonly calls: RecordedCall[] = [];

  // ---- Files: path -> text ----
  readonly files = new Map<string, string>();
  /** Files whose bytes are not text (read before `files`). */
  readonly rawFiles = new Map<string, Uint8Array>();
  /** Symbolic links: link path -> the file it leads to. */
  readonly links = new Map<string, string>();

  // ---- Key-value store: file path -> entries ----
  readonly stores = new Map<string, Map<string, unknown>>();
  private readonly storeHandles = new Map<number, string>();
  private nextHandle = 1;

  // ---- Dialogs: answers handed out in order; none left means "cancelled" ----
  readonly dialogAnswers: Record<'open' | 'save', (string | null)[]> = { open: [], save: [] };

  // ---- Clipboard; null means no text on it ----
  clipboard: string | null = null;

  /**
   * When set, the open document's saves keep its records, as the shell does,
   * and later saves may send only their changes; when not, the shell keeps
   * none and every save sends the whole text.
   */
  keepsRecords = false;
  private kept: { path: string; revision: string; records: string[] } | null = null;
  private revisions = 0;

  /** Drops the kept records, as a shell started again would. */
  forgetKeptRecords(): void {
    this.kept = null;
  }

  private readonly handlers = new Map<string, Handler>();
  private readonly failures = new Map<string, { error: string; times: number }>();
  private readonly held = new Map<string, HeldCall[]>();
  private readonly holding = new Set<string>();
  private readonly running = new Map<string, number>();
  private readonly maxRunning = new Map<string, number>();
  private readonly listeners = new Map<string, Set<(event: HostEvent<unknown>) => void>>();
  private eventId = 0;

  constructor() {
    this.handle('atomic_write', (args) => {
      const path = str(args, 'filePath');
      const expected = args.expectedVersion;
      const keeping = args.keep === true || typeof args.base === 'string';
      let content = str(args, 'content');
      let records: string[] | null = null;
      if (typeof args.base === 'string') {
        const kept = this.kept;
        if (!kept || kept.path !== path || kept.revision !== args.base) throw 'The host keeps no copy of this document as it was last saved';
        records = applyRecordChanges(kept.records, args.runs, content, args.count);
        content = '[' + records.join(',') + ']';
      }
      const revision = () => (keeping ? { revision: this.kept?.path === path ? this.kept.revision : null } : {});
      if (typeof expected === 'string') {
        const now = this.versionOf(path);
        if (expected !== '' && now === null) return { written: false, conflict: 'deleted', version: null, ...revision() };
        if (expected !== '' && now !== expected) return { written: false, conflict: 'changed', version: now, ...revision() };
      }
      this.files.set(path, content);
      if (keeping) {
        records ??= this.keepsRecords ? recordTexts(content) : null;
        this.kept = records && this.keepsRecords ? { path, revision: `kept-${++this.revisions}`, records } : null;
      }
      if (typeof expected !== 'string' && !keeping) return null;
      return { written: true, version: typeof expected === 'string' ? this.versionOf(path) : null, ...revision() };
    });
    this.handle('read_document', (args) => {
      const path = str(args, 'filePath');
      const target = this.links.get(path) ?? path;
      const raw = this.rawFiles.get(target);
      let content = this.files.get(target);
      if (raw !== undefined) {
        try {
          content = new TextDecoder('utf-8', { fatal: true }).decode(raw);
        } catch {
          throw 'it holds bytes that are not UTF-8 text; they would be lost when it is saved';
        }
      }
      if (content === undefined) throw 'it does not exist';
      return { target, version: this.versionOf(target), content };
    });

    this.handle('plugin:fs|read_text_file', (args) => {
      const path = str(args, 'path');
      const content = this.files.get(path);
      if (content === undefined) throw `No such file or directory: ${path}`;
      return content;
    });
    this.handle('plugin:fs|write_text_file', (args) => {
      this.files.set(str(args, 'path'), text(args.contents));
      return null;
    });
    this.handle('plugin:fs|exists', (args) => this.files.has(str(args, 'path')));
    this.handle('plugin:fs|remove', (args) => {
      const path = str(args, 'path');
      if (!this.files.delete(path)) throw `No such file or directory: ${path}`;
      return null;
    });
    this.handle('plugin:fs|rename', (args) => {
      const from = str(args, 'oldPath');
      const to = str(args, 'newPath');
      const content = this.files.get(from);
      if (content === undefined) throw `No such file or directory: ${from}`;
      this.files.delete(from);
      this.files.set(to, content);
      return null;
    });

    this.handle('plugin:store|load', (args) => {
      const path = str(args, 'path');
      if (!this.stores.has(path)) this.stores.set(path, new Map());
      const handle = this.nextHandle++;
      this.storeHandles.set(handle, path);
      return handle;
    });
    this.handle('plugin:store|get', (args) => {
      const entries = this.storeOf(args);
      const key = str(args, 'key');
      return [entries.get(key), entries.has(key)];
    });
    this.handle('plugin:store|set', (args) => {
      this.storeOf(args).set(str(args, 'key'), args.value);
      return null;
    });
    this.handle('plugin:store|save', (args) => {
      this.storeOf(args);
      return null;
    });

    this.handle('plugin:dialog|open', () => this.dialogAnswers.open.shift() ?? null);
    this.handle('plugin:dialog|save', () => this.dialogAnswers.save.shift() ?? null);

    this.handle('plugin:clipboard-manager|read_text', () => {
      if (this.clipboard === null) throw 'The clipboard contents were not available in the requested format';
      return this.clipboard;
    });
    this.handle('plugin:clipboard-manager|write_text', (args) => {
      this.clipboard = str(args, 'text');
      return null;
    });
  }

  /**
   * The version of a file as `read_document` and `atomic_write` hand it out;
   * null when there is none. It follows the content, so a test changes the
   * file "from another program" by setting `files` directly.
   */
  versionOf(path: string): string | null {
    const text = this.files.get(path);
    if (text === undefined) return this.rawFiles.has(path) ? `raw:${this.rawFiles.get(path)!.length}` : null;
    let hash = 0x811c9dc5;
    for (let i = 0; i < text.length; i++) hash = Math.imul(hash ^ text.charCodeAt(i), 0x01000193);
    return `fake:${text.length}:${(hash >>> 0).toString(16)}`;
  }

  private storeOf(args: Record<string, unknown>): Map<string, unknown> {
    const handle = args.rid;
    const path = typeof handle === 'number' ? this.storeHandles.get(handle) : undefined;
    if (path === undefined) throw 'unknown store handle';
    return this.stores.get(path)!;
  }

  /** Installs (or replaces) the answer of a command. */
  handle(command: string, handler: Handler): void {
    this.handlers.set(command, handler);
  }

  /** Makes `command` fail with `error` (a plain text, as the shell sends), `times` times. */
  failCommand(command: string, error: string, times = Infinity): void {
    this.failures.set(command, { error, times });
  }

  clearFailure(command: string): void {
    this.failures.delete(command);
  }

  /** Calls of `command` from now on wait until `release`. */
  hold(command: string): void {
    this.holding.add(command);
  }

  /** Lets the waiting calls of `command` run (all, or the first `count`); stops holding when all run. */
  release(command: string, count = Infinity): void {
    const queue = this.held.get(command) ?? [];
    const ready = queue.splice(0, count);
    if (count === Infinity) this.holding.delete(command);
    for (const call of ready) call.run();
  }

  /** Calls of `command` that are waiting for `release`. */
  heldCount(command: string): number {
    return this.held.get(command)?.length ?? 0;
  }

  /** The most calls of `command` that were under way at one time. */
  maxConcurrent(command: string): number {
    return this.maxRunning.get(command) ?? 0;
  }

  callsOf(command: string): RecordedCall[] {
    return this.calls.filter((call) => call.command === command);
  }

  invoke<T = unknown>(command: string, args: Record<string, unknown> = {}, options?: InvokeOptions): Promise<T> {
    const rawText = options?.rawText;
    const streamText = options?.longAnswer === true && options.streamText === true;
    this.calls.push(rawText === undefined ? { command, args } : { command, args, rawText });
    // As the page's bridge: the raw member must be a text.
    if (rawText !== undefined && typeof args[rawText] !== 'string') {
      return Promise.reject(`The member ${rawText} of ${command} is not a text`);
    }
    const running = (this.running.get(command) ?? 0) + 1;
    this.running.set(command, running);
    this.maxRunning.set(command, Math.max(running, this.maxRunning.get(command) ?? 0));

    return new Promise<T>((resolve, reject) => {
      const run = () => {
        this.running.set(command, (this.running.get(command) ?? 1) - 1);
        const failure = this.failures.get(command);
        if (failure && failure.times > 0) {
          failure.times -= 1;
          if (failure.times === 0) this.failures.delete(command);
          reject(failure.error);
          return;
        }
        const handler = this.handlers.get(command);
        if (!handler) {
          reject(`Unknown command ${command}`);
          return;
        }
        try {
          Promise.resolve(handler(args)).then((value) => resolve((streamText ? this.arriving(value) : value) as T), reject);
        } catch (error) {
          reject(error);
        }
      };
      if (this.holding.has(command)) {
        const queue = this.held.get(command) ?? [];
        queue.push({ run });
        this.held.set(command, queue);
      } else {
        queueMicrotask(run);
      }
    });
  }

  // As the page's bridge with `streamText`: the answer's text, as byte arrays in order.
  private arriving(value: unknown): unknown {
    if (typeof value !== 'object' || value === null || typeof (value as { content?: unknown }).content !== 'string') return value;
    const bytes = new TextEncoder().encode((value as { content: string }).content);
    async function* chunks(): AsyncGenerator<Uint8Array> {
      for (let at = 0; at < bytes.length; at += ARRIVING_CHUNK_BYTES) yield bytes.slice(at, at + ARRIVING_CHUNK_BYTES);
    }
    return { ...value, content: chunks() };
  }

  listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten> {
    const set = this.listeners.get(event) ?? new Set();
    const listener = handler as (event: HostEvent<unknown>) => void;
    set.add(listener);
    this.listeners.set(event, set);
    return Promise.resolve(() => {
      set.delete(listener);
    });
  }

  /** Sends a host event to every listener of it. */
  emit(event: string, payload: unknown): void {
    const id = ++this.eventId;
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener({ event, id, payload });
  }
}

/** A new fake, installed as the host. */
export function installFakeHost(): FakeHost {
  const fake = new FakeHost();
  setHost(fake);
  return fake;
}
