// The recording fake host set up for printing: the printer commands answer
// null, the credential store holds `mqttPassword`, and files are byte blocks
// in `files`.

import { installFakeHost, type FakeHost } from '../../host/fake-host';
import { setHost } from '../../host/host';

export interface PrintingHost {
  host: FakeHost;
  /** Path to the bytes written there. */
  files: Map<string, Uint8Array>;
  mqttPassword: string | null;
  /** The `data` of every `print` / `print_bluetooth` call, as bytes. */
  printed(command?: 'print' | 'print_bluetooth'): Uint8Array[];
}

const bytes = (value: unknown): Uint8Array => Uint8Array.from(value as number[]);

export function installPrintingHost(): PrintingHost {
  const host = installFakeHost();
  const files = new Map<string, Uint8Array>();
  const state: PrintingHost = {
    host,
    files,
    mqttPassword: null,
    printed: (command = 'print') => host.callsOf(command).map((call) => bytes(call.args.data)),
  };
  for (const command of ['print', 'print_image_to_printer', 'print_bluetooth', 'send_mqtt_messages_batch']) {
    host.handle(command, () => null);
  }
  host.handle('get_mqtt_password', () => state.mqttPassword);
  host.handle('plugin:opener|open_path', () => null);
  host.handle('plugin:fs|write_file', (args) => {
    const path = args.path as string;
    const data = bytes(args.data);
    const before = args.append === true ? files.get(path) : undefined;
    if (!before) files.set(path, data);
    else {
      const joined = new Uint8Array(before.length + data.length);
      joined.set(before);
      joined.set(data, before.length);
      files.set(path, joined);
    }
    return null;
  });
  host.handle('plugin:fs|exists', (args) => files.has(args.path as string));
  host.handle('plugin:fs|remove', (args) => {
    if (!files.delete(args.path as string)) throw `failed to remove path: ${String(args.path)} with error: No such file or directory`;
    return null;
  });
  host.handle('plugin:fs|rename', (args) => {
    const data = files.get(args.oldPath as string);
    if (!data) throw `failed to rename old path: ${String(args.oldPath)} to new path: ${String(args.newPath)} with error: No such file or directory`;
    files.delete(args.oldPath as string);
    files.set(args.newPath as string, data);
    return null;
  });
  return state;
}

export function removePrintingHost(): void {
  setHost(undefined);
}
