// The Printing page of the settings dialog: the printing mode and the panels
// of that mode.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { Fragment, type ReactNode } from 'react';
import { useStore } from '../../document/store-context';
import type { PrintingMode } from '../../document/settings/schema';
import { Select } from '../../view/settings-form';
import { BluetoothSettings } from './BluetoothSettings';
import { ImageSettings } from './ImageSettings';
import { LpSettings } from './LpSettings';
import { MqttSettings } from './MqttSettings';
import { PdfSettings } from './PdfSettings';
import { ReceiptDirectFontSettings, ReceiptSettings } from './ReceiptSettings';

export const PRINTING_MODE_ITEMS: readonly { label: string; value: PrintingMode }[] = [
  { label: 'Receipt Printer (USB)', value: 'receipt_printer' },
  { label: 'Receipt Printer (Bluetooth)', value: 'bluetooth_printer' },
  { label: 'Receipt Printer (Mac Alternative)', value: 'lp_printer' },
  { label: 'MQTT', value: 'mqtt' },
  { label: 'PDF', value: 'files' },
];

const Divider = () => <div className="settings-divider settings-divider--spaced" />;

export const PrintingSettingsTab = observer(function PrintingSettingsTab() {
  const { configuration } = useStore();
  const printing = configuration.get('printing') as unknown as { mode?: unknown; receipt?: { printType?: unknown } };
  const mode = printing?.mode;
  const printType = printing?.receipt?.printType;
  let panels: ReactNode = null;
  switch (mode) {
    case 'receipt_printer':
      panels = (
        // Rebuilt when the print type changes: the printer list is fetched again.
        <Fragment key={`receipt:${String(printType)}`}>
          <ReceiptSettings />
          <Divider />
          {printType === 'image' ? <ImageSettings /> : printType === 'direct' ? <ReceiptDirectFontSettings /> : null}
        </Fragment>
      );
      break;
    case 'bluetooth_printer':
      panels = <BluetoothSettings />;
      break;
    case 'lp_printer':
      panels = <LpSettings />;
      break;
    case 'mqtt':
      panels = (
        <>
          <MqttSettings />
          <Divider />
          <ImageSettings />
        </>
      );
      break;
    case 'files':
      panels = <PdfSettings />;
      break;
  }
  return (
    <div className="printing-tab">
      <div className="printing-tab__mode">
        <span className="printing-tab__caption">Mode</span>
        <Select
          items={PRINTING_MODE_ITEMS}
          value={typeof mode === 'string' ? mode : String(mode ?? '')}
          onChange={(value) => runInAction(() => configuration.setPrintingMode(value))}
        />
      </div>
      <div className="settings-divider" />
      {panels}
    </div>
  );
});
