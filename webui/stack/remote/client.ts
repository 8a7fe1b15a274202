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

const networkError = (error: unknown) =>
  `Network error: ${error instanceof Error ? error.message : 'Unknown error'}`;

/** Creates the stack; never throws. */
export async function startRemoteStack(
  body: StartRemoteStackBody,
  base: string = stackServiceBaseUrl(),
): Promise<StartRemoteStackResult> {
  try {
    const response = await fetch(`${base}/api/stack/start-stack`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      credentials: 'omit',
    });
    if (response.status >= 200 && response.status <= 299) {
      const stack = JSON.parse(await response.text()) as RemoteStack;
      // Without an id there is no stream to follow and no page to open.
      if (typeof stack !== 'object' || stack === null || typeof stack.id !== 'string' || stack.id === '') {
        return { ok: false, error: 'Network error: Stack record has no id' };
      }
      return { ok: true, stack };
    }
    const text = await response.text();
    return { ok: false, error: `Server error: ${response.status} - ${text}` };
  } catch (error) {
    return { ok: false, error: networkError(error) };
  }
}

/** Parses event data; a JSON string holding the record's JSON is parsed once more, never a third time. */
export function parseStackEventData(text: string): unknown {
  const value: unknown = JSON.parse(text);
  return typeof value === 'string' ? JSON.parse(value) : value;
}

/** Opens the event stream of a stack; the caller closes it. */
export function subscribeRemoteStack(
  stackId: string,
  onConnected: (stack: RemoteStack) => void,
  onUpdate: (stack: RemoteStack) => void,
  onError: (error: string) => void,
  base: string = stackServiceBaseUrl(),
): EventSource {
  const source = new EventSource(buildStackStreamUrl(stackId, base), { withCredentials: false });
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
