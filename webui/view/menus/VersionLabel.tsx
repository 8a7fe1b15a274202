// A small text naming the application, its version and the platform. The
// answers can be asked for before the label mounts (loadAppInfo): a label
// that mounts after they have come shows them in its first frame.

import { useEffect, useState } from 'react';
import { app } from '../../host/commands';
import { host, type Host } from '../../host/host';

export interface VersionLabelProps {
  className?: string;
  showPrefix?: boolean;
  showName?: boolean;
}

interface AppInfo {
  name: string;
  version: string;
}

function platformName(): string {
  try {
    return host().os.platform;
  } catch {
    return 'unknown';
  }
}

type AppFact = 'version' | 'name';

/** A question put to the host, and its answer once it has come. */
interface Asked {
  answer: Promise<string>;
  value?: string;
}

/** The host's answers, asked for once per host; a failed request is asked again by the next label. */
const asked = new WeakMap<Host, Map<AppFact, Asked>>();

function ask(fact: AppFact): Promise<string> {
  const shell = host();
  let facts = asked.get(shell);
  if (!facts) asked.set(shell, (facts = new Map()));
  const known = facts.get(fact);
  if (known) return known.answer;
  const question: Asked = {
    answer: (fact === 'version' ? app.version() : app.name()).then((value) => (question.value = value)),
  };
  const pending = facts;
  question.answer.catch(() => pending.delete(fact));
  facts.set(fact, question);
  return question.answer;
}

/** Asks the host for the application's version and name, or gives the answers already asked for. */
export function loadAppInfo(showName = true): Promise<AppInfo> {
  return Promise.all([ask('version'), showName ? ask('name') : Promise.resolve('')]).then(([version, name]) => ({ version, name }));
}

function knownAppInfo(showName: boolean): AppInfo | null {
  try {
    const facts = asked.get(host());
    const version = facts?.get('version')?.value;
    const name = showName ? facts?.get('name')?.value : '';
    return version !== undefined && name !== undefined ? { version, name } : null;
  } catch {
    return null;
  }
}

export function versionText(info: AppInfo, showPrefix: boolean, showName: boolean, platform: string): string {
  const name = showName && info.name !== '' ? `${info.name} ` : '';
  return `${name}${showPrefix ? 'v' : ''}${info.version} ${platform}`;
}

export function VersionLabel({ className = '', showPrefix = true, showName = false }: VersionLabelProps) {
  const [info, setInfo] = useState<AppInfo | null>(() => knownAppInfo(showName));

  useEffect(() => {
    let live = true;
    setInfo(knownAppInfo(showName));
    loadAppInfo(showName)
      .then((answers) => {
        if (live) setInfo(answers);
      })
      .catch((error: unknown) => {
        console.error("Erreur lors de la récupération des informations de l'application:", error);
        if (live) setInfo({ version: 'Inconnue', name: 'Application' });
      });
    return () => {
      live = false;
    };
  }, [showName]);

  return (
    <span className={`version-label ${className}`.trim()}>
      {info === null ? 'Chargement...' : versionText(info, showPrefix, showName, platformName())}
    </span>
  );
}
