// The ticket image of the current printing mode: resolution, width, margins
// and font sizes, with a live preview of a sample ticket.

import { runInAction } from 'mobx';
import { IMAGE_DEFAULTS } from '../../document/settings/image-defaults';
import { observer } from 'mobx-react-lite';
import { useStore } from '../../document/store-context';
import type { ImageConfig as StoredImage, ImageFontsConfig } from '../../document/settings/schema';
import { SettingsRow } from '../../view/settings-form';
import { LivePreview } from './LivePreview';
import { NumberInput } from './NumberInput';

type ImageField = 'dpi' | 'widthMm' | 'paddingLeftMm' | 'paddingRightMm' | 'paddingTopMm' | 'paddingBottomMm';
type FontField = keyof ImageFontsConfig;

interface Row<F> {
  label: string;
  description: string;
  field: F;
  min: number;
  max: number;
  step: number;
}

const IMAGE_ROWS: Row<ImageField>[] = [
  { label: 'DPI', description: 'Resolution of the printed image (dots per inch)', field: 'dpi', min: 72, max: 600, step: 1 },
  { label: 'Width', description: 'Paper width in millimeters (mm)', field: 'widthMm', min: 20, max: 200, step: 1 },
  { label: 'Padding Left', description: 'Left margin from paper edge in millimeters (mm)', field: 'paddingLeftMm', min: 0, max: 20, step: 0.5 },
  { label: 'Padding Right', description: 'Right margin from paper edge in millimeters (mm)', field: 'paddingRightMm', min: 0, max: 20, step: 0.5 },
  { label: 'Padding Top', description: 'Top margin from paper edge in millimeters (mm)', field: 'paddingTopMm', min: 0, max: 20, step: 0.5 },
  { label: 'Padding Bottom', description: 'Bottom margin from paper edge in millimeters (mm)', field: 'paddingBottomMm', min: 0, max: 20, step: 0.5 },
];

export const FONT_ROWS: Row<FontField>[] = [
  { label: 'Breadcrumb', description: 'Font size', field: 'breadcrumbSize', min: 8, max: 24, step: 1 },
  { label: 'Title', description: 'Font size', field: 'titleSize', min: 12, max: 36, step: 1 },
  { label: 'Checklist', description: 'Font size', field: 'checklistSize', min: 10, max: 28, step: 1 },
];

/** The sizes the font rows show while the stored image settings have none. */
export const FONT_FALLBACKS = IMAGE_DEFAULTS.fonts;

/** The three font-size rows; `fallbacks` stand in for sizes not stored. */
export function FontSizeRows({
  fonts,
  fallbacks,
  onChange,
}: {
  fonts: Partial<ImageFontsConfig>;
  fallbacks?: Readonly<Record<FontField, number>>;
  onChange: (change: Partial<ImageFontsConfig>) => void;
}) {
  return (
    <>
      {FONT_ROWS.map(({ label, description, field, min, max, step }) => (
        <SettingsRow key={field} label={label} description={description}>
          <NumberInput
            value={fonts[field] === undefined && fallbacks ? fallbacks[field] : fonts[field]}
            min={min}
            max={max}
            step={step}
            onChange={(value) => onChange({ [field]: value })}
          />
        </SettingsRow>
      ))}
    </>
  );
}

export const ImageSettings = observer(function ImageSettings() {
  const { configuration } = useStore();
  const image = configuration.getCurrentImageConfig();
  const fonts = image.fonts as Partial<ImageFontsConfig>;
  const setImage = (change: Partial<StoredImage>) => runInAction(() => configuration.updateCurrentImageConfig(change));
  const setFont = (change: Partial<ImageFontsConfig>) => runInAction(() => configuration.updateCurrentImageFonts(change));
  return (
    <div className="settings-columns">
      <div className="settings-stack">
        {IMAGE_ROWS.map(({ label, description, field, min, max, step }) => (
          <SettingsRow key={field} label={label} description={description}>
            <NumberInput value={image[field]} min={min} max={max} step={step} onChange={(value) => setImage({ [field]: value })} />
          </SettingsRow>
        ))}
        <p className="settings-note">
          Note: Some printers may have additional hardware margins (typically 2-4mm) that cannot be printed on.
        </p>
        <FontSizeRows fonts={fonts} onChange={setFont} />
      </div>
      <div className="settings-preview-column">
        <LivePreview
          config={{
            dpi: image.dpi,
            widthMm: image.widthMm,
            paddingLeftMm: image.paddingLeftMm,
            paddingRightMm: image.paddingRightMm,
            paddingTopMm: image.paddingTopMm,
            paddingBottomMm: image.paddingBottomMm,
            fonts: { ...image.fonts },
            forceBinaryColors: false,
          }}
        />
      </div>
    </div>
  );
});
