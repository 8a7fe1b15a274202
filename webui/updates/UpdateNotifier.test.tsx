// @vitest-environment jsdom
import { useEffect } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { installFakeHost, type FakeHost } from '../host/fake-host';
import { setHost } from '../host/host';
import { createTestStore } from '../document/testing';
import { Triggers } from '../document/triggers';
import { click, flush, renderWithStore, type Rendered } from '../view/pickers/render-testing';
import { CheckForUpdatesCommand } from './check-command';
import { UpdateNotifier } from './UpdateNotifier';
import { checkTarget, updaterState, useUpdater } from './updater';

let fake: FakeHost;
let view: Rendered;
let logs: MockInstance;
let errors: MockInstance;
let warnings: MockInstance;

const NO_UPDATE = { version: '', date: null, body: null, available: false };
const UPDATE = { version: '0.9.0', date: '2025-02-25 14:25:55.0 +00:00:00', body: 'Notes', available: true };

const toasts = () =>
  [...document.querySelectorAll<HTMLElement>('.update-toast')].map((toast) => ({
    title: toast.querySelector('.update-toast__title')?.textContent,
    description: toast.querySelector('.update-toast__description')?.textContent,
    progress: toast.querySelector('.update-toast__progress')?.textContent ?? null,
    spinner: toast.querySelector('.update-toast__spinner') !== null,
    action: toast.querySelector<HTMLButtonElement>('.update-toast__action')
      ? `${toast.querySelector('.update-toast__action')!.textContent}${
          toast.querySelector<HTMLButtonElement>('.update-toast__action')!.disabled ? ' (disabled)' : ''
        }`
      : null,
  }));
const actionButton = (index = 0) => document.querySelectorAll<HTMLButtonElement>('.update-toast__action')[index];
const logged = (spy: MockInstance, text: string) => spy.mock.calls.some((call) => call[0] === text);

/** The main layout's part: it publishes the manual check while it is mounted. */
function Layout() {
  const { checkForUpdates } = useUpdater();
  useEffect(() => {
    const page = window as unknown as { __checkForUpdates?: unknown };
    page.__checkForUpdates = checkForUpdates;
    return () => {
      delete page.__checkForUpdates;
    };
  }, [checkForUpdates]);
  return <UpdateNotifier />;
}

async function mount(node = <Layout />): Promise<void> {
  view = await renderWithStore(createTestStore(null), node, true);
  await flush();
}

async function manualCheck(): Promise<void> {
  await new CheckForUpdatesCommand(Triggers.CheckForUpdatesWithMouse).execute();
  await flush();
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  logs = vi.spyOn(console, 'log').mockImplementation(() => undefined);
  errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  warnings = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  fake = installFakeHost();
  fake.handle('check_for_update', () => NO_UPDATE);
  fake.handle('download_and_install_update', () => null);
  fake.handle('plugin:process|restart', () => null);
  fake.handle('plugin:opener|open_url', () => null);
});

afterEach(async () => {
  await view?.unmount();
  document.body.innerHTML = '';
  updaterState.reset();
  vi.useRealTimers();
  vi.restoreAllMocks();
  setHost(undefined);
});

describe('the check', () => {
  test('one automatic check per mount, for this platform\'s package; nothing found shows nothing', async () => {
    await mount();
    expect(fake.callsOf('check_for_update').map((call) => call.args)).toEqual([{ target: 'linux-x86_64' }]);
    expect(logged(logs, 'Update check already performed, skipping')).toBe(true);
    expect(logged(logs, 'Starting update check process... (automatic)')).toBe(true);
    expect(logged(logs, 'No update available - application is up to date')).toBe(true);
    expect(toasts()).toEqual([]);
    expect(logged(logs, 'Toast list updated: 0 toasts, installing: false, phase: downloading')).toBe(true);
  });

  test.each([
    ['windows', 'windows-x86_64'],
    ['linux', 'linux-x86_64'],
    ['macos', 'darwin-universal'],
  ])('the platform %s asks for %s', async (platform, target) => {
    expect(checkTarget(platform)).toBe(target);
    fake.os.platform = platform;
    await mount();
    expect(fake.callsOf('check_for_update')[0].args).toEqual({ target });
  });

  test('a manual check that finds nothing shows "Up to Date" for 3 seconds', async () => {
    await mount();
    await manualCheck();
    expect(logged(logs, 'Check for updates command triggered (manual check)')).toBe(true);
    expect(toasts()).toMatchObject([
      { title: 'Up to Date', description: 'You are using the latest version of the application.', action: null },
    ]);
    expect(document.querySelector('.update-toast__changelog')?.textContent).toBe("See what's new");
    await flush(3100);
    await flush(500);
    expect(toasts()).toEqual([]);
  });

  test('a failed check, automatic or manual, shows nothing and is logged', async () => {
    fake.failCommand('check_for_update', 'Error checking for updates: 404 Not Found');
    await mount();
    await manualCheck();
    expect(toasts()).toEqual([]);
    expect(errors.mock.calls.filter((call) => call[0] === 'Failed to check for updates:')).toEqual([
      ['Failed to check for updates:', 'Error checking for updates: 404 Not Found'],
      ['Failed to check for updates:', 'Error checking for updates: 404 Not Found'],
    ]);
  });

  test('without a mounted layout the manual check only warns', async () => {
    await manualCheck();
    expect(warnings).toHaveBeenCalledWith('Update checker not initialized');
    expect(fake.callsOf('check_for_update')).toEqual([]);
  });
});

describe('the install', () => {
  const IDLE_TOAST = {
    title: 'Update Available',
    description: 'Version 0.9.0 is available. Update now to get the latest features and improvements.',
    progress: null,
    action: 'Install & Restart',
  };
  const FAILED_TOAST = (description: string) => ({ title: 'Update Failed', description, progress: null, action: null });

  test('two checks, two toasts; the install shows its phases in both, then restarts 1000 ms later', async () => {
    fake.handle('check_for_update', () => UPDATE);
    await mount();
    await manualCheck();
    expect(toasts()).toMatchObject([IDLE_TOAST, IDLE_TOAST]);

    fake.hold('download_and_install_update');
    click(actionButton(1));
    await flush();
    expect(fake.callsOf('download_and_install_update')).toHaveLength(1);
    expect(toasts()).toMatchObject([
      { progress: 'Downloading update...', spinner: true, action: 'Downloading update (disabled)' },
      { progress: 'Downloading update...', spinner: true, action: 'Downloading update (disabled)' },
    ]);
    // The listener was in place before the command was called.
    fake.emit('update-download-event', { event: 'Started', data: { content_length: 3 } });
    fake.emit('update-download-event', { event: 'Progress', data: { chunk_length: 3 } });
    await flush();
    expect(toasts()[0].progress).toBe('Downloading update...');
    fake.emit('update-download-event', { event: 'Finished' });
    await flush();
    expect(toasts()).toMatchObject([
      { progress: 'Installing update...', action: 'Installing update (disabled)' },
      { progress: 'Installing update...', action: 'Installing update (disabled)' },
    ]);
    expect(logs).toHaveBeenCalledWith('Download started - Content length:', 3);
    expect(logs).toHaveBeenCalledWith('Download progress:', 3, 'bytes');

    fake.release('download_and_install_update');
    await flush();
    expect(toasts()[0]).toMatchObject({
      progress: 'Update completed!✓Restarting application...',
      spinner: false,
      action: 'Restarting... (disabled)',
    });
    // The listening ended with the command.
    logs.mockClear();
    fake.emit('update-download-event', { event: 'Started', data: { content_length: null } });
    expect(logged(logs, 'Received download event:')).toBe(false);

    await flush(999);
    expect(fake.callsOf('plugin:process|restart')).toEqual([]);
    await flush(1);
    expect(fake.callsOf('plugin:process|restart')).toHaveLength(1);
    expect(logged(logs, 'Application relaunch initiated')).toBe(true);
  });

  test('when the listening cannot be set up, nothing is installed and the toast is idle again', async () => {
    fake.handle('check_for_update', () => UPDATE);
    fake.listen = () => Promise.reject('the event service is gone');
    await mount();
    click(actionButton());
    await flush();
    expect(fake.callsOf('download_and_install_update')).toEqual([]);
    expect(errors).toHaveBeenCalledWith('Failed to install update:', 'the event service is gone');
    expect(warnings).toHaveBeenCalledWith('Update installation failed - user will need to retry');
    expect(toasts()).toMatchObject([FAILED_TOAST('the event service is gone'), IDLE_TOAST]);
    expect(actionButton().disabled).toBe(false);
  });

  test.each([
    ['no pending update', 'No pending update. Please check for updates first.'],
    [
      'a .deb that cannot be installed here',
      'Installation error: /usr/bin/pkexec is not available to install a .deb package with administrator rights. ' +
        'The update was downloaded and its signature checks out; it is kept at /c/update-x/v.deb. ' +
        'To install it, run in a terminal: sudo apt-get install /c/update-x/v.deb',
    ],
  ])('a failed install (%s) says why in a toast and returns to idle with the action usable again', async (_name, text) => {
    fake.handle('check_for_update', () => UPDATE);
    fake.failCommand('download_and_install_update', text, 1);
    await mount();
    click(actionButton());
    await flush();
    expect(toasts()).toMatchObject([FAILED_TOAST(text), IDLE_TOAST]);
    expect(errors).toHaveBeenCalledWith('Failed to install update:', text);
    expect(warnings).toHaveBeenCalledWith('Update installation failed - user will need to retry');
    expect(actionButton().disabled).toBe(false);
  });

  test('a failed restart returns to idle; the application keeps running', async () => {
    fake.handle('check_for_update', () => UPDATE);
    fake.failCommand('plugin:process|restart', 'restart refused');
    await mount();
    click(actionButton());
    await flush();
    await flush(1000);
    expect(errors).toHaveBeenCalledWith('Failed to relaunch application:', 'restart refused');
    expect(toasts()).toMatchObject([IDLE_TOAST]);
  });

  test('closing the toast during the install does not stop it', async () => {
    fake.handle('check_for_update', () => UPDATE);
    fake.hold('download_and_install_update');
    await mount();
    click(actionButton());
    await flush();
    click(document.querySelector('.update-toast__close')!);
    await flush(500);
    fake.release('download_and_install_update');
    await flush(1000);
    expect(fake.callsOf('plugin:process|restart')).toHaveLength(1);
  });
});

describe('the changelog', () => {
  test('"See what\'s new" opens the changelog page; a failure is logged', async () => {
    fake.handle('check_for_update', () => UPDATE);
    await mount();
    click(document.querySelector('.update-toast__changelog')!);
    await flush();
    expect(fake.callsOf('plugin:opener|open_url').map((call) => call.args)).toEqual([
      { url: 'https://vellanes.io/support/changelog' },
    ]);
    fake.failCommand('plugin:opener|open_url', 'refused');
    click(document.querySelector('.update-toast__changelog')!);
    await flush();
    expect(errors).toHaveBeenCalledWith('Failed to open changelog URL:', 'refused');
  });
});
