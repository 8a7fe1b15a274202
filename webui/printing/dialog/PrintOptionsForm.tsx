// The print options: the scope of this print and the four print settings,
// which are saved and kept for the next print.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useStore } from '../../document/store-context';
import type { DialogScope } from '../../document/dialog-scope';
import type { RootStore } from '../../document/root-store';
import type { Configuration } from '../../document/settings/schema';
import { Select, SettingsRow, Switch } from '../../view/settings-form';
import { PRINT_OPTION_ITEMS, PRINT_SCOPE_ITEMS } from './config';
import { printDialogOf } from './dialog-part';

/** Rewrites the dialog's scope and the ids it starts from. */
export function changePrintScope(store: RootStore, scope: DialogScope): void {
  runInAction(() => {
    const ui = store.ui;
    const dialog = printDialogOf(store).state;
    let ids = dialog.firstLevelItemIds?.slice() ?? [];
    if (scope === 'selection') {
      ids = ui.selection.slice();
    } else if (dialog.parentColumnId !== null && dialog.parentColumnId !== undefined) {
      ids = store.columns.getColumnItemIds(dialog.parentColumnId) ?? ids;
    } else if (ui.selection.length > 0) {
      const column = store.columns.getColumnByChildId(ui.selection[0]);
      if (column) ids = column.columnItems.map((entry) => entry.item.id);
    }
    printDialogOf(store).set({ ...dialog, firstLevelItemIds: ids, printScope: scope });
  });
}

type PrintSwitchKey = 'printBreadcrumb' | 'printFinishedTasks' | 'printMarkAsFinished';

const SWITCHES: { key: PrintSwitchKey; label: string; description: string }[] = [
  { key: 'printBreadcrumb', label: 'Print Breadcrumb', description: 'Include the full hierarchy path above each task' },
  { key: 'printFinishedTasks', label: 'Print Finished Tasks', description: 'Include completed tasks in the print output' },
  { key: 'printMarkAsFinished', label: 'Mark as Finished After Print', description: 'Automatically mark printed tasks as finished' },
];

export const PrintOptionsForm = observer(function PrintOptionsForm() {
  const store = useStore();
  const { configuration } = store;
  const scope = printDialogOf(store).state.printScope ?? 'column';
  const set = <K extends keyof Configuration>(key: K, value: Configuration[K]) =>
    runInAction(() => configuration.set(key, value));
  return (
    <div className="print-options">
      <SettingsRow label="What to Print" description="Choose the scope of tasks to include in the print output">
        <Select items={PRINT_SCOPE_ITEMS} value={scope} onChange={(value) => changePrintScope(store, value)} />
      </SettingsRow>
      <SettingsRow label="Print Options" description="Select which task details to include in the print output">
        <Select
          items={PRINT_OPTION_ITEMS}
          value={configuration.get('printOption')}
          onChange={(value) => set('printOption', value)}
        />
      </SettingsRow>
      {SWITCHES.map(({ key, label, description }) => (
        <SettingsRow key={key} variant="switch" label={label} description={description}>
          <Switch checked={configuration.get(key) === true} onChange={(checked) => set(key, checked)} />
        </SettingsRow>
      ))}
    </div>
  );
});
