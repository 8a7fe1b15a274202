// The settings dialog and the printing settings.

export { SettingsDialog, SETTINGS_TABS } from './SettingsDialog';
export { PrintingSettingsTab, PRINTING_MODE_ITEMS } from './PrintingSettingsTab';
export {
  AdvancedPrinterSettings,
  PrinterModelSelect,
  ReceiptDirectFontSettings,
  ReceiptPrinterSelect,
  ReceiptSettings,
  type AdvancedMode,
} from './ReceiptSettings';
export { BluetoothDirectFontSettings, BluetoothSettings, bluetoothErrorRecord, noPrinterFoundRecord } from './BluetoothSettings';
export { ImageSettings } from './ImageSettings';
export { LpSettings } from './LpSettings';
export { MqttSettings } from './MqttSettings';
export { PdfPageOptions, PdfSettings, type PdfPageOptionsProps } from './PdfSettings';
export { NumberInput, type NumberInputProps } from './NumberInput';
export { TextInput, type TextInputProps } from './TextInput';
export { LivePreview, SAMPLE_TICKET, previewDisplaySize } from './LivePreview';
export { PasswordSaver, mqttPasswordSaver } from './mqtt-password';
export {
  DIRECT_FONT_SIZE_OPTIONS,
  groupPrinterModels,
  IMAGE_MODE_OPTIONS,
  NEWLINE_OPTIONS,
  PRINT_TYPE_OPTIONS,
  PRINTER_BRANDS,
  PRINTER_LANGUAGE_OPTIONS,
  PRINTER_MODELS,
  type PrinterBrand,
  type PrinterModel,
} from './printer-models';
