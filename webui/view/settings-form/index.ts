// The form widgets of the settings panels and the option forms.
export { SettingsRow, Switch } from '../widgets';
export type { SettingsRowProps, SwitchProps } from '../widgets';
export { CheckMark, ChevronUpDown, Select, findSelectItem, selectLabel } from './Select';
export type { SelectItem, SelectProps, SelectValue } from './Select';
