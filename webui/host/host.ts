// The interface's one way to the operating system: named native commands,
// the shell's service calls ("plugin:<service>|<command>") and host events.
// In the application the shell injects window.__VELLANES__; tests install a
// recording fake with `setHost`.

export type Unlisten = () => void;

export interface HostEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export interface InvokeOptions {
  /**
   * A text member of the arguments that goes to the host as it is (a
   * document's text): not escaped into the call's JSON, not parsed there.
   */
  rawText?: string;
  /**
   * The answer may be long (a document's text): it streams to the page as a
   * request's response, with no copy of it held in the host's script engine.
   */
  longAnswer?: boolean;
  /** With `longAnswer`: the answer's text member is given as it arrives, as an async iterable of byte arrays. */
  streamText?: boolean;
}

export interface Host {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<T>;
  listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten>;
  /** The operating system's facts, as the os service exposes them. */
  readonly os: OsInfo;
}

export interface OsInfo {
  platform: string;
  family: string;
  type: string;
  arch: string;
  version: string;
  eol: string;
  exeExtension: string;
}

interface InjectedBridge {
  invoke(command: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  listen(event: string, cb: (e: HostEvent<unknown>) => void): Promise<Unlisten>;
  shell: string;
}

declare global {
  interface Window {
    __VELLANES__?: InjectedBridge;
    __VELLANES_OS__?: OsInfo;
  }
}

const unknownOs: OsInfo = {
  platform: 'unknown',
  family: 'unknown',
  type: 'unknown',
  arch: 'unknown',
  version: '',
  eol: '\n',
  exeExtension: '',
};

class InjectedHost implements Host {
  constructor(private readonly bridge: InjectedBridge) {}

  invoke<T>(command: string, args: Record<string, unknown> = {}, options?: InvokeOptions): Promise<T> {
    return this.bridge.invoke(command, args, options) as Promise<T>;
  }

  listen<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten> {
    return this.bridge.listen(event, handler as (e: HostEvent<unknown>) => void);
  }

  get os(): OsInfo {
    return window.__VELLANES_OS__ ?? unknownOs;
  }
}

let current: Host | undefined;

/** True when the page runs inside the application's shell (or a fake that says so). */
export function isInHost(): boolean {
  return current !== undefined || (typeof window !== 'undefined' && window.__VELLANES__?.shell === 'vellanes');
}

export function host(): Host {
  if (current) return current;
  if (typeof window !== 'undefined' && window.__VELLANES__) {
    current = new InjectedHost(window.__VELLANES__);
    return current;
  }
  throw new Error('The application shell is not available');
}

/** Replaces the host; for tests and the recording fake. */
export function setHost(next: Host | undefined): void {
  current = next;
}
