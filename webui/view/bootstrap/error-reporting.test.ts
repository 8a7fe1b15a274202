// @vitest-environment jsdom
import * as Sentry from '@sentry/browser';
import type { BrowserOptions } from '@sentry/browser';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { installFakeHost, type FakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';
import { consentFromEntry, initErrorReporting } from './error-reporting';

type MakeTransport = NonNullable<BrowserOptions['transport']>;
type Envelope = Parameters<ReturnType<MakeTransport>['send']>[0];

// What the SDK hands to its transport: captured here, never sent anywhere.
const delivered: Envelope[] = [];
const capture: MakeTransport = () =>
  ({
    send: async (envelope: Envelope) => {
      delivered.push(envelope);
      return {};
    },
    flush: async () => true,
  }) as ReturnType<MakeTransport>;

const itemTypes = () =>
  delivered.flatMap((envelope) => (envelope[1] as unknown as [{ type: string }][]).map(([header]) => header.type));
const sentEvents = () => itemTypes().filter((type) => type === 'event').length;

let fake: FakeHost;
let log: MockInstance;
let warn: MockInstance;
let initLines: unknown[][];
let counter = 0;

function storeEntry(value: unknown) {
  fake.stores.set('configuration.json', new Map(value === undefined ? [] : [['userAcceptedErrorReporting', value]]));
}

async function report(): Promise<void> {
  // A new message each time: the SDK drops an event that repeats the last one.
  Sentry.captureException(new Error(`failure ${++counter}`));
  await Sentry.flush(2000);
}

beforeAll(() => {
  const spy = vi.spyOn(console, 'log').mockImplementation(() => undefined);
  initErrorReporting({ dsn: 'https://0123456789abcdef0123456789abcdef@127.0.0.1/1', transport: capture });
  initLines = spy.mock.calls.slice();
  spy.mockRestore();
});

beforeEach(() => {
  fake = installFakeHost();
  log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  delivered.length = 0;
});

afterEach(() => {
  vi.restoreAllMocks();
  setHost(undefined);
});

describe('consent to error reporting', () => {
  test('starting error reporting says so before and after', () => {
    expect(initLines).toEqual([
      ["📊 SENTRY Frontend - Initialisation du système de rapports d'erreurs"],
      ['✅ SENTRY Frontend - Système initialisé avec vérification des préférences'],
    ]);
  });

  test.each([
    ['{"value": true}', { value: true }, true],
    ['a bare true', true, true],
    ['false', false, false],
    ['{"value": false}', { value: false }, false],
    ['a text', 'true', false],
    ['{"value": "yes"}', { value: 'yes' }, false],
    ['{"value": 1}', { value: 1 }, false],
    ['no entry', undefined, false],
  ])('stored as %s', async (_label, entry, sent) => {
    expect(consentFromEntry(entry)).toBe(sent);
    storeEntry(entry);
    await report();
    expect(sentEvents()).toBe(sent ? 1 : 0);
    expect(log.mock.calls.map((call) => call[0])).toEqual([
      "🔍 SENTRY Frontend - Vérification des préférences utilisateur pour envoi d'événement",
      sent
        ? "✅ SENTRY Frontend - Utilisateur a consenti : envoi de l'événement"
        : "🔒 SENTRY Frontend - Utilisateur n'a pas consenti : événement ignoré",
    ]);
  });

  test('without consent nothing at all leaves the page, not even the count of dropped reports', async () => {
    storeEntry({ value: false });
    await report();
    await report();
    expect(delivered).toEqual([]);

    // With consent the SDK's own count of the dropped reports may go out too.
    storeEntry({ value: true });
    await report();
    expect(sentEvents()).toBe(1);
    expect(new Set(itemTypes())).toEqual(new Set(['event', 'client_report']));
  });

  test('a store that cannot be opened: one warning and one drop per event', async () => {
    fake.failCommand('plugin:store|load', 'store unavailable');
    await report();
    await report();
    expect(sentEvents()).toBe(0);
    expect(warn.mock.calls).toEqual([
      ['SENTRY Frontend - Error during store access:', 'store unavailable'],
      ['SENTRY Frontend - Error during store access:', 'store unavailable'],
    ]);
  });

  test('consent given in the settings counts for the next event, without a restart', async () => {
    storeEntry({ value: false });
    await report();
    expect(sentEvents()).toBe(0);
    storeEntry({ value: true });
    await report();
    expect(sentEvents()).toBe(1);
    storeEntry({ value: false });
    await report();
    expect(sentEvents()).toBe(1);
  });

  test('outside the host no consent can be read, so nothing is sent', async () => {
    setHost(undefined);
    await report();
    expect(sentEvents()).toBe(0);
    expect(warn).toHaveBeenCalledTimes(1);
  });
});
