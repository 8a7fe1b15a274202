// The stack service client: one request that creates a remote stack and one
// event stream that follows it.

import type { StackTask, StackTimer } from '../types';
import { buildStackStreamUrl, stackServiceBaseUrl } from './addresses';

export interface RemoteStackTask {
  id: string;
  finished: boolean;
  text?: string;
  breadcrumb?: string[];
}

export interface RemoteStack {
  id: string;
  data: { tasks: RemoteStackTask[] };
}

export interface StartRemoteStackBody {
  tasks: StackTask[];
  configuration: { timer?: StackTimer };
}

export type StartRemoteStackResult = { ok: true; stack: RemoteStack } | { ok: false; error: string };

export type StackConnectionState =
  | { status: 'idle' }
  | { status: 'connecting' }
  | { status: 'connected'; stack: RemoteStack }
  | { status: 'error'; error: string };

export const REMOTE_STACK_RECONNECT_MS = 60_000;

/** What the start request waits for and reads: a service that hangs or floods never holds the dialog. */
export interface StartLimits {
  /** Until the answer's status and headers have arrived. */
  answerMs: number;
  /** The whole request, the answer's body included. */
  totalMs: number;
  /** The largest answer read (a stack holds at most 1000 tasks). */
  bytes: number;
}
export const STACK_START_LIMITS: StartLimits = { answerMs: 15_000, totalMs: 30_000, bytes: 16 * 1024 * 1024 };

/** How long the event stream may take to open before the connection counts as lost. */
export const STACK_STREAM_OPEN_MS = 15_000;

const networkError = (error: unknown) =>
  `Network error: ${error instanceof Error ? error.message : 'Unknown error'}`;

/** The body as text, refused once it grows beyond `limit` bytes. */
async function readLimited(response: Response, limit: number): Promise<string> {
  const tooLarge = () => new Error(`the answer is larger than ${Math.round(limit / 1024)} KiB`);
  const declared = Number(response.headers.get('content-length') ?? NaN);
  if (Number.isFinite(declared) && declared > limit) {
    await response.body?.cancel().catch(() => undefined);
    throw tooLarge();
  }
  if (!response.body) return response.text();
  const reader = response.body.getReader();
  const parts: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > limit) {
      await reader.cancel().catch(() => undefined);
      throw tooLarge();
    }
    parts.push(value);
  }
  const whole = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.byteLength;
  }
  return new TextDecoder().decode(whole);
}

/** Creates the stack; never throws. */
export async function startRemoteStack(
  body: StartRemoteStackBody,
  base: string = stackServiceBaseUrl(),
  limits: StartLimits = STACK_START_LIMITS,
): Promise<StartRemoteStackResult> {
  const controller = new AbortController();
  let expired: string | undefined;
  const expire = (text: string) => () => {
    expired ??= text;
    controller.abort();
  };
  const seconds = (ms: number) => `${Math.round(ms / 100) / 10} s`;
  const total = setTimeout(expire(`the stack service took longer than ${seconds(limits.totalMs)}`), limits.totalMs);
  const answer = setTimeout(expire(`the stack service did not answer within ${seconds(limits.answerMs)}`), limits.answerMs);
  try {
    const response = await fetch(`${base}/api/stack/start-stack`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      credentials: 'omit',
      signal: controller.signal,
    });
    clearTimeout(answer);
    const text = await readLimited(response, limits.bytes);
    if (response.status >= 200 && response.status <= 299) {
      const stack = JSON.parse(text) as RemoteStack;
      // Without an id there is no stream to follow and no page to open.
      if (typeof stack !== 'object' || stack === null || typeof stack.id !== 'string' || stack.id === '') {
        return { ok: false, error: 'Network error: Stack record has no id' };
      }
      return { ok: true, stack };
    }
    return { ok: false, error: `Server error: ${response.status} - ${text}` };
  } catch (error) {
    return { ok: false, error: expired ? `Network error: ${expired}` : networkError(error) };
  } finally {
    clearTimeout(answer);
    clearTimeout(total);
  }
}

/** Parses event data; a JSON string holding the record's JSON is parsed once more, never a third time. */
export function parseStackEventData(text: string): unknown {
  const value: unknown = JSON.parse(text);
  return typeof value === 'string' ? JSON.parse(value) : value;
}

/** Opens the event stream of a stack; the caller closes it. A stream still not open after `openMs` is reported lost. */
export function subscribeRemoteStack(
  stackId: string,
  onConnected: (stack: RemoteStack) => void,
  onUpdate: (stack: RemoteStack) => void,
  onError: (error: string) => void,
  base: string = stackServiceBaseUrl(),
  openMs: number = STACK_STREAM_OPEN_MS,
): EventSource {
  const source = new EventSource(buildStackStreamUrl(stackId, base), { withCredentials: false });
  // A closed stream (its owner gave up on it) is no longer reported.
  const opening = setTimeout(() => {
    if (source.readyState === EventSource.CONNECTING) onError('Connection lost');
  }, openMs);
  source.addEventListener('open', () => clearTimeout(opening));
  const named = (name: 'connected' | 'update', handler: (stack: RemoteStack) => void) => (event: Event) => {
    const data = (event as MessageEvent<string>).data;
    if (!data) {
      console.warn(`SSE ${name} event has no data`);
      return;
    }
    try {
      handler(parseStackEventData(data) as RemoteStack);
    } catch (error) {
      console.error(`Failed to parse ${name} event:`, data, error);
      onError(`Failed to parse ${name} event data`);
    }
  };
  source.addEventListener('connected', named('connected', onConnected));
  source.addEventListener('update', named('update', onUpdate));
  source.addEventListener('heartbeat', () => undefined);
  source.addEventListener('error', () => onError('Connection lost'));
  return source;
}
