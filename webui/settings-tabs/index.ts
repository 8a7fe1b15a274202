// The general and interface pages of the settings dialog.

export { GeneralSettingsTab, InterfaceSettingsTab } from './SettingsTabs';
export { Select } from './Select';
export type { SelectItem, SelectProps } from './Select';
