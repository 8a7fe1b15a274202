// The PDF panel: whether to open the file, the output folder, the page
// format and grid, and the ticket font sizes with a live preview.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { dialog } from '../../host/commands';
import { useStore } from '../../document/store-context';
import { IMAGE_DEFAULTS, PDF_SIDE_PADDING_MM } from '../../document/settings/image-defaults';
import type { FilesConfig } from '../../document/settings/schema';
import { Select, SettingsRow, Switch } from '../../view/settings-form';
import { Widgets } from '../../view/widgets';
import type { ImageConfig } from '../render/image-config';
import { FONT_FALLBACKS, FontSizeRows } from './ImageSettings';
import { LivePreview } from './LivePreview';
import { TextInput } from './TextInput';

type Loose = Record<string, unknown>;
const record = (value: unknown): Loose => (value !== null && typeof value === 'object' ? (value as Loose) : {});
const num = (value: unknown, fallback: number): number => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');

const PAGE_FORMAT_ITEMS = [
  { label: 'A4', value: 'A4' },
  { label: 'Letter', value: 'Letter' },
  { label: 'Legal', value: 'Legal' },
];

const TASKS_PER_PAGE_ITEMS = [
  { label: '2 x 2', value: '2x2' },
  { label: '2 x 4', value: '2x4' },
  { label: '2 x 8', value: '2x8' },
];

export interface PdfPageOptionsProps {
  pageFormat: string | undefined;
  tasksPerPage: string | undefined;
  onChange: (change: { pageFormat?: string; tasksPerPage?: string }) => void;
}

export function PdfPageOptions({ pageFormat, tasksPerPage, onChange }: PdfPageOptionsProps) {
  return (
    <div className="settings-stack">
      <SettingsRow label="Page Format" description="Select the paper size for the PDF export">
        <Select items={PAGE_FORMAT_ITEMS} value={textOf(pageFormat)} onChange={(value) => onChange({ pageFormat: value })} />
      </SettingsRow>
      <SettingsRow label="Tasks Per Page" description="Choose how many tasks will be arranged in a fixed grid on each page">
        <Select items={TASKS_PER_PAGE_ITEMS} value={textOf(tasksPerPage)} onChange={(value) => onChange({ tasksPerPage: value })} />
      </SettingsRow>
    </div>
  );
}

// The stored defaults of the PDF tickets' margins.
const MARGIN_FALLBACKS = {
  paddingLeftMm: PDF_SIDE_PADDING_MM,
  paddingRightMm: PDF_SIDE_PADDING_MM,
  paddingTopMm: IMAGE_DEFAULTS.paddingTopMm,
  paddingBottomMm: IMAGE_DEFAULTS.paddingBottomMm,
} as const;

export const PdfSettings = observer(function PdfSettings() {
  const { configuration } = useStore();
  const files = record(configuration.get('printing').files);
  const image = record(files.image);
  const fonts = record(image.fonts);
  const update = (change: Loose) => runInAction(() => configuration.updatePrintingFiles(change as Partial<FilesConfig>));

  const chooseFolder = () => {
    dialog.open({ directory: true, multiple: false, title: 'Choose output directory' }).then(
      (chosen) => {
        if (typeof chosen === 'string' && chosen !== '') update({ outputDirectory: chosen });
      },
      (error: unknown) => console.error('Failed to pick directory:', error),
    );
  };

  // The preview draws the ticket as the file will: with the stored margins.
  const previewConfig: ImageConfig = {
    dpi: num(image.dpi, IMAGE_DEFAULTS.dpi),
    widthMm: num(image.widthMm, IMAGE_DEFAULTS.widthMm),
    paddingLeftMm: num(image.paddingLeftMm, MARGIN_FALLBACKS.paddingLeftMm),
    paddingRightMm: num(image.paddingRightMm, MARGIN_FALLBACKS.paddingRightMm),
    paddingTopMm: num(image.paddingTopMm, MARGIN_FALLBACKS.paddingTopMm),
    paddingBottomMm: num(image.paddingBottomMm, MARGIN_FALLBACKS.paddingBottomMm),
    fonts: {
      breadcrumbSize: num(fonts.breadcrumbSize, FONT_FALLBACKS.breadcrumbSize),
      titleSize: num(fonts.titleSize, FONT_FALLBACKS.titleSize),
      checklistSize: num(fonts.checklistSize, FONT_FALLBACKS.checklistSize),
    },
    forceBinaryColors: false,
  };

  return (
    <div className="settings-stack">
      <SettingsRow
        variant="switch"
        label="Open PDF After Export"
        description="Automatically open the PDF file in your default viewer after export"
      >
        <Switch checked={files.openAfterExport === true} onChange={(openAfterExport) => update({ openAfterExport })} />
      </SettingsRow>
      <SettingsRow label="Output Directory" description="Choose where the PDF files will be saved on your computer">
        <div className="settings-inline">
          <TextInput value={textOf(files.outputDirectory)} placeholder="/path/to/folder" title="Output directory" disabled />
          <Widgets.Button variant="secondary" onClick={chooseFolder}>
            {'Choose\u2026'}
          </Widgets.Button>
        </div>
      </SettingsRow>
      <PdfPageOptions
        pageFormat={files.pageFormat as string | undefined}
        tasksPerPage={files.tasksPerPage as string | undefined}
        onChange={(change) => {
          const kept: Loose = {};
          for (const [key, value] of Object.entries(change)) if (value) kept[key] = value;
          update(kept);
        }}
      />
      <div className="settings-columns">
        <div className="settings-stack">
          <FontSizeRows
            fonts={fonts}
            fallbacks={FONT_FALLBACKS}
            onChange={(change) => runInAction(() => configuration.updateCurrentImageFonts(change))}
          />
        </div>
        <div className="settings-preview-column">
          <LivePreview config={previewConfig} />
        </div>
      </div>
    </div>
  );
});
