// The settings window: three tabs on the left, the active tab's page on the
// right. Every control writes its setting at once; closing loses nothing.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import type { ComponentType } from 'react';
import { useStore } from '../../document/store-context';
import type { SettingsTab } from '../../document/ui-store';
import { Icon, ScrollContainer, Widgets } from '../../view/widgets';
import { PrintingSettingsTab } from './PrintingSettingsTab';
import './settings.css';

// The General and Interface pages come from the auxiliary settings pages when
// the program has them; until then their tabs show an empty page.
const pageModules = import.meta.glob<Record<string, unknown>>(['../../settings-tabs/**/*.tsx', '!**/*.test.tsx'], {
  eager: true,
});

function findPage(name: string): ComponentType | undefined {
  for (const exports of Object.values(pageModules)) {
    const found = exports[name];
    if (typeof found === 'function' || (typeof found === 'object' && found !== null)) return found as ComponentType;
  }
  return undefined;
}

const EmptyPage = () => <div className="settings-empty-page" />;

const GeneralSettingsTab = findPage('GeneralSettingsTab') ?? EmptyPage;
const InterfaceSettingsTab = findPage('InterfaceSettingsTab') ?? EmptyPage;

export const SETTINGS_TABS: readonly { label: string; icon: string; value: SettingsTab; page: ComponentType }[] = [
  { label: 'General', icon: 'gears', value: 'general', page: GeneralSettingsTab },
  { label: 'Interface', icon: 'desktop', value: 'interface', page: InterfaceSettingsTab },
  { label: 'Printing', icon: 'print', value: 'printing', page: PrintingSettingsTab },
];

export const SettingsDialog = observer(function SettingsDialog() {
  const store = useStore();
  const { isOpen, activeTab } = store.ui.settingsDialog;
  const mode = (store.configuration.get('printing') as unknown as { mode?: unknown })?.mode;
  const close = () => runInAction(() => store.ui.setSettingsDialog({ isOpen: false }));
  const tab = SETTINGS_TABS.find((entry) => entry.value === activeTab) ?? SETTINGS_TABS[0];
  const Page = tab.page;
  return (
    <Widgets.Dialog
      open={isOpen}
      onOpenChange={(open) => {
        if (!open) close();
      }}
      width="860px"
      height="560px"
      className="settings-dialog"
    >
      <Widgets.Header icon="cog" title="Settings" description="System and printing preferences" onClose={close} />
      <div className="settings-dialog__body">
        <nav className="settings-dialog__tabs">
          {SETTINGS_TABS.map((entry) => (
            <button
              key={entry.value}
              type="button"
              className={`settings-dialog__tab${entry.value === tab.value ? ' settings-dialog__tab--active' : ''}`}
              data-tab={entry.value}
              onClick={() => runInAction(() => store.ui.setSettingsActiveTab(entry.value))}
            >
              <Icon name={entry.icon} className="settings-dialog__tab-icon" />
              {entry.label}
            </button>
          ))}
        </nav>
        <div className="settings-dialog__page">
          <ScrollContainer key={`${tab.value}:${String(mode)}`}>
            <Page />
          </ScrollContainer>
        </div>
      </div>
    </Widgets.Dialog>
  );
});
