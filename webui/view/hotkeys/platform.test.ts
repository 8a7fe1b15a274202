import { afterEach, describe, expect, test, vi } from 'vitest';
import { setHost, type Host } from '../../host/host';
import { getPlatformKeys, getPlatformModifier, getTriggerContexts, isMac } from './platform';

function fakeHost(platform: string): Host {
  return {
    invoke: () => Promise.reject(new Error('not used')),
    listen: () => Promise.reject(new Error('not used')),
    os: { platform, family: '', type: '', arch: '', version: '', eol: '\n', exeExtension: '' },
  };
}

const redo = { winKeys: 'ctrl+y', macKeys: 'meta+shift+z', context: ['selection', 'none'] };
const addToSelection = { winModifier: 'ctrl', macModifier: 'meta', context: ['selection'] };

afterEach(() => {
  setHost(undefined);
  vi.unstubAllGlobals();
});

describe('platform choice', () => {
  test('the shell decides when it answers', () => {
    vi.stubGlobal('navigator', { platform: 'MacIntel' });
    setHost(fakeHost('windows'));
    expect(isMac()).toBe(false);
    expect(getPlatformKeys(redo)).toBe('ctrl+y');
    expect(getPlatformModifier(addToSelection)).toBe('ctrl');

    setHost(fakeHost('macos'));
    expect(isMac()).toBe(true);
    expect(getPlatformKeys(redo)).toBe('meta+shift+z');
    expect(getPlatformModifier(addToSelection)).toBe('meta');
  });

  test('outside the shell the navigator decides, and no navigator means not macOS', () => {
    vi.stubGlobal('navigator', { platform: 'MacIntel' });
    expect(isMac()).toBe(true);
    vi.stubGlobal('navigator', { platform: 'Win32' });
    expect(isMac()).toBe(false);
    vi.stubGlobal('navigator', undefined);
    expect(isMac()).toBe(false);
  });

  test('a failing shell falls back to the navigator', () => {
    vi.stubGlobal('navigator', { platform: 'MacIntel' });
    const broken = fakeHost('windows');
    Object.defineProperty(broken, 'os', {
      get() {
        throw new Error('no os information');
      },
    });
    setHost(broken);
    expect(isMac()).toBe(true);
  });

  test('contexts are the trigger list itself', () => {
    expect(getTriggerContexts(redo)).toBe(redo.context);
  });
});
