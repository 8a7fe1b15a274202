import { afterEach, expect, test } from 'vitest';
import { host, isInHost, setHost } from './host';
import { installFakeHost } from './fake-host';

afterEach(() => setHost(undefined));

test('the fake answers the shell services, records calls and fails or holds on request', async () => {
  const fake = installFakeHost();
  expect(isInHost()).toBe(true);
  await host().invoke('plugin:fs|write_text_file', { path: '/a.vel', contents: '[]' });
  expect(await host().invoke('plugin:fs|read_text_file', { path: '/a.vel' })).toBe('[]');
  await host().invoke('plugin:fs|rename', { oldPath: '/a.vel', newPath: '/b.vel' });
  expect(await host().invoke('plugin:fs|exists', { path: '/a.vel' })).toBe(false);
  const rid = await host().invoke<number>('plugin:store|load', { path: 'configuration.json' });
  await host().invoke('plugin:store|set', { rid, key: 'showHelp', value: { value: true } });
  expect(await host().invoke('plugin:store|get', { rid, key: 'showHelp' })).toEqual([{ value: true }, true]);
  fake.dialogAnswers.open.push('/b.vel');
  expect(await host().invoke('plugin:dialog|open', {})).toBe('/b.vel');
  expect(await host().invoke('plugin:dialog|open', {})).toBeNull();
  await host().invoke('plugin:clipboard-manager|write_text', { text: 'x' });
  expect(fake.clipboard).toBe('x');

  fake.failCommand('atomic_write', 'Parent directory does not exist: /nowhere', 1);
  await expect(host().invoke('atomic_write', { filePath: '/nowhere/x.vel', content: '[]' })).rejects.toBe(
    'Parent directory does not exist: /nowhere',
  );
  fake.hold('atomic_write');
  const pending = host().invoke('atomic_write', { filePath: '/c.vel', content: '[1]' });
  expect(fake.heldCount('atomic_write')).toBe(1);
  fake.release('atomic_write');
  await pending;
  expect(fake.files.get('/c.vel')).toBe('[1]');

  const seen: unknown[] = [];
  const unlisten = await host().listen('file-opened', (e) => seen.push(e.payload));
  fake.emit('file-opened', '/d.vel');
  unlisten();
  fake.emit('file-opened', '/e.vel');
  expect(seen).toEqual(['/d.vel']);
  expect(fake.calls[0]).toEqual({ command: 'plugin:fs|write_text_file', args: { path: '/a.vel', contents: '[]' } });
});
