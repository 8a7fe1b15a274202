// The root component: it makes the window visible as soon as it mounts and
// shows the main layout, inside the toast provider, once the settings have
// loaded. It asks for the application's version meanwhile, so that the
// files dialog shows it in its first frame.

import { Toast } from '@base-ui/react/toast';
import { observer } from 'mobx-react-lite';
import { useEffect } from 'react';
import { useStore } from '../document/store-context';
import { isInHost } from '../host/host';
import { loadAppInfo } from '../view/menus/VersionLabel';
import { MainLayout, showWindow } from './MainLayout';

export const App = observer(function App() {
  const store = useStore();
  useEffect(() => {
    showWindow();
    // A failure is the label's to show when it asks again.
    if (isInHost()) loadAppInfo().catch(() => undefined);
  }, []);
  if (!store.configuration.isConfigLoaded) return null;
  return (
    <Toast.Provider>
      <MainLayout />
    </Toast.Provider>
  );
});
