// The client against the fake stack service on the loopback interface.
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from 'vitest';
import { EventSource } from 'eventsource';
import { startStackService, type FakeStackService } from '../../../tests/fakes/stack-service.mjs';
import { eventually, turns, until } from '../testing/fixtures';
import { buildStackRunUrl, buildStackStreamUrl } from './addresses';
import {
  parseStackEventData,
  STACK_STREAM_OPEN_MS,
  startRemoteStack,
  subscribeRemoteStack,
  type RemoteStack,
  type StartRemoteStackResult,
} from './client';

let service: FakeStackService;
beforeAll(async () => {
  (globalThis as { EventSource?: unknown }).EventSource = EventSource;
  service = await startStackService();
});
afterAll(async () => {
  await service.close();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const tasks = [
  { id: 'a1', text: 'one', finished: false, breadcrumb: ['top'] },
  { id: 'b2', text: 'two', finished: false },
];

describe('startRemoteStack', () => {
  test('posts the body as plain JSON with one content type and gets the record', async () => {
    const body = { tasks, configuration: { timer: { type: 'duration' as const, minutes: 25 } } };
    const result = await startRemoteStack(body, service.url);
    const sent = service.starts.at(-1)!;
    expect(sent.body).toBe(JSON.stringify(body));
    expect(sent.headers['content-type']).toBe('application/json');
    expect(sent.headers.cookie).toBeUndefined();
    expect(result.ok).toBe(true);
    if (result.ok) expect(result.stack).toEqual({ id: expect.any(String), data: { tasks, configuration: body.configuration } });
  });

  test.each([
    ['an error status', { status: 503, body: 'Service Unavailable', contentType: 'text/plain' }, 'Server error: 503 - Service Unavailable'],
    ['a 200 that is not JSON', { status: 200, body: '<html>', contentType: 'text/html' }, /^Network error: .+/],
    ['a 200 without an id', { status: 200, body: { data: { tasks: [] } } }, 'Network error: Stack record has no id'],
    ['a 200 with a number id', { status: 200, body: { id: 7, data: { tasks: [] } } }, 'Network error: Stack record has no id'],
    ['a 200 that is JSON null', { status: 200, body: 'null' }, 'Network error: Stack record has no id'],
  ])('%s', async (_name, script, error) => {
    service.scriptNextStart(script);
    const result = await startRemoteStack({ tasks, configuration: {} }, service.url);
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.error).toMatch(error);
  });

  test('no service listening', async () => {
    const result = await startRemoteStack({ tasks, configuration: {} }, 'http://127.0.0.1:1');
    expect(result).toEqual({ ok: false, error: expect.stringMatching(/^Network error: /) });
  });

  test.each([
    ['an answer that never comes', { status: 200, body: { id: 'late', data: { tasks: [] } }, hold: true },
      'Network error: the stack service did not answer within 0.3 s'],
    ['an answer beyond the size limit', { status: 200, body: { id: 'big', data: { tasks: [{ id: 'x'.repeat(2000) }] } } },
      'Network error: the answer is larger than 1 KiB'],
    ['an error text beyond the size limit', { status: 500, body: 'e'.repeat(5000), contentType: 'text/plain' },
      'Network error: the answer is larger than 1 KiB'],
  ])('%s ends the request within its limits', async (_name, script, error) => {
    const release = service.scriptNextStart(script);
    const sent = service.starts.length;
    // Only the request's timers are fake; the network goes on.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      let result: StartRemoteStackResult | undefined;
      void startRemoteStack({ tasks, configuration: {} }, service.url, { answerMs: 300, totalMs: 2000, bytes: 1024 }).then(
        (value) => (result = value),
      );
      if ('hold' in script) {
        // The service has the request and keeps the answer: the answer's limit ends it, to the millisecond.
        await until(() => service.starts.length > sent);
        await vi.advanceTimersByTimeAsync(299);
        expect(result).toBeUndefined();
        await vi.advanceTimersByTimeAsync(1);
      }
      // An answer too large ends it with no time passing at all.
      await until(() => result !== undefined);
      expect(result).toEqual({ ok: false, error });
    } finally {
      release();
    }
  });

  test('a multi-megabyte answer is taken whole', async () => {
    const many = Array.from({ length: 40_000 }, (_, i) => ({ id: `t${i}`, text: 'x'.repeat(80), finished: false }));
    service.scriptNextStart({ status: 200, body: { id: 'big', data: { tasks: many } } });
    const result = await startRemoteStack({ tasks, configuration: {} }, service.url);
    expect(result.ok && result.stack.data.tasks.length).toBe(40_000);
  });
});

describe('parseStackEventData', () => {
  const record = { id: 'x', data: { tasks: [] } };
  test('plain and double-encoded data give the record; triple gives a text', () => {
    expect(parseStackEventData(JSON.stringify(record))).toEqual(record);
    expect(parseStackEventData(JSON.stringify(JSON.stringify(record)))).toEqual(record);
    expect(parseStackEventData(JSON.stringify(JSON.stringify(JSON.stringify(record))))).toBe(JSON.stringify(record));
    expect(() => parseStackEventData('{not json')).toThrow();
  });
});

describe('addresses', () => {
  test('ordinary ids are unchanged; "&" and "#" are encoded', () => {
    expect(buildStackRunUrl('abc123')).toBe('https://vellanes.com/free-tool/stack-run?id=abc123');
    expect(buildStackRunUrl('a&b#c')).toBe('https://vellanes.com/free-tool/stack-run?id=a%26b%23c');
    expect(buildStackStreamUrl('a&b#c', 'http://h')).toBe('http://h/api/stack/get-stack?id=a%26b%23c');
  });
});

describe('subscribeRemoteStack', () => {
  function follow(id: string) {
    const seen: string[] = [];
    const stacks: RemoteStack[] = [];
    const source = subscribeRemoteStack(
      id,
      (s) => {
        seen.push('connected');
        stacks.push(s);
      },
      (s) => {
        seen.push('update');
        stacks.push(s);
      },
      (e) => seen.push(`error:${e}`),
      service.url,
    );
    return { seen, stacks, source };
  }

  test('connected, updates in every encoding, heartbeats ignored, empty data warned about', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    service.nextId = 'a&b#c';
    const started = await startRemoteStack({ tasks, configuration: {} }, service.url);
    expect(started.ok && started.stack.id).toBe('a&b#c');
    const { seen, stacks, source } = follow('a&b#c');
    try {
      await eventually(() => expect(seen).toEqual(['connected']));
      expect(stacks[0].id).toBe('a&b#c');
      service.heartbeat('a&b#c');
      service.pushUpdate('a&b#c', { encoding: 'double' });
      await eventually(() => expect(seen).toEqual(['connected', 'update']));
      expect(stacks[1]).toEqual(stacks[0]);
      service.pushUpdate('a&b#c', { encoding: 'empty' });
      service.pushUpdate('a&b#c', { encoding: 'raw', data: '{oops' });
      await eventually(() => expect(seen).toEqual(['connected', 'update', 'error:Failed to parse update event data']));
      expect(warn).toHaveBeenCalledWith('SSE update event has no data');
      expect(error).toHaveBeenCalledWith('Failed to parse update event:', '{oops', expect.any(SyntaxError));
      expect(service.streamOpens('a&b#c')).toBe(1);
    } finally {
      source.close();
    }
  });

  test('a lost stream reports "Connection lost" and the facility reconnects by itself', async () => {
    const { seen, source } = follow('lost');
    try {
      await eventually(() => expect(seen).toEqual(['connected']));
      service.dropStreams('lost');
      await eventually(() => expect(seen).toEqual(['connected', 'error:Connection lost', 'connected']));
      expect(service.streamOpens('lost')).toBe(2);
    } finally {
      source.close();
    }
  });

  test('a stream that is taken and never answered is reported lost', async () => {
    service.holdNextStreams();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const seen: string[] = [];
    const source = subscribeRemoteStack('held', () => undefined, () => undefined, (e) => seen.push(e), service.url, 200);
    try {
      await until(() => service.streamOpens('held') === 1);
      await vi.advanceTimersByTimeAsync(199);
      expect(seen).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(seen).toEqual(['Connection lost']);
      expect(service.streamOpens('held')).toBe(1);
    } finally {
      source.close();
    }
  });

  test.each([
    ['an error status', { status: 500, contentType: 'text/plain' }],
    ['a wrong content type', { status: 200, contentType: 'text/plain' }],
  ])('%s closes the stream for good', async (_name, failure) => {
    const id = `refused-${failure.status}`;
    service.failNextStreams(failure);
    // Only the timers are fake: whatever would open the stream again waits on one.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { seen, source } = follow(id);
    await until(() => seen.length > 0);
    expect(seen).toEqual(['error:Connection lost']);
    expect(source.readyState).toBe(EventSource.CLOSED);
    // Past the stream's own retry delay and its opening limit: nothing opens it again, nothing more is told.
    await vi.advanceTimersByTimeAsync(STACK_STREAM_OPEN_MS);
    expect(source.readyState).toBe(EventSource.CLOSED);
    await turns(50);
    expect(service.streamOpens(id)).toBe(1);
    expect(seen).toEqual(['error:Connection lost']);
  });
});
