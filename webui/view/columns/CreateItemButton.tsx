// The button that creates an item in a column. In an empty document it pulses
// in the accent colour and shows the key that creates the first item.

import { observer } from 'mobx-react-lite';
import { useStore } from '../../document/store-context';
import { DocumentTriggers as Triggers } from '../../document/entries';
import { getPlatformKeys, isMac } from '../hotkeys';
import { Icon, ShortcutKeys } from '../widgets';

export interface CreateItemButtonProps {
  label: string;
  icon: string;
  onClick: () => void;
  showShortcut?: boolean;
}

export const CreateItemButton = observer(function CreateItemButton({
  label,
  icon,
  onClick,
  showShortcut = false,
}: CreateItemButtonProps) {
  const store = useStore();
  const empty = !store.pool.hasActiveItems;
  const hint = empty ? Triggers.CreateRootItemAndEnterEditWithKeyboard : Triggers.CreateChildWithKeyboard;
  return (
    <button
      type="button"
      tabIndex={-1}
      className={empty ? 'create-item-button create-item-button--empty' : 'create-item-button'}
      onClick={() => onClick()}
    >
      <Icon name={icon} fixedWidth className="create-item-button__icon" />
      <span className="create-item-button__label">{label}</span>
      {(showShortcut || empty) && (
        <span className="create-item-button__keys">
          <ShortcutKeys shortcut={getPlatformKeys(hint)} isMac={isMac()} variant="app" />
        </span>
      )}
    </button>
  );
});
