// The "General" and "Interface" pages of the settings dialog. Each row
// writes its one setting the moment its control changes; there is no apply
// step, and every view that reads the setting follows at once.

import { observer } from 'mobx-react-lite';
import { useStore } from '../document/store-context';
import { SettingsRow } from '../view/widgets/SettingsRow';
import { Switch } from '../view/widgets/Switch';
import { Select, type SelectItem } from './Select';
import './settings-tabs.css';

type ProgressionMode = 'by_level' | 'by_task_count';
type UpdateChannel = 'stable' | 'beta';

const PROGRESSION_ITEMS: readonly SelectItem<ProgressionMode>[] = [
  { label: 'By level (average of children)', value: 'by_level' },
  { label: 'By task count (hierarchical total completed tasks)', value: 'by_task_count' },
];

const CHANNEL_ITEMS: readonly SelectItem<UpdateChannel>[] = [
  { label: 'Stable', value: 'stable' },
  { label: 'Beta', value: 'beta' },
];

export const GeneralSettingsTab = observer(function GeneralSettingsTab() {
  const configuration = useStore().configuration;
  return (
    <div className="settings-tab">
      <SettingsRow
        label="Progression Calculation Mode"
        description="Choose how task completion progress is calculated across the hierarchy"
      >
        <Select
          items={PROGRESSION_ITEMS}
          value={configuration.get('progressionMode') as ProgressionMode}
          onChange={(value) => configuration.set('progressionMode', value)}
        />
      </SettingsRow>
      <SettingsRow
        variant="switch"
        label="Send Error Reports Automatically"
        description="Automatically send crash reports to help improve the application"
      >
        <Switch
          checked={configuration.get('userAcceptedErrorReporting') === true}
          onChange={(checked) => configuration.set('userAcceptedErrorReporting', checked)}
        />
      </SettingsRow>
      <SettingsRow
        label="Update Channel"
        description="Use the beta channel only if support requests it. Stable releases are recommended for production use."
      >
        <Select
          items={CHANNEL_ITEMS}
          value={configuration.get('updateChannel') as UpdateChannel}
          onChange={(value) => configuration.set('updateChannel', value)}
        />
      </SettingsRow>
    </div>
  );
});

type BooleanKey = 'showHelp' | 'hideConnectors' | 'hideColumnHeaders' | 'hideFloatingActionMenu' | 'hideCreateItemButton';

const SWITCHES: readonly { key: BooleanKey; label: string; description: string }[] = [
  {
    key: 'showHelp',
    label: 'Show Help & Shortcuts',
    description: 'Display helpful hints and keyboard shortcuts suggestions based on the context',
  },
  {
    key: 'hideConnectors',
    label: 'Hide Connectors',
    description: 'Hide the visual connectors between parent and child tasks',
  },
  {
    key: 'hideColumnHeaders',
    label: 'Hide Column Headers',
    description: 'Hide the column headers from the main interface view',
  },
];

const LATER_SWITCHES: readonly { key: BooleanKey; label: string; description: string }[] = [
  {
    key: 'hideFloatingActionMenu',
    label: 'Hide Floating Action Menu',
    description: 'Hide the floating action menu at the bottom of the application',
  },
  {
    key: 'hideCreateItemButton',
    label: "Hide 'Create a new item' Button",
    description: 'Hide the button to create new items at the end of columns',
  },
];

export const InterfaceSettingsTab = observer(function InterfaceSettingsTab() {
  const configuration = useStore().configuration;
  const booleanRow = ({ key, label, description }: (typeof SWITCHES)[number]) => (
    <SettingsRow key={key} variant="switch" label={label} description={description}>
      <Switch checked={configuration.get(key) === true} onChange={(checked) => configuration.set(key, checked)} />
    </SettingsRow>
  );
  return (
    <div className="settings-tab">
      {SWITCHES.map(booleanRow)}
      <SettingsRow
        variant="switch"
        label="Hide Column buttons in Header"
        description="Hide the column buttons from the column headers"
      >
        <Switch
          checked={configuration.get('hidePrintButtons') === true}
          onChange={(checked) => configuration.setPrintingHidePrintButtons(checked)}
        />
      </SettingsRow>
      {LATER_SWITCHES.map(booleanRow)}
      <SettingsRow
        variant="switch"
        label="Hide Columns Progress Bar"
        description="Hide the progress bar shown at the bottom of columns"
      >
        <Switch
          checked={configuration.get('columnsProgressBar') === 'hide'}
          onChange={(checked) => configuration.set('columnsProgressBar', checked ? 'hide' : 'showToAllColumns')}
        />
      </SettingsRow>
    </div>
  );
});
