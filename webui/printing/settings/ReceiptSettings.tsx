// The receipt printer panel (a printer attached to the computer and fed with
// command bytes through the spooler) and the pieces the Bluetooth panel
// shares with it: the model select, the advanced encoder options and the
// direct font sizes.

import { Select as BaseSelect } from '@base-ui/react/select';
import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useEffect, useMemo, useState } from 'react';
import { native } from '../../host/commands';
import { useStore } from '../../document/store-context';
import type { DirectFontsConfig } from '../../document/settings/schema';
import { CheckMark, ChevronUpDown, Select, SettingsRow, Switch, type SelectItem } from '../../view/settings-form';
import { Icon } from '../../view/widgets';
import { NumberInput } from './NumberInput';
import {
  DIRECT_FONT_SIZE_OPTIONS,
  groupPrinterModels,
  IMAGE_MODE_OPTIONS,
  NEWLINE_OPTIONS,
  PRINT_TYPE_OPTIONS,
  PRINTER_LANGUAGE_OPTIONS,
  PRINTER_MODELS,
} from './printer-models';

type Loose = Record<string, unknown>;
const record = (value: unknown): Loose => (value !== null && typeof value === 'object' ? (value as Loose) : {});
const textOf = (value: unknown): string | number => (typeof value === 'string' || typeof value === 'number' ? value : '');

// ---------------------------------------------------------------- printer select

export function ReceiptPrinterSelect({ value, onChange }: { value: string | undefined; onChange: (name: string) => void }) {
  const [names, setNames] = useState<string[]>([]);
  useEffect(() => {
    let live = true;
    native.getAllPrinters().then(
      (printers) => {
        if (live) setNames((Array.isArray(printers) ? printers : []).map((printer) => printer.name));
      },
      (error: unknown) => {
        console.error('Failed to fetch printers:', error);
        if (live) setNames([]);
      },
    );
    return () => {
      live = false;
    };
  }, []);
  const items = names.map((name) => ({ label: name, value: name }));
  return <Select items={items} value={textOf(value)} onChange={onChange} />;
}

// ---------------------------------------------------------------- model select

/** The models grouped by maker; a stored id that is no model shows as itself. */
export function PrinterModelSelect({ value, onChange }: { value: string | undefined; onChange: (id: string) => void }) {
  const groups = useMemo(() => groupPrinterModels(), []);
  const stored = typeof value === 'string' ? value : '';
  const match = PRINTER_MODELS.find((entry) => entry.value === stored);
  return (
    <BaseSelect.Root<string>
      value={match ? match.value : null}
      onValueChange={(next) => {
        if (next === null || next === undefined) return;
        onChange(next);
      }}
    >
      <BaseSelect.Trigger className="select__trigger">
        <span className="select__value">{match ? match.label : stored}</span>
        <BaseSelect.Icon className="select__icon">
          <ChevronUpDown />
        </BaseSelect.Icon>
      </BaseSelect.Trigger>
      <BaseSelect.Portal>
        <BaseSelect.Positioner className="select__positioner" sideOffset={8} alignItemWithTrigger={false}>
          <BaseSelect.Popup className="select__popup model-select__popup">
            <BaseSelect.ScrollUpArrow className="select__scroll-arrow select__scroll-arrow--up" />
            <BaseSelect.List className="select__list">
              {groups.map(({ brand, models }) => (
                <BaseSelect.Group key={brand.value} className="model-select__group">
                  <BaseSelect.GroupLabel className="model-select__heading">{brand.label}</BaseSelect.GroupLabel>
                  {models.map((entry) => (
                    <BaseSelect.Item key={entry.value} value={entry.value} className="select__item">
                      <span className="select__indicator-slot">
                        <BaseSelect.ItemIndicator className="select__indicator">
                          <CheckMark />
                        </BaseSelect.ItemIndicator>
                      </span>
                      <span className="select__item-body">
                        <BaseSelect.ItemText className="select__item-text">{entry.label}</BaseSelect.ItemText>
                      </span>
                    </BaseSelect.Item>
                  ))}
                </BaseSelect.Group>
              ))}
            </BaseSelect.List>
            <BaseSelect.ScrollDownArrow className="select__scroll-arrow select__scroll-arrow--down" />
          </BaseSelect.Popup>
        </BaseSelect.Positioner>
      </BaseSelect.Portal>
    </BaseSelect.Root>
  );
}

// ---------------------------------------------------------------- advanced options

export type AdvancedMode = 'receipt' | 'bluetooth';

export const AdvancedPrinterSettings = observer(function AdvancedPrinterSettings({ mode }: { mode: AdvancedMode }) {
  const { configuration } = useStore();
  const printing = record(configuration.get('printing'));
  const advanced = record(record(printing[mode]).advanced);
  const update = (change: Loose) =>
    runInAction(() =>
      mode === 'receipt'
        ? configuration.updatePrintingReceiptAdvanced(change)
        : configuration.updatePrintingBluetoothAdvanced(change),
    );
  const enabled = advanced.enabled === true;
  return (
    <div className="settings-stack">
      <SettingsRow variant="switch" label="Advanced Options" description="Enable expert-level printer configuration">
        <Switch checked={enabled} onChange={(checked) => update({ enabled: checked })} />
      </SettingsRow>
      {enabled && (
        <>
          <div className="settings-notice settings-notice--warning">
            <Icon name="triangle-exclamation" />
            <span>
              These settings are for advanced users. Only modify them if you understand your printer's specifications.
              Incorrect values may cause printing issues.
            </span>
          </div>
          {mode === 'receipt' && (
            <SettingsRow label="Printer Language" description="Command language used by your printer">
              <Select items={PRINTER_LANGUAGE_OPTIONS} value={textOf(advanced.language)} onChange={(language) => update({ language })} />
            </SettingsRow>
          )}
          <SettingsRow
            label="Paper Width (Characters)"
            description="Number of characters per line. 32-35 for 57mm paper, 42-48 for 80mm paper"
          >
            <NumberInput value={advanced.columns as number} min={32} max={80} step={1} onChange={(columns) => update({ columns })} />
          </SettingsRow>
          <SettingsRow label="Feed Before Cut" description="Lines to feed before cutting to prevent text from being cut off">
            <NumberInput
              value={advanced.feedBeforeCut as number}
              min={0}
              max={20}
              step={1}
              onChange={(feedBeforeCut) => update({ feedBeforeCut })}
            />
          </SettingsRow>
          <SettingsRow label="Newline Character" description="Character sequence for new lines. Change if you see extra blank lines">
            <Select items={NEWLINE_OPTIONS} value={textOf(advanced.newline)} onChange={(newline) => update({ newline })} />
          </SettingsRow>
          <SettingsRow label="Image Mode" description="Image encoding mode. Try 'Raster' if images don't print correctly">
            <Select items={IMAGE_MODE_OPTIONS} value={textOf(advanced.imageMode)} onChange={(imageMode) => update({ imageMode })} />
          </SettingsRow>
        </>
      )}
    </div>
  );
});

// ---------------------------------------------------------------- direct font sizes

type DirectFont = 'breadcrumbSize' | 'titleSize' | 'checklistSize';
/** A chosen size; the updaters store it as given. */
export type DirectFontsChange = Partial<DirectFontsConfig>;

const DIRECT_FONT_ROWS: { field: DirectFont; label: string; description: string; fallback: number }[] = [
  { field: 'breadcrumbSize', label: 'Breadcrumb Font Size', description: 'Font size for the breadcrumb hierarchy path', fallback: 1 },
  { field: 'titleSize', label: 'Title Font Size', description: 'Font size for the main task title', fallback: 3 },
  { field: 'checklistSize', label: 'Checklist Font Size', description: 'Font size for checklist items', fallback: 2 },
];

/** The three direct font sizes of a mode's `direct.fonts`. */
export const DirectFontRows = observer(function DirectFontRows({
  fonts,
  onChange,
}: {
  fonts: unknown;
  onChange: (change: Partial<Record<DirectFont, number>>) => void;
}) {
  const stored = fonts === undefined || fonts === null ? undefined : record(fonts);
  return (
    <div className="settings-stack">
      {DIRECT_FONT_ROWS.map(({ field, label, description, fallback }) => {
        const value = stored ? stored[field] : fallback;
        return (
          <SettingsRow key={field} label={label} description={description}>
            <Select
              items={DIRECT_FONT_SIZE_OPTIONS as readonly SelectItem<number>[]}
              value={typeof value === 'number' || typeof value === 'string' ? value : fallback}
              onChange={(size) => onChange({ [field]: Number(size) })}
            />
          </SettingsRow>
        );
      })}
    </div>
  );
});

export const ReceiptDirectFontSettings = observer(function ReceiptDirectFontSettings() {
  const { configuration } = useStore();
  const direct = record(record(record(configuration.get('printing')).receipt).direct);
  return (
    <DirectFontRows
      fonts={direct.fonts}
      onChange={(change) => runInAction(() => configuration.updatePrintingReceiptDirectFonts(change as DirectFontsChange))}
    />
  );
});

// ---------------------------------------------------------------- the panel

export const ReceiptSettings = observer(function ReceiptSettings() {
  const { configuration } = useStore();
  const receipt = record(record(configuration.get('printing')).receipt);
  const update = (change: Loose) => runInAction(() => configuration.updatePrintingReceipt(change));
  return (
    <div className="settings-stack">
      <SettingsRow label="Printer" description="Select the receipt printer connected to your system">
        <ReceiptPrinterSelect value={receipt.printerId as string | undefined} onChange={(printerId) => update({ printerId })} />
      </SettingsRow>
      <SettingsRow label="Printer Model" description="Select the model to ensure proper command compatibility">
        <PrinterModelSelect value={receipt.model as string | undefined} onChange={(model) => update({ model })} />
      </SettingsRow>
      <SettingsRow
        label="Print Type"
        description="Direct mode for speed. Use image mode if some characters don't print correctly or for customization"
      >
        <Select items={PRINT_TYPE_OPTIONS} value={textOf(receipt.printType)} onChange={(printType) => update({ printType })} />
      </SettingsRow>
      <AdvancedPrinterSettings mode="receipt" />
    </div>
  );
});
