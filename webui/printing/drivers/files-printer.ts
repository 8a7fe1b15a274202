// PDF files of composed pages, one JPEG image a page, written beside the
// final name and renamed into place. Pages are composed, encoded and added one
// at a time, so that a print holds one page bitmap at a time.

import type { jsPDF } from 'jspdf';
import { fs, opener } from '../../host/commands';
import type { PrintItem } from '../items/print-item';
import { PagesService, getPageSize } from '../pages/pages-service';
import { buildImageConfig, type StoredImageSettings } from '../render/image-config';
import { SingleImageService } from '../render/single-image-service';
import { surfaceToFile } from './bitmap-files';
import { driverFailure } from './failure';
import type { PrintDriver } from './receipt-drivers';

export interface FilesConfig {
  outputDirectory?: string;
  openAfterExport?: boolean;
  pageFormat: string;
  tasksPerPage: string;
  image?: StoredImageSettings;
  mode: 'pages';
  /** The clock of the file name. */
  now?: () => Date;
}

const JPEG_QUALITY = 0.95;
/** Bytes a call: the bridge carries bytes as a JSON array of numbers, so a large file goes in parts. */
export const WRITE_CHUNK_BYTES = 1024 * 1024;
const pad = (value: number) => String(value).padStart(2, '0');

/** "vellanes-{year}-{month}-{day}-{hours}-{minutes}-{seconds}.pdf" in local time. */
export function buildPdfFileName(now: Date = new Date()): string {
  const parts = [now.getMonth() + 1, now.getDate(), now.getHours(), now.getMinutes(), now.getSeconds()].map(pad);
  return `vellanes-${now.getFullYear()}-${parts.join('-')}.pdf`;
}

/** The directory and the name joined; an empty directory gives the name alone. */
export function joinOutputPath(directory: string | null | undefined, name: string): string {
  if (typeof directory !== 'string' || directory === '') return name;
  if (directory.endsWith('/') || directory.endsWith('\\')) return directory + name;
  return directory + '/' + name;
}

/**
 * The final path for a name that may be taken already: the name itself when
 * it is free, else the name with "-2", "-3", … before ".pdf". An existing file
 * is never replaced.
 */
export async function freeOutputPath(directory: string | null | undefined, name: string): Promise<string> {
  const first = joinOutputPath(directory, name);
  if (!(await fs.exists(first))) return first;
  const stem = name.replace(/\.pdf$/, '');
  for (let n = 2; ; n++) {
    const candidate = joinOutputPath(directory, `${stem}-${n}.pdf`);
    if (!(await fs.exists(candidate))) return candidate;
  }
}

/**
 * Writes the bytes to the file in parts: the first part creates or replaces
 * the file, the others are appended. Fails with the first failing part.
 */
export async function writeFileInParts(path: string, bytes: Uint8Array, partBytes = WRITE_CHUNK_BYTES): Promise<void> {
  await fs.writeFile(path, bytes.subarray(0, partBytes));
  for (let at = partBytes; at < bytes.length; at += partBytes) {
    await fs.writeFile(path, bytes.subarray(at, at + partBytes), { append: true });
  }
}

export class FilesPrinter implements PrintDriver {
  constructor(readonly config: FilesConfig) {}

  async print(printItems: PrintItem[]): Promise<void> {
    try {
      await this.saveAsPages(printItems);
    } catch (error) {
      throw driverFailure('FilesPrinter', error);
    }
  }

  async saveAsPages(printItems: PrintItem[]): Promise<void> {
    const imageConfig = buildImageConfig(this.config.image);
    const pages = new PagesService(new SingleImageService(imageConfig), {
      tasksPerPage: this.config.tasksPerPage,
      pageFormat: this.config.pageFormat,
      dpi: imageConfig.dpi,
    });

    let document: jsPDF | undefined;
    let size: { width: number; height: number } | undefined;
    for await (const page of pages.walkPages(printItems)) {
      if (!document || !size) {
        size = getPageSize(this.config.pageFormat);
        if (!size) throw new Error('Unknown page format: ' + String(this.config.pageFormat));
        // The PDF library is loaded by the first print to files, not with the interface.
        const { jsPDF: PdfDocument } = await import('jspdf');
        document = new PdfDocument({ orientation: 'portrait', unit: 'mm', format: [size.width, size.height] });
        try {
          document.viewerPreferences({ PrintArea: 'CropBox', PickTrayByPDFSize: true });
        } catch {
          // Viewer preferences are a hint; a document without them is as good.
        }
      } else {
        document.addPage([size.width, size.height], 'portrait');
      }
      const jpeg = await surfaceToFile(page, 'image/jpeg', { noContext: 'Could not create 2d context', noFile: 'Failed to create JPEG blob' }, JPEG_QUALITY);
      const properties = document.getImageProperties(jpeg);
      const pageWidth = document.internal.pageSize.getWidth();
      document.addImage(jpeg, 'JPEG', 0, 0, pageWidth, (properties.height * pageWidth) / properties.width);
    }
    if (!document) return;

    const bytes = new Uint8Array(document.output('arraybuffer'));
    const name = buildPdfFileName(this.config.now ? this.config.now() : new Date());
    const finalPath = await freeOutputPath(this.config.outputDirectory, name);
    const temporaryPath = finalPath + '.tmp';
    try {
      if (await fs.exists(temporaryPath)) await fs.remove(temporaryPath);
      await writeFileInParts(temporaryPath, bytes);
      await fs.rename(temporaryPath, finalPath);
    } catch (error) {
      try {
        if (await fs.exists(temporaryPath)) await fs.remove(temporaryPath);
      } catch {
        // The first failure is the one reported.
      }
      throw error;
    }

    if (this.config.openAfterExport === true) {
      try {
        await opener.openPath(finalPath);
      } catch (error) {
        console.error('Failed to open exported PDF:', error);
      }
    }
  }
}
