// A small text naming the application, its version and the platform.

import { useEffect, useState } from 'react';
import { app } from '../../host/commands';
import { host } from '../../host/host';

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

export function versionText(info: AppInfo, showPrefix: boolean, showName: boolean, platform: string): string {
  const name = showName && info.name !== '' ? `${info.name} ` : '';
  return `${name}${showPrefix ? 'v' : ''}${info.version} ${platform}`;
}

export function VersionLabel({ className = '', showPrefix = true, showName = false }: VersionLabelProps) {
  const [info, setInfo] = useState<AppInfo | null>(null);

  useEffect(() => {
    let live = true;
    setInfo(null);
    Promise.all([app.version(), showName ? app.name() : Promise.resolve('')])
      .then(([version, name]) => {
        if (live) setInfo({ version, name });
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
