// Ticket printing: ticket contents, bitmaps, PDF pages and the output drivers.

export { MAX_PRINT_ITEMS, type PrintItem, type PrintOption, type PrintOptions } from './items/print-item';
export { PrintDataService, type PrintDataStore, type PrintItemSource, type PrintableItem } from './items/print-data-service';
export {
  buildImageConfig,
  DEFAULT_FONTS,
  type FontSizes,
  type ImageConfig,
  type StoredImageSettings,
} from './render/image-config';
export { ensureTicketFonts } from './render/fonts';
export { renderTicketImage, TICKET_LAYOUT, wrapText, type TicketImage } from './render/ticket-renderer';
export { SingleImageService } from './render/single-image-service';
export { setSurfaceFactory, type Surface, type SurfaceFactory } from './render/surface';
export { PagesService, getPageSize, type PageConfig, type PageImage } from './pages/pages-service';
export { encoderPrinterModels } from './encoding/receipt-encoder';
export { PrintService, type PrintServiceOptions } from './service/print-service';
export type { PrintingSettings } from './service/printing-settings';
export { DRIVER_FAILURES, failureReason } from './drivers/failure';
export {
  BluetoothDirectPrinter,
  BluetoothImagePrinter,
  ReceiptDirectPrinter,
  ReceiptImagePrinter,
  type PrintDriver,
} from './drivers/receipt-drivers';
export { LpImagePrinter } from './drivers/lp-image-printer';
export { DEFAULT_MQTT_TEMPLATE, MqttPrinter } from './drivers/mqtt-printer';
export { buildPdfFileName, FilesPrinter, joinOutputPath } from './drivers/files-printer';
export { exposePrintingForAutomation } from './automation';
