// @vitest-environment jsdom
// The connection hook against the fake stack service.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { act } from 'react';
import { runInAction } from 'mobx';
import { EventSource } from 'eventsource';
import { startStackService, type FakeStackService } from '../../../tests/fakes/stack-service.mjs';
import {
  eventually,
  id,
  mount,
  settle,
  stackDocument,
  storeWith,
  turns,
  until,
  type StackTestStore,
  type Mounted,
} from '../testing/fixtures';
import { installFakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';
import { REMOTE_STACK_RECONNECT_MS, STACK_STREAM_OPEN_MS, startRemoteStack, type StackConnectionState } from './client';
import { useRemoteStackConnection } from './useRemoteStackConnection';

let service: FakeStackService;
let store: StackTestStore;
let page: Mounted | null = null;
let state: StackConnectionState = { status: 'idle' };
const history: string[] = [];

beforeAll(async () => {
  (globalThis as { EventSource?: unknown }).EventSource = EventSource;
  service = await startStackService();
  window.__VELLANES_OVERRIDES__ = { STACK_SERVICE_BASE_URL: service.url };
});
afterAll(async () => {
  delete window.__VELLANES_OVERRIDES__;
  await service.close();
});
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  installFakeHost();
  store = storeWith(stackDocument());
  history.length = 0;
});
afterEach(async () => {
  page?.unmount();
  await store.autosave.flushPendingSave();
  page = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
});

function Probe({ stackId, sync }: { stackId: string | null; sync: boolean }) {
  const { connectionState } = useRemoteStackConnection(stackId, sync);
  state = connectionState;
  const text = connectionState.status === 'error' ? `error:${connectionState.error}` : connectionState.status;
  if (history.at(-1) !== text) history.push(text);
  return null;
}

async function createStack(names: string[]): Promise<string> {
  const result = await startRemoteStack({
    tasks: names.map((n) => ({ id: id(n), text: n, finished: false })),
    configuration: {},
  });
  if (!result.ok) throw new Error(result.error);
  return result.stack.id;
}

const follow = (stackId: string | null, sync = true) => {
  page = mount(<Probe stackId={stackId} sync={sync} />, store);
};
const finished = (name: string) => runInAction(() => store.pool.getItemById(id(name))!.finished);
const undoSteps = () => runInAction(() => store.history.undoStack.length);
const connected = () => eventually(() => expect(state.status).toBe('connected'));

describe('useRemoteStackConnection', () => {
  test('no id: idle, no stream', async () => {
    follow(null);
    await settle();
    expect(state).toEqual({ status: 'idle' });
  });

  test('applies only known ids, of items still there, when the flag differs; one transaction per update', async () => {
    const stackId = await createStack(['pone', 'pthree']);
    // An update before the first "connected" knows no id: nothing happens.
    follow(stackId);
    await connected();
    expect(history).toEqual(['idle', 'connecting', 'connected']);
    const record = service.stacks.get(stackId)!;
    const tasks = [
      { id: id('pone'), finished: true },
      { id: id('pthree'), finished: false },
      { id: id('ptwo'), finished: false },
      { id: id('gone'), finished: true },
    ];
    act(() => service.pushUpdate(stackId, { data: { ...record, data: { tasks } } }));
    await eventually(() => expect(finished('pone')).toBe(true));
    // ptwo is finished in the document but was not in the "connected" list: left alone.
    expect(finished('ptwo')).toBe(true);
    expect(undoSteps()).toBe(1);
    // The same flags again: handled (the hook holds the new record) without a transaction.
    const before = state;
    act(() => service.pushUpdate(stackId, { data: { ...record, data: { tasks } } }));
    await eventually(() => expect(state).not.toBe(before));
    expect(undoSteps()).toBe(1);
    // A local change takes the remote flag with the next differing update.
    runInAction(() => store.transactions.transaction(() => store.pool.getItemById(id('pone'))!.updateFinished(false), null));
    act(() => service.pushUpdate(stackId, { data: { ...record, data: { tasks } } }));
    await eventually(() => expect(finished('pone')).toBe(true));
    expect(undoSteps()).toBe(3);
  });

  test('sync off: the document is never touched, and a record without tasks passes', async () => {
    const stackId = await createStack(['pone']);
    follow(stackId, false);
    await connected();
    act(() => service.setFinished(stackId, id('pone'), true));
    act(() => service.pushUpdate(stackId, { data: { id: stackId } }));
    // Both updates are handled once the hook holds the last record.
    await eventually(() => expect(state).toEqual({ status: 'connected', stack: { id: stackId } }));
    expect(finished('pone')).toBe(false);
  });

  test.each([
    ['triple encoding', { encoding: 'triple' as const }],
    ['data that is not JSON', { encoding: 'raw' as const, data: 'nope' }],
    ['a record without data.tasks', { data: { id: 'x' } }],
  ])('%s: "Failed to parse update event data"', async (_name, update) => {
    const stackId = await createStack(['pone']);
    follow(stackId);
    await connected();
    act(() => service.pushUpdate(stackId, update));
    await eventually(() => expect(state).toEqual({ status: 'error', error: 'Failed to parse update event data' }));
    expect(finished('pone')).toBe(false);
  });

  test('a dropped stream: "Connection lost", then connected again by the facility', async () => {
    const stackId = await createStack(['pone']);
    follow(stackId);
    await connected();
    act(() => service.dropStreams(stackId));
    await eventually(() => expect(history).toEqual(['idle', 'connecting', 'connected', 'error:Connection lost', 'connected']));
    expect(service.streamOpens(stackId)).toBe(2);
  });

  test('an error status: "Connection lost" and no further open', async () => {
    const stackId = await createStack(['pone']);
    service.failNextStreams({ status: 502 });
    // Only the timers are fake: whatever would open the stream again waits on one.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    follow(stackId);
    await until(() => state.status === 'error');
    expect(state).toEqual({ status: 'error', error: 'Connection lost' });
    // Past every delay there is (the stream's retry, its opening limit, the reopen after a minute).
    await act(async () => {
      await vi.advanceTimersByTimeAsync(STACK_STREAM_OPEN_MS + REMOTE_STACK_RECONNECT_MS);
    });
    await turns(50);
    expect(state).toEqual({ status: 'error', error: 'Connection lost' });
    expect(service.streamOpens(stackId)).toBe(1);
  });

  test('60 s in "connected" reopen the stream once, through "connecting"', async () => {
    const stackId = await createStack(['pone']);
    // Only the hook's timers are fake; the network goes on.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    follow(stackId);
    await until(() => state.status === 'connected');
    act(() => service.heartbeat(stackId));
    act(() => service.pushUpdate(stackId));
    await until(() => service.openStreams(stackId) === 1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(REMOTE_STACK_RECONNECT_MS - 1);
    });
    expect(service.streamOpens(stackId)).toBe(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    await until(() => service.streamOpens(stackId) === 2 && state.status === 'connected');
    expect(history).toEqual(['idle', 'connecting', 'connected', 'connecting', 'connected']);
    await until(() => service.openStreams(stackId) === 1);
  });

  test('clearing the id closes the stream and goes idle', async () => {
    const stackId = await createStack(['pone']);
    follow(stackId);
    await connected();
    page!.rerender(<Probe stackId={null} sync />);
    await settle();
    expect(state).toEqual({ status: 'idle' });
    await eventually(() => expect(service.openStreams(stackId)).toBe(0));
  });
});
