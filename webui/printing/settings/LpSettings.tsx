// The system-printer panel ("Receipt Printer (Mac Alternative)"): the printer
// of the spooler and the ticket image, with a live preview.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useEffect, useState } from 'react';
import { native } from '../../host/commands';
import { useStore } from '../../document/store-context';
import { Select, SettingsRow, Switch } from '../../view/settings-form';
import { IMAGE_DEFAULTS } from '../../document/settings/image-defaults';
import type { ImageConfig } from '../render/image-config';
import { FONT_FALLBACKS, FontSizeRows } from './ImageSettings';
import { LivePreview } from './LivePreview';
import { NumberInput } from './NumberInput';

type Loose = Record<string, unknown>;
const record = (value: unknown): Loose => (value !== null && typeof value === 'object' ? (value as Loose) : {});
const num = (value: unknown, fallback: number): number => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

type LpImageField = 'dpi' | 'widthMm' | 'paddingLeftMm' | 'paddingRightMm' | 'paddingTopMm' | 'paddingBottomMm';

const IMAGE_ROWS: { label: string; description?: string; field: LpImageField; min: number; max: number; step: number; fallback: number }[] = [
  { label: 'DPI', description: 'Resolution in dots per inch (typical: 203 for thermal printers)', field: 'dpi', min: 72, max: 600, step: 1, fallback: IMAGE_DEFAULTS.dpi },
  { label: 'Width (mm)', description: 'Paper width in millimeters (58mm or 80mm typical)', field: 'widthMm', min: 20, max: 200, step: 1, fallback: IMAGE_DEFAULTS.widthMm },
  { label: 'Padding Left (mm)', field: 'paddingLeftMm', min: 0, max: 20, step: 0.5, fallback: IMAGE_DEFAULTS.paddingLeftMm },
  { label: 'Padding Right (mm)', field: 'paddingRightMm', min: 0, max: 20, step: 0.5, fallback: IMAGE_DEFAULTS.paddingRightMm },
  { label: 'Padding Top (mm)', field: 'paddingTopMm', min: 0, max: 20, step: 0.5, fallback: IMAGE_DEFAULTS.paddingTopMm },
  { label: 'Padding Bottom (mm)', field: 'paddingBottomMm', min: 0, max: 20, step: 0.5, fallback: IMAGE_DEFAULTS.paddingBottomMm },
];


interface PrinterList {
  loading: boolean;
  error: string | null;
  names: string[];
}

function usePrinterNames(): PrinterList {
  const [state, setState] = useState<PrinterList>({ loading: true, error: null, names: [] });
  useEffect(() => {
    let live = true;
    setState({ loading: true, error: null, names: [] });
    native.getAllPrinters().then(
      (printers) => {
        if (live) setState({ loading: false, error: null, names: (Array.isArray(printers) ? printers : []).map((p) => p.name) });
      },
      (error: unknown) => {
        console.error('Failed to load printers:', error);
        if (live) setState({ loading: false, error: typeof error === 'string' ? error : 'Failed to load printers.', names: [] });
      },
    );
    return () => {
      live = false;
    };
  }, []);
  return state;
}

export const LpSettings = observer(function LpSettings() {
  const { configuration } = useStore();
  const lp = record(record(configuration.get('printing')).lp);
  const image = record(lp.image);
  const fonts = record(image.fonts);
  const printers = usePrinterNames();
  const preventTrim = typeof lp.preventTrim === 'boolean' ? lp.preventTrim : true;
  const items = printers.names.length > 0 ? printers.names.map((name) => ({ label: name, value: name })) : [{ label: 'No printers found', value: '' }];
  const previewConfig: ImageConfig = {
    dpi: num(image.dpi, IMAGE_DEFAULTS.dpi),
    widthMm: num(image.widthMm, IMAGE_DEFAULTS.widthMm),
    paddingLeftMm: num(image.paddingLeftMm, IMAGE_DEFAULTS.paddingLeftMm),
    paddingRightMm: num(image.paddingRightMm, IMAGE_DEFAULTS.paddingRightMm),
    paddingTopMm: num(image.paddingTopMm, IMAGE_DEFAULTS.paddingTopMm),
    paddingBottomMm: num(image.paddingBottomMm, IMAGE_DEFAULTS.paddingBottomMm),
    fonts: {
      breadcrumbSize: num(fonts.breadcrumbSize, FONT_FALLBACKS.breadcrumbSize),
      titleSize: num(fonts.titleSize, FONT_FALLBACKS.titleSize),
      checklistSize: num(fonts.checklistSize, FONT_FALLBACKS.checklistSize),
    },
    forceBinaryColors: true,
    preventTrim,
  };
  return (
    <div className="settings-stack">
      <SettingsRow label="Printer" description="Select the printer configured in macOS (System Preferences > Printers)">
        {printers.loading ? (
          <span className="settings-status">Loading printers...</span>
        ) : printers.error !== null ? (
          <span className="settings-status settings-status--error">{printers.error}</span>
        ) : (
          <Select
            items={items}
            value={typeof lp.printerId === 'string' ? lp.printerId : ''}
            onChange={(printerId) => runInAction(() => configuration.updatePrintingLp({ printerId }))}
          />
        )}
      </SettingsRow>
      <div className="settings-divider" />
      <div className="settings-columns">
        <div className="settings-stack">
          <SettingsRow
            variant="switch"
            label="Prevent Trim"
            description="Adds a thin black line at the bottom to ensure CUPS respects the padding"
          >
            <Switch checked={preventTrim} onChange={(checked) => runInAction(() => configuration.updatePrintingLp({ preventTrim: checked }))} />
          </SettingsRow>
          {IMAGE_ROWS.map(({ label, description, field, min, max, step, fallback }) => (
            <SettingsRow key={field} label={label} description={description}>
              <NumberInput
                value={image[field] === undefined ? fallback : (image[field] as number)}
                min={min}
                max={max}
                step={step}
                onChange={(value) => runInAction(() => configuration.updatePrintingLpImage({ [field]: value }))}
              />
            </SettingsRow>
          ))}
          <FontSizeRows
            fonts={fonts}
            fallbacks={FONT_FALLBACKS}
            onChange={(change) => runInAction(() => configuration.updatePrintingLpImageFonts(change))}
          />
        </div>
        <div className="settings-preview-column">
          <LivePreview config={previewConfig} />
        </div>
      </div>
    </div>
  );
});
