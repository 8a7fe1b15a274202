// @vitest-environment jsdom
import { afterEach, expect, test, vi } from 'vitest';
import { setHost } from '../host/host';
import { FakeHost } from '../host/fake-host';
import { createTestStore } from './testing';
import { documentText, id, sampleDocument, testTrigger } from './test-fixtures';

afterEach(() => {
  vi.restoreAllMocks();
  setHost(undefined);
});

test('closing the window writes an edit that still waits for its autosave', () => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  const fake = new FakeHost();
  setHost(fake);
  const store = createTestStore('/docs/list.vel');
  store.pool.JSONToPool(documentText(sampleDocument()));
  store.transactions.transaction(() => store.pool.getItemById(id('a'))!.updateText('last words'), testTrigger('Edit'));
  expect(fake.callsOf('atomic_write')).toHaveLength(0);
  window.dispatchEvent(new Event('pagehide'));
  // The write is handed to the host at once, before the page goes away.
  const [call] = fake.callsOf('atomic_write');
  expect(call.args.filePath).toBe('/docs/list.vel');
  expect(JSON.parse(call.args.content as string)[0].text).toBe('last words');
});
