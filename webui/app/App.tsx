// The root component: it makes the window visible as soon as it mounts and
// shows the main layout, inside the toast provider, once the settings have
// loaded.

import { Toast } from '@base-ui/react/toast';
import { observer } from 'mobx-react-lite';
import { useEffect } from 'react';
import { useStore } from '../document/store-context';
import { MainLayout, showWindow } from './MainLayout';

export const App = observer(function App() {
  const store = useStore();
  useEffect(() => showWindow(), []);
  if (!store.configuration.isConfigLoaded) return null;
  return (
    <Toast.Provider>
      <MainLayout />
    </Toast.Provider>
  );
});
