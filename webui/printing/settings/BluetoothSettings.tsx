// The Bluetooth printer panel: scan, connect and disconnect a Bluetooth LE
// receipt printer, the state of the connection, and the printer's remaining
// settings (model, print type, image or direct font sizes, advanced options).

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useEffect, useRef, useState } from 'react';
import { clipboard, native, type BluetoothPrinterInfo, type BluetoothStatus } from '../../host/commands';
import { useStore } from '../../document/store-context';
import type { BluetoothConfig } from '../../document/settings/schema';
import { isMac } from '../../view/hotkeys';
import { Select, SettingsRow } from '../../view/settings-form';
import { Icon, Widgets } from '../../view/widgets';
import { ImageSettings } from './ImageSettings';
import { PRINT_TYPE_OPTIONS } from './printer-models';
import { AdvancedPrinterSettings, DirectFontRows, PrinterModelSelect, type DirectFontsChange } from './ReceiptSettings';

type Loose = Record<string, unknown>;
const record = (value: unknown): Loose => (value !== null && typeof value === 'object' ? (value as Loose) : {});
const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');

export interface BluetoothErrorRecord {
  message: string;
  details: string;
  timestamp: string;
}

export type BluetoothOperation = 'Scan failed' | 'Connection failed' | 'Disconnection failed';

export function bluetoothErrorRecord(
  operation: BluetoothOperation,
  error: unknown,
  printer?: Pick<BluetoothPrinterInfo, 'name' | 'id' | 'language'>,
  now: Date = new Date(),
): BluetoothErrorRecord {
  const errorText = typeof error === 'string' ? error : JSON.stringify(error, null, 2);
  const message = record(error).message;
  const short = typeof error === 'string' ? error : typeof message === 'string' && message !== '' ? message : 'Unknown error';
  const time = now.toISOString();
  const lines = ['[Bluetooth Error]', `Operation: ${operation}`, `Time: ${time}`, `Error: ${errorText}`];
  if (printer) lines.push(`Printer Name: ${printer.name}`, `Printer ID: ${printer.id}`, `Language: ${printer.language}`);
  return { message: `${operation}: ${short}`, details: lines.join('\n'), timestamp: time };
}

export function noPrinterFoundRecord(now: Date = new Date()): BluetoothErrorRecord {
  const time = now.toISOString();
  return {
    message: 'No Bluetooth printers found. Make sure your printer is turned on and in pairing mode.',
    details: ['[Bluetooth Scan]', `Time: ${time}`, 'Result: No printers found', 'Tip: Ensure the printer is powered on and in discoverable mode.'].join('\n'),
    timestamp: time,
  };
}

const COPIED_MS = 2000;

export const BluetoothDirectFontSettings = observer(function BluetoothDirectFontSettings() {
  const { configuration } = useStore();
  const direct = record(record(configuration.get('printing').bluetooth).direct);
  return (
    <DirectFontRows
      fonts={direct.fonts}
      onChange={(change) => runInAction(() => configuration.updatePrintingBluetoothDirectFonts(change as DirectFontsChange))}
    />
  );
});

function selectAll(element: HTMLElement) {
  const selection = window.getSelection?.();
  if (!selection) return;
  const range = document.createRange();
  range.selectNodeContents(element);
  selection.removeAllRanges();
  selection.addRange(range);
}

export const BluetoothSettings = observer(function BluetoothSettings() {
  const { configuration } = useStore();
  const bluetooth = record(configuration.get('printing').bluetooth);
  const [scanning, setScanning] = useState(false);
  const [found, setFound] = useState<BluetoothPrinterInfo[]>([]);
  const [status, setStatus] = useState<BluetoothStatus | null>(null);
  const [error, setError] = useState<BluetoothErrorRecord | null>(null);
  const [connecting, setConnecting] = useState(false);
  const [copied, setCopied] = useState(false);
  const live = useRef(true);
  const copyTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      if (copyTimer.current !== null) clearTimeout(copyTimer.current);
    };
  }, []);

  const update = (change: Partial<BluetoothConfig>) => runInAction(() => configuration.updatePrintingBluetooth(change));

  const queryStatus = async () => {
    try {
      const next = await native.getBluetoothConnectionStatus();
      if (live.current) setStatus(next);
    } catch (failure) {
      console.error('Failed to get Bluetooth connection status:', failure);
    }
  };

  useEffect(() => {
    void queryStatus();
    // Once per showing of the panel.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const scan = async () => {
    setScanning(true);
    setError(null);
    setFound([]);
    try {
      const printers = await native.scanBluetoothPrinters();
      if (!live.current) return;
      const list = Array.isArray(printers) ? printers : [];
      setFound(list);
      if (list.length === 0) setError(noPrinterFoundRecord());
    } catch (failure) {
      console.error('Bluetooth scan failed:', failure);
      if (live.current) setError(bluetoothErrorRecord('Scan failed', failure));
    } finally {
      if (live.current) setScanning(false);
    }
  };

  const connect = async (printer: BluetoothPrinterInfo) => {
    setConnecting(true);
    setError(null);
    try {
      const connected = await native.connectBluetoothPrinter(printer.id);
      update({
        deviceId: connected.id,
        deviceName: connected.name,
        language: connected.language,
        codepageMapping: connected.codepage_mapping,
      });
      await queryStatus();
      if (live.current) setFound([]);
    } catch (failure) {
      console.error('Bluetooth connection failed:', failure);
      if (live.current) setError(bluetoothErrorRecord('Connection failed', failure, printer));
      // A new connection drops the one before it first, so after a failure
      // the printer shown as connected may be gone: ask again.
      await queryStatus();
    } finally {
      if (live.current) setConnecting(false);
    }
  };

  const disconnect = async () => {
    setError(null);
    try {
      await native.disconnectBluetoothPrinter();
      update({ deviceId: '', deviceName: '' });
      await queryStatus();
    } catch (failure) {
      console.error('Bluetooth disconnection failed:', failure);
      if (live.current) setError(bluetoothErrorRecord('Disconnection failed', failure));
    }
  };

  const copy = () => {
    if (!error) return;
    clipboard.writeText(error.details).then(
      () => {
        if (!live.current) return;
        setCopied(true);
        if (copyTimer.current !== null) clearTimeout(copyTimer.current);
        copyTimer.current = setTimeout(() => {
          copyTimer.current = null;
          if (live.current) setCopied(false);
        }, COPIED_MS);
      },
      (failure: unknown) => console.error('Failed to copy error to clipboard:', failure),
    );
  };

  const deviceName = textOf(bluetooth.deviceName);
  const printType = textOf(bluetooth.printType);
  const connectedDevice = status?.is_connected ? status.connected_device : null;

  return (
    <div className="settings-stack">
      {isMac() && (
        <div className="settings-notice settings-notice--info">
          <Icon name="circle-info" />
          <span>
            {'Make sure Bluetooth is enabled and that Vellanes has permission to use Bluetooth. Go to '}
            <code>System Settings → Privacy &amp; Security → Bluetooth</code>
            {' and ensure Vellanes is listed and enabled.'}
          </span>
        </div>
      )}
      <SettingsRow label="Bluetooth Printer" description="Connect to a Bluetooth Low Energy receipt printer">
        <div className="bluetooth-panel">
          {connectedDevice ? (
            <div className="bluetooth-box bluetooth-box--connected">
              <Icon name="bluetooth" library="brand" />
              <span className="bluetooth-box__text">{`Connected to ${connectedDevice.name}`}</span>
              <Widgets.Button variant="ghost" className="bluetooth-box__disconnect" onClick={() => void disconnect()}>
                Disconnect
              </Widgets.Button>
            </div>
          ) : deviceName !== '' ? (
            <div className="bluetooth-box bluetooth-box--last">
              <Icon name="bluetooth" library="brand" />
              <span className="bluetooth-box__text">{`Last connected: ${deviceName} (disconnected)`}</span>
            </div>
          ) : (
            <div className="bluetooth-box">
              <Icon name="bluetooth" library="brand" />
              <span className="bluetooth-box__text">No printer connected</span>
            </div>
          )}
          <Widgets.Button
            variant="secondary"
            icon={scanning ? 'spinner' : 'magnifying-glass'}
            disabled={scanning || connecting}
            onClick={() => void scan()}
            className="bluetooth-scan"
          >
            {scanning ? 'Scanning...' : 'Scan for printers'}
          </Widgets.Button>
          {error && (
            <div className="bluetooth-error">
              <div className="bluetooth-error__header">
                <Icon name="triangle-exclamation" />
                <span className="bluetooth-error__message">{error.message}</span>
                <Widgets.Button variant="ghost" size="compact" icon={copied ? 'check' : 'copy'} onClick={copy}>
                  {copied ? 'Copied!' : 'Copy'}
                </Widgets.Button>
              </div>
              <pre className="bluetooth-error__details" onClick={(event) => selectAll(event.currentTarget)}>
                {error.details}
              </pre>
              <p className="bluetooth-error__hint">You can copy this error or take a screenshot to share with support.</p>
            </div>
          )}
          {found.length > 0 && (
            <div className="bluetooth-found">
              <div className="bluetooth-found__count">{`Found ${found.length} printer(s):`}</div>
              {found.map((printer) => (
                <div key={printer.id} className="bluetooth-found__printer">
                  <Icon name="print" />
                  <div className="bluetooth-found__text">
                    <div className="bluetooth-found__name">{printer.name}</div>
                    <div className="bluetooth-found__meta">
                      {`${printer.language} • ${printer.rssi === null || printer.rssi === 0 || printer.rssi === undefined ? 'Unknown signal' : `${printer.rssi} dBm`}`}
                    </div>
                  </div>
                  <Widgets.Button variant="primary" size="compact" disabled={connecting} onClick={() => void connect(printer)}>
                    {connecting ? 'Connecting...' : 'Connect'}
                  </Widgets.Button>
                </div>
              ))}
            </div>
          )}
        </div>
      </SettingsRow>
      <SettingsRow label="Printer Model" description="Select the model to ensure proper command compatibility">
        <PrinterModelSelect value={bluetooth.model as string | undefined} onChange={(model) => update({ model })} />
      </SettingsRow>
      <SettingsRow
        label="Print Type"
        description="Direct mode for speed. Use image mode if some characters don't print correctly or for customization"
      >
        <Select
          items={PRINT_TYPE_OPTIONS}
          value={printType}
          onChange={(value) => update({ printType: value as BluetoothConfig['printType'] })}
        />
      </SettingsRow>
      <div className="settings-divider" />
      {printType === 'image' ? <ImageSettings /> : printType === 'direct' ? <BluetoothDirectFontSettings /> : null}
      <div className="settings-divider" />
      <AdvancedPrinterSettings mode="bluetooth" />
    </div>
  );
});
