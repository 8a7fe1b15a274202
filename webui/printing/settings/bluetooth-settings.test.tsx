// @vitest-environment jsdom
import { runInAction, toJS } from 'mobx';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { BluetoothPrinterInfo, BluetoothStatus } from '../../host/commands';
import { buttonByText, click, flush, maybeButton, setUp, tearDown, text, waitFor, type Kit } from '../dialog/test-kit';
import { BluetoothSettings } from './BluetoothSettings';

// A small stand-in for the native Bluetooth side: the printers it finds, the
// one it holds connected, and connections that can be made to fail.
class SimulatedCentral {
  printers: BluetoothPrinterInfo[] = [];
  connected: BluetoothPrinterInfo | null = null;
  failNextConnection: string | null = null;

  install(kit: Kit) {
    const host = kit.host.host;
    host.handle('scan_bluetooth_printers', () => this.printers);
    host.handle('get_bluetooth_connection_status', (): BluetoothStatus => ({
      is_connected: this.connected !== null,
      connected_device: this.connected,
      is_scanning: false,
    }));
    host.handle('connect_bluetooth_printer', (args) => {
      // A new connection drops the stored one first.
      this.connected = null;
      if (this.failNextConnection) {
        const error = this.failNextConnection;
        this.failNextConnection = null;
        throw error;
      }
      const printer = this.printers.find((entry) => entry.id === args.deviceId);
      if (!printer) throw `Device ${String(args.deviceId)} not found`;
      this.connected = printer;
      return printer;
    });
    host.handle('disconnect_bluetooth_printer', () => {
      this.connected = null;
      return null;
    });
  }
}

const STAR: BluetoothPrinterInfo = { id: '00:11:62:AA:BB:CC', name: 'Star mPOP', language: 'star-line', codepage_mapping: 'star', rssi: -58 };
const CAT: BluetoothPrinterInfo = { id: '66:22:AA:00:00:01', name: 'MTP-II', language: 'esc-pos', codepage_mapping: 'default', rssi: null };

let kit: Kit;
let central: SimulatedCentral;
beforeEach(async () => {
  kit = await setUp();
  central = new SimulatedCentral();
  central.install(kit);
  runInAction(() => kit.store.configuration.setPrintingMode('bluetooth_printer'));
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(async () => {
  await tearDown();
  vi.restoreAllMocks();
});

const bluetooth = () => runInAction(() => toJS(kit.store.configuration.get('printing').bluetooth));
const connectButtons = () => [...document.querySelectorAll('.bluetooth-found__printer button')] as HTMLButtonElement[];

describe('the Bluetooth panel', () => {
  test('first use: no printer, no notice for macOS on Linux, the default print type', async () => {
    await kit.render(<BluetoothSettings />);
    await flush();
    expect(text()).toContain('No printer connected');
    expect(text()).not.toContain('System Settings');
    expect(text()).toContain('Direct (very fast)');
  });

  test('scan and connect: the settings hold the printer, the box names it, the list is gone', async () => {
    central.printers = [STAR, CAT];
    await kit.render(<BluetoothSettings />);
    await click(buttonByText('Scan for printers'));
    await waitFor(() => text().includes('Found 2 printer(s):'), 'the list');
    expect(text()).toContain('star-line • -58 dBm');
    expect(text()).toContain('esc-pos • Unknown signal');
    kit.host.host.hold('connect_bluetooth_printer');
    await click(connectButtons()[0]);
    expect(connectButtons().map((button) => [button.textContent, button.disabled])).toEqual([
      ['Connecting...', true],
      ['Connecting...', true],
    ]);
    expect(buttonByText('Scan for printers').disabled).toBe(true);
    kit.host.host.release('connect_bluetooth_printer');
    await waitFor(() => text().includes('Connected to Star mPOP'), 'the connection');
    expect(connectButtons()).toHaveLength(0);
    expect(bluetooth()).toMatchObject({ deviceId: STAR.id, deviceName: 'Star mPOP', language: 'star-line', codepageMapping: 'star' });
  });

  test('an empty scan shows the no-printer record with the "[Bluetooth Scan]" details', async () => {
    await kit.render(<BluetoothSettings />);
    await click(buttonByText('Scan for printers'));
    await waitFor(() => text().includes('No Bluetooth printers found.'), 'the message');
    const details = document.querySelector('.bluetooth-error__details')!.textContent!.split('\n');
    expect(details[0]).toBe('[Bluetooth Scan]');
    expect(details.slice(2)).toEqual(['Result: No printers found', 'Tip: Ensure the printer is powered on and in discoverable mode.']);
    await click(buttonByText('Copy'));
    await waitFor(() => maybeButton('Copied!'), 'Copied!');
    expect(kit.host.host.clipboard).toBe(details.join('\n'));
    expect(text()).not.toContain('Found ');
  });

  test('a failed scan names the operation and the native text', async () => {
    kit.host.host.failCommand('scan_bluetooth_printers', 'No Bluetooth adapter found', 1);
    await kit.render(<BluetoothSettings />);
    await click(buttonByText('Scan for printers'));
    await waitFor(() => text().includes('Scan failed: No Bluetooth adapter found'), 'the error');
    const details = document.querySelector('.bluetooth-error__details')!.textContent!.split('\n');
    expect(details[0]).toBe('[Bluetooth Error]');
    expect(details[1]).toBe('Operation: Scan failed');
    expect(details[3]).toBe('Error: No Bluetooth adapter found');
    expect(console.error).toHaveBeenCalledWith('Bluetooth scan failed:', 'No Bluetooth adapter found');
  });

  test('a failed connection keeps the list, adds the printer lines and asks the status again', async () => {
    central.printers = [STAR, CAT];
    central.connected = STAR;
    runInAction(() => kit.store.configuration.updatePrintingBluetooth({ deviceId: STAR.id, deviceName: STAR.name }));
    await kit.render(<BluetoothSettings />);
    await waitFor(() => text().includes('Connected to Star mPOP'), 'the connected box');
    await click(buttonByText('Scan for printers'));
    await waitFor(() => connectButtons().length === 2, 'the list');
    central.failNextConnection = 'Failed to connect: le-connection-abort-by-local';
    const before = kit.host.host.callsOf('get_bluetooth_connection_status').length;
    await click(connectButtons()[1]);
    await waitFor(() => text().includes('Connection failed: Failed to connect'), 'the error');
    const details = document.querySelector('.bluetooth-error__details')!.textContent!.split('\n');
    expect(details.slice(-3)).toEqual(['Printer Name: MTP-II', `Printer ID: ${CAT.id}`, 'Language: esc-pos']);
    expect(connectButtons()).toHaveLength(2);
    expect(kit.host.host.callsOf('get_bluetooth_connection_status').length).toBe(before + 1);
    // The native side dropped the earlier printer: the box no longer says it is connected.
    await waitFor(() => text().includes('Last connected: Star mPOP (disconnected)'), 'the re-read status');
    expect(bluetooth().deviceId).toBe(STAR.id);
  });

  test('disconnect keeps model, language and mapping; after a restart the stored printer shows as disconnected', async () => {
    central.printers = [STAR];
    central.connected = STAR;
    runInAction(() =>
      kit.store.configuration.updatePrintingBluetooth({
        deviceId: STAR.id,
        deviceName: STAR.name,
        language: 'star-line',
        codepageMapping: 'star',
        model: 'star-mpop',
      }),
    );
    await kit.render(<BluetoothSettings />);
    await waitFor(() => maybeButton('Disconnect'), 'the Disconnect button');
    await click(buttonByText('Disconnect'));
    await waitFor(() => text().includes('No printer connected'), 'the empty box');
    expect(bluetooth()).toMatchObject({ deviceId: '', deviceName: '', language: 'star-line', codepageMapping: 'star', model: 'star-mpop' });

    await kit.unmount();
    kit = await setUp();
    central.connected = null;
    central.install(kit);
    runInAction(() => {
      kit.store.configuration.setPrintingMode('bluetooth_printer');
      kit.store.configuration.updatePrintingBluetooth({ deviceId: STAR.id, deviceName: STAR.name });
    });
    await kit.render(<BluetoothSettings />);
    await flush(20);
    expect(text()).toContain('Last connected: Star mPOP (disconnected)');
  });
});
