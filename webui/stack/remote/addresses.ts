// Where the stack service, the web runner page and the support pages live.
// Only a program started for automation points elsewhere: the shell then
// hands the page other addresses before any of its scripts runs.

import { SUPPORT_SITE_BASE_URL } from '../../host/constants';

type OverrideName = 'STACK_SERVICE_BASE_URL' | 'WEB_RUNNER_SITE_BASE_URL';

declare global {
  interface Window {
    __VELLANES_OVERRIDES__?: Partial<Record<OverrideName, string>>;
  }
}

/** The stack service, without a trailing slash. */
export const STACK_SERVICE_BASE_URL = 'https://vellanes.com';

/** The site of the web runner page, ending with "/". */
export const WEB_RUNNER_SITE_BASE_URL = 'https://vellanes.com/';

export const STACK_HELP_URL = `${SUPPORT_SITE_BASE_URL}/support/stack`;

function override(name: OverrideName): string | undefined {
  if (typeof window === 'undefined') return undefined;
  const value = window.__VELLANES_OVERRIDES__?.[name];
  return typeof value === 'string' && value !== '' ? value : undefined;
}

export const stackServiceBaseUrl = (): string => override('STACK_SERVICE_BASE_URL') ?? STACK_SERVICE_BASE_URL;
export const webRunnerSiteBaseUrl = (): string => override('WEB_RUNNER_SITE_BASE_URL') ?? WEB_RUNNER_SITE_BASE_URL;

/** The page on which another device works through the stack. */
export function buildStackRunUrl(stackId: string): string {
  return `${webRunnerSiteBaseUrl()}free-tool/stack-run?id=${encodeURIComponent(stackId)}`;
}

export function buildStackStreamUrl(stackId: string, base: string = stackServiceBaseUrl()): string {
  return `${base}/api/stack/get-stack?id=${encodeURIComponent(stackId)}`;
}
