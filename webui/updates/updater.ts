// The interface side of software update: the check, the install with its
// progress, the changelog page and the one updater state that every user of
// `useUpdater` shares. Failures are logged, never thrown to the caller.

import { Toast, type UseToastManagerReturnValue } from '@base-ui/react/toast';
import { useCallback, useRef, useSyncExternalStore, type RefObject } from 'react';
import { events, native, opener, platform, processControl, type UpdateDownloadEvent } from '../host/commands';
import type { Unlisten } from '../host/host';
import { SUPPORT_SITE_BASE_URL } from '../host/constants';

export type UpdatePhase = 'downloading' | 'installing' | 'completed';

export interface UpdaterSnapshot {
  isInstalling: boolean;
  updatePhase: UpdatePhase;
}

/** Milliseconds between a successful install and the restart. */
export const RESTART_DELAY_MS = 1000;

const IDLE: UpdaterSnapshot = Object.freeze({ isInstalling: false, updatePhase: 'downloading' });

/** The updater state shared by the whole interface. */
class UpdaterState {
  private snapshot: UpdaterSnapshot = IDLE;
  private readonly listeners = new Set<() => void>();

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  get = (): UpdaterSnapshot => this.snapshot;

  set(next: Partial<UpdaterSnapshot>): void {
    const merged = { ...this.snapshot, ...next };
    if (!merged.isInstalling) merged.updatePhase = 'downloading';
    if (merged.isInstalling === this.snapshot.isInstalling && merged.updatePhase === this.snapshot.updatePhase) return;
    this.snapshot = Object.freeze(merged);
    for (const listener of [...this.listeners]) listener();
  }

  reset(): void {
    this.set({ isInstalling: false });
  }
}

export const updaterState = new UpdaterState();

/** The package the host is asked for, by the platform the shell reports. */
export function checkTarget(platformName: string): string {
  if (platformName === 'windows') return 'windows-x86_64';
  // Linux packages are entries of the same manifests; asking for the macOS
  // package here would install the wrong program.
  if (platformName === 'linux') return 'linux-x86_64';
  return 'darwin-universal';
}

type ToastAdder = Pick<UseToastManagerReturnValue, 'add'>;

export function availableToastDescription(version: string): string {
  return 'Version ' + version + ' is available. Update now to get the latest features and improvements.';
}

/** One check; adds the toast that its answer calls for. */
export async function runUpdateCheck(manual: boolean, toasts: RefObject<ToastAdder | null>): Promise<void> {
  console.log('Starting update check process... (' + (manual ? 'manual' : 'automatic') + ')');
  try {
    const target = checkTarget(platform());
    console.log('Calling native command check_for_update with target:', target);
    const result = await native.checkForUpdate(target);
    console.log('Update check result:', result);
    if (result.available) {
      const version = result.version;
      console.log('Update available: version ' + version);
      toasts.current?.add({
        title: 'Update Available',
        description: availableToastDescription(version),
        type: 'info',
        timeout: 0,
        actionProps: {
          children: 'Install & Restart',
          onClick: () => void installUpdate(version, toasts),
        },
      });
    } else {
      console.log('No update available - application is up to date');
      if (manual) {
        toasts.current?.add({
          title: 'Up to Date',
          description: 'You are using the latest version of the application.',
          type: 'success',
          timeout: 3000,
        });
      }
    }
  } catch (error) {
    console.error('Failed to check for updates:', error);
    if (error instanceof Error) console.error('Error stack:', error.stack);
  }
}

function stopListening(unlisten: Unlisten | undefined): void {
  if (!unlisten) return;
  try {
    const pending = unlisten() as unknown;
    if (pending instanceof Promise) pending.catch(() => undefined);
  } catch {
    // The listener is gone either way.
  }
}

function onDownloadEvent(payload: UpdateDownloadEvent): void {
  console.log('Received download event:', payload);
  switch (payload?.event) {
    case 'Started':
      console.log('Download started - Content length:', payload.data?.content_length);
      updaterState.set({ updatePhase: 'downloading' });
      break;
    case 'Progress':
      console.log('Download progress:', payload.data?.chunk_length, 'bytes');
      break;
    case 'Finished':
      console.log('Download completed, switching to installation phase');
      updaterState.set({ updatePhase: 'installing' });
      break;
    default:
      break;
  }
}

/** The action of an "Update Available" toast; a failure is told in a toast of its own. */
export async function installUpdate(version: string, toasts?: RefObject<ToastAdder | null>): Promise<void> {
  console.log('Starting real update process for version ' + version);
  console.log('Starting download and installation through the native update commands');
  updaterState.set({ isInstalling: true, updatePhase: 'downloading' });
  let unlisten: Unlisten | undefined;
  try {
    unlisten = await events.onUpdateDownload(onDownloadEvent);
    console.log('Calling native command download_and_install_update');
    await native.downloadAndInstallUpdate();
    console.log('Download and installation completed successfully');
    updaterState.set({ updatePhase: 'completed' });
    stopListening(unlisten);
    unlisten = undefined;
    setTimeout(() => void relaunch(), RESTART_DELAY_MS);
  } catch (error) {
    console.error('Failed to install update:', error);
    if (error instanceof Error) {
      console.error('Update error stack:', error.stack);
      console.error('Update error name:', error.name);
      console.error('Update error message:', error.message);
    }
    stopListening(unlisten);
    updaterState.reset();
    console.warn('Update installation failed - user will need to retry');
    // The host's text says what went wrong and, where it can, what the user
    // can do (such as installing the downloaded package by hand).
    toasts?.current?.add({
      title: 'Update Failed',
      description: error instanceof Error ? error.message : String(error),
      type: 'error',
      timeout: 0,
    });
  }
}

async function relaunch(): Promise<void> {
  try {
    console.log('Attempting to relaunch application...');
    await processControl.restart();
    console.log('Application relaunch initiated');
  } catch (error) {
    console.error('Failed to relaunch application:', error);
    updaterState.reset();
  }
}

export async function openChangelog(): Promise<void> {
  try {
    await opener.openUrl(SUPPORT_SITE_BASE_URL + '/support/changelog');
  } catch (error) {
    console.error('Failed to open changelog URL:', error);
  }
}

export interface UseUpdater extends UpdaterSnapshot {
  /** The same function for the caller's whole life; never fails. */
  checkForUpdates: (manual?: boolean) => Promise<void>;
  handleOpenChangelog: () => Promise<void>;
}

/** The updater for a component inside the application's toast provider. */
export function useUpdater(): UseUpdater {
  const manager = Toast.useToastManager();
  const toasts = useRef<ToastAdder | null>(manager);
  toasts.current = manager;
  const snapshot = useSyncExternalStore(updaterState.subscribe, updaterState.get, updaterState.get);
  const checkForUpdates = useCallback((manual = false) => runUpdateCheck(manual, toasts), []);
  return {
    checkForUpdates,
    isInstalling: snapshot.isInstalling,
    updatePhase: snapshot.updatePhase,
    handleOpenChangelog: openChangelog,
  };
}
