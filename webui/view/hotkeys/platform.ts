// Which of a trigger's keys and mouse modifiers apply on this platform.

import { host } from '../../host/host';
import type { Trigger } from './types';

/** True when the interface runs on macOS. Decided afresh at each call. */
export function isMac(): boolean {
  try {
    return host().os.platform === 'macos';
  } catch {
    // Outside the application's shell: ask the browser.
    if (typeof navigator === 'undefined') return false;
    const platform = navigator.platform;
    return typeof platform === 'string' && platform.includes('Mac');
  }
}

export function getPlatformKeys(trigger: Trigger): string | undefined {
  return isMac() ? trigger.macKeys : trigger.winKeys;
}

export function getPlatformModifier(trigger: Trigger): string | undefined {
  return isMac() ? trigger.macModifier : trigger.winModifier;
}

export function getTriggerContexts(trigger: Trigger): string[] {
  return trigger.context;
}
