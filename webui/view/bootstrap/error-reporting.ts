// The interface's error reports. Nothing leaves the page unless the user has
// agreed to error reporting: the agreement is read afresh from the settings
// file for every report, so a change in the settings counts from the moment
// it is saved, without a restart. Every failure on the way drops the report.

import * as Sentry from '@sentry/browser';
import type { BrowserOptions } from '@sentry/browser';
import { StoreFile } from '../../host/commands';

type MakeTransport = NonNullable<BrowserOptions['transport']>;
type Transport = ReturnType<MakeTransport>;
type Envelope = Parameters<Transport['send']>[0];
type ReportEvent = Parameters<NonNullable<BrowserOptions['beforeSend']>>[0];

/** The settings file, shared with the settings store. */
const SETTINGS_FILE = 'configuration.json';
export const CONSENT_KEY = 'userAcceptedErrorReporting';

/** The endpoint is a build setting; without one nothing is ever sent. */
export function errorReportingDsn(): string | undefined {
  const dsn = (import.meta.env.VITE_SENTRY_DSN as string | undefined)?.trim();
  return dsn ? dsn : undefined;
}

/**
 * The stored entry as consent: true alone, in the settings' form {"value": true}
 * or bare. Anything else, a missing entry included, is no consent.
 */
export function consentFromEntry(entry: unknown): boolean {
  if (entry === true) return true;
  if (typeof entry === 'object' && entry !== null && !Array.isArray(entry) && 'value' in entry) {
    return (entry as { value: unknown }).value === true;
  }
  return false;
}

async function loadConsent(): Promise<boolean> {
  const store = await StoreFile.load(SETTINGS_FILE);
  return consentFromEntry(await store.get<unknown>(CONSENT_KEY));
}

/** The user's agreement, read from the host's store; false whenever it cannot be read. Never fails. */
export async function readErrorReportingConsent(): Promise<boolean> {
  try {
    return await loadConsent();
  } catch (error) {
    console.warn('SENTRY Frontend - Error during store access:', error);
    return false;
  }
}

/** Run by the SDK for every event before it is sent: the event goes out only with consent. */
export async function consentFilter<E extends ReportEvent>(event: E): Promise<E | null> {
  try {
    console.log('🔍 SENTRY Frontend - Vérification des préférences utilisateur pour envoi d\'événement');
    if (await readErrorReportingConsent()) {
      console.log('✅ SENTRY Frontend - Utilisateur a consenti : envoi de l\'événement');
      return event;
    }
    console.log("🔒 SENTRY Frontend - Utilisateur n'a pas consenti : événement ignoré");
    return null;
  } catch (error) {
    console.warn('⚠️ SENTRY Frontend - Error during preference verification:', error);
    console.log('🔒 SENTRY Frontend - For safety, event ignored');
    return null;
  }
}

function carriesEvent(envelope: Envelope): boolean {
  const items = envelope[1] as unknown as [{ type?: string }, unknown][];
  return items.some(([header]) => header?.type === 'event');
}

/**
 * The SDK also sends data that is no event (session starts, counts of
 * dropped events) without asking the filter. Those go out only with consent
 * as well; events have passed the filter already.
 */
function consentGated(make: MakeTransport): MakeTransport {
  return (options) => {
    const inner = make(options);
    return {
      send(envelope: Envelope) {
        if (carriesEvent(envelope)) return inner.send(envelope);
        return loadConsent().then(
          (consent) => (consent ? inner.send(envelope) : {}),
          () => ({}),
        );
      },
      flush: (timeout?: number) => inner.flush(timeout),
    } as Transport;
  };
}

const PERSONAL_DATA_OFF: NonNullable<BrowserOptions['dataCollection']> = {
  userInfo: false,
  cookies: false,
  httpHeaders: false,
  httpBodies: [],
  urlQueryParams: false,
};

export interface ErrorReportingOverrides {
  dsn?: string;
  /** How envelopes are delivered; the browser's fetch by default. */
  transport?: MakeTransport;
}

/** Starts error reporting. */
export function initErrorReporting(overrides: ErrorReportingOverrides = {}): void {
  console.log("📊 SENTRY Frontend - Initialisation du système de rapports d'erreurs");
  Sentry.init({
    dsn: overrides.dsn ?? errorReportingDsn(),
    // No personal data: no user details (nor the address they come from),
    // no cookies, headers, bodies or query parameters.
    dataCollection: PERSONAL_DATA_OFF,
    environment: 'production',
    beforeSend: consentFilter,
    transport: consentGated(overrides.transport ?? Sentry.makeFetchTransport),
  });
  console.log('✅ SENTRY Frontend - Système initialisé avec vérification des préférences');
}
