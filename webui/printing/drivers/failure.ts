// How every output driver fails: one console line with the failure, then an
// Error whose message is the driver's prefix followed by the reason.

export const DRIVER_FAILURES = {
  ReceiptDirectPrinter: { line: 'Failed to print directly to receipt printer:', prefix: 'Direct printing failed: ' },
  ReceiptImagePrinter: { line: 'Failed to print images to receipt printer:', prefix: 'Image printing failed: ' },
  BluetoothDirectPrinter: {
    line: 'Failed to print directly to Bluetooth receipt printer:',
    prefix: 'Bluetooth direct printing failed: ',
  },
  BluetoothImagePrinter: {
    line: 'Failed to print images to Bluetooth receipt printer:',
    prefix: 'Bluetooth image printing failed: ',
  },
  LpImagePrinter: { line: 'Failed to print images via lp:', prefix: 'LP image printing failed: ' },
  MqttPrinter: { line: 'Failed to send images via MQTT:', prefix: 'MQTT printing failed: ' },
  FilesPrinter: { line: 'Failed to save files:', prefix: 'File saving failed: ' },
} as const;

export type DriverName = keyof typeof DRIVER_FAILURES;

/** A text failure (native commands and host services fail with texts), else the error's message. */
export function failureReason(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error !== null && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return 'Unknown error';
}

/** Writes the driver's console line and gives the error it fails with. */
export function driverFailure(driver: DriverName, error: unknown): Error {
  const { line, prefix } = DRIVER_FAILURES[driver];
  console.error(line, error);
  return new Error(prefix + failureReason(error));
}
