// @vitest-environment jsdom
import { runInAction, toJS } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { flush, setUp, tearDown, typeInto, waitFor, type Kit } from '../dialog/test-kit';
import { PasswordSaver } from './mqtt-password';
import { MqttSettings } from './MqttSettings';

describe('PasswordSaver', () => {
  test('saves one text at a time; of the texts typed meanwhile only the newest follows', async () => {
    const saved: string[] = [];
    const pending: (() => void)[] = [];
    const saver = new PasswordSaver(
      (text) =>
        new Promise<void>((resolve) => {
          pending.push(() => {
            saved.push(text);
            resolve();
          });
        }),
    );
    const done = ['s', 'se', 'sec', 'secr'].map((text) => saver.push(text));
    expect(pending).toHaveLength(1);
    pending.shift()!();
    await flush();
    expect(pending).toHaveLength(1);
    pending.shift()!();
    await Promise.all(done);
    expect(saved).toEqual(['s', 'secr']);
  });
});

describe('the MQTT password', () => {
  let kit: Kit;
  let stored: string | null;
  beforeEach(async () => {
    kit = await setUp();
    stored = null;
    runInAction(() => kit.store.configuration.setPrintingMode('mqtt'));
  });
  afterEach(async () => {
    await tearDown();
    vi.restoreAllMocks();
  });

  const field = () => document.querySelector('input[title="MQTT password"]') as HTMLInputElement;
  const auth = () => runInAction(() => toJS(kit.store.configuration.get('printing').mqtt.auth));
  const fileText = () => JSON.stringify(kit.host.host.stores.get('configuration.json')!.get('printing') ?? null);

  test('fast typing with answers out of order: the store keeps the last text, the settings an empty password', async () => {
    // The store answers the newest save under way first: saves that
    // overlapped would finish with the first prefix.
    const answers: Array<() => void> = [];
    kit.host.host.handle(
      'set_mqtt_password',
      (args) =>
        new Promise((resolve) =>
          answers.push(() => {
            stored = args.password as string;
            resolve(null);
          }),
        ),
    );
    kit.host.host.handle('get_mqtt_password', () => stored);
    await kit.render(<MqttSettings />);
    for (const text of ['h', 'hu', 'hun', 'hunter2']) await typeInto(field(), text);
    const done = () => auth() !== undefined && stored === 'hunter2';
    while (!done()) {
      await waitFor(() => answers.length > 0 || done(), 'a save under way');
      for (const answer of answers.splice(0).reverse()) answer();
      await flush();
    }
    await flush();
    expect(answers).toEqual([]);
    expect(stored).toBe('hunter2');
    expect(auth()).toEqual({ username: '', password: '' });
    expect(fileText()).toContain('"password":""');
    // No write of the settings file ever carried a typed text.
    const writes = kit.host.host.callsOf('plugin:store|set').map((call) => JSON.stringify(call.args));
    expect(writes.length).toBeGreaterThan(0);
    for (const write of writes) expect(write).not.toMatch(/"password":"h/);
    expect(field().type).toBe('password');
  });

  test('a legacy password in the settings moves to the store and is blanked only once it is saved', async () => {
    runInAction(() => kit.store.configuration.updatePrintingMqtt({ auth: { username: 'me', password: 'old-secret' } }));
    kit.host.host.hold('set_mqtt_password');
    kit.host.host.handle('set_mqtt_password', (args) => {
      stored = args.password as string;
      return null;
    });
    await kit.render(<MqttSettings />);
    expect(field().value).toBe('old-secret');
    await flush(20);
    expect(auth()).toEqual({ username: 'me', password: 'old-secret' });
    kit.host.host.release('set_mqtt_password');
    await waitFor(() => auth()?.password === '', 'the blanking');
    expect(stored).toBe('old-secret');
    expect(auth()).toEqual({ username: 'me', password: '' });
  });

  test('a failing store changes nothing in the settings', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    kit.host.host.failCommand('set_mqtt_password', 'The name org.freedesktop.secrets was not provided');
    kit.host.host.handle('get_mqtt_password', () => null);
    await kit.render(<MqttSettings />);
    await typeInto(field(), 'pw');
    await flush(20);
    expect(auth()).toBeUndefined();
    expect(console.error).toHaveBeenCalledWith('Failed to save MQTT password:', 'The name org.freedesktop.secrets was not provided');
  });

  test('a legacy password stays in the settings while the store fails to take it', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    runInAction(() => kit.store.configuration.updatePrintingMqtt({ auth: { username: 'me', password: 'old-secret' } }));
    kit.host.host.failCommand('set_mqtt_password', 'The name org.freedesktop.secrets was not provided');
    const before = kit.host.host.callsOf('plugin:store|set').length;
    await kit.render(<MqttSettings />);
    await waitFor(() => kit.host.host.callsOf('set_mqtt_password').length === 1, 'the save');
    await flush(20);
    expect(auth()).toEqual({ username: 'me', password: 'old-secret' });
    expect(kit.host.host.callsOf('plugin:store|set').length).toBe(before);
    expect(console.error).toHaveBeenCalledWith('Failed to save MQTT password:', 'The name org.freedesktop.secrets was not provided');
  });

  test('the stored password is shown masked when the panel opens', async () => {
    stored = 'from-store';
    kit.host.host.handle('get_mqtt_password', () => stored);
    await kit.render(<MqttSettings />);
    await waitFor(() => field().value === 'from-store', 'the stored password');
    expect(field().type).toBe('password');
  });
});
