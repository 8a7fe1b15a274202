import { useEffect, useState } from 'react';
import { host, isInHost } from '../host/host';

// The application root. It makes the window visible as soon as it mounts.
export function App() {
  const [version, setVersion] = useState<string>('');
  useEffect(() => {
    if (!isInHost()) return;
    void host().invoke('show_window').catch((e) => console.error('show_window failed', e));
    void host()
      .invoke<string>('plugin:app|version')
      .then(setVersion)
      .catch(() => setVersion(''));
  }, []);
  return (
    <main className="app" data-version={version}>
      <h1>Vellanes</h1>
    </main>
  );
}
