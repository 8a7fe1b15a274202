// The printing settings as the print service reads them from its copy: the
// record of the settings key "printing". Every field is optional here, and
// the values are read with care, since a hand-edited settings file can hold
// anything; the settings store's own type fits this one.

import type { AdvancedSettings } from '../encoding/options';
import type { StoredImageSettings } from '../render/image-config';

export interface StoredDirectSettings {
  fonts?: { breadcrumbSize?: unknown; titleSize?: unknown; checklistSize?: unknown } | null;
}

export interface ReceiptSettings {
  printerId?: string;
  model?: string;
  printType?: string;
  direct?: StoredDirectSettings | null;
  image?: StoredImageSettings | null;
  advanced?: AdvancedSettings | null;
}

export interface BluetoothSettings {
  deviceId?: string;
  deviceName?: string;
  language?: string;
  codepageMapping?: string;
  model?: string;
  printType?: string;
  direct?: StoredDirectSettings | null;
  image?: StoredImageSettings | null;
  advanced?: AdvancedSettings | null;
}

export interface LpSettings {
  printerId?: string;
  preventTrim?: boolean;
  image?: StoredImageSettings | null;
}

export interface MqttSettings {
  brokerUrl?: string;
  topic?: string;
  qos?: number;
  retain?: boolean;
  auth?: { username?: string; password?: string } | null;
  jsonTemplate?: string;
  image?: StoredImageSettings | null;
}

export interface FilesSettings {
  outputDirectory?: string;
  openAfterExport?: boolean;
  pageFormat?: string;
  tasksPerPage?: string;
  image?: StoredImageSettings | null;
}

export interface PrintingSettings {
  mode?: string;
  receipt?: ReceiptSettings | null;
  bluetooth?: BluetoothSettings | null;
  lp?: LpSettings | null;
  mqtt?: MqttSettings | null;
  files?: FilesSettings | null;
}
