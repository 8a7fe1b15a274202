// A new document from a template: ask where to save it, replace the open
// document by the template's items, write the new file, open it and put it
// first in the recent files.
//
// The save dialog confirms before it hands out the path of an existing file,
// so a declined overwrite arrives here as "no path" and changes nothing. The
// open document's pending autosave is written before the pool is cleared.

import { runInAction } from 'mobx';
import { dialog } from '../host/commands';
import { AsyncCommand } from '../document/command';
import type { UIContext } from '../document/contexts';
import {
  DOCUMENT_FILTERS,
  LARGE_DOCUMENT_BYTES,
  chosenPath,
  prepareDocumentElements,
  replaceOpenDocument,
} from '../document/file-store';
import type { PlainItem } from '../document/document-file';
import type { PreparedDocument } from '../document/pool';
import type { RootStore } from '../document/root-store';
import { errorText, tryCatchAsync } from '../document/validation';
import { findTemplate, type TemplateItem } from './templates';
import { templateDialogOf } from './dialog-part';

const ACCEPTED_CONTEXTS: readonly UIContext[] = ['none', 'selection', 'nofile', 'dialog-templatemenu'];

/** Tells the user why the new document could not be made (a toast). */
export type TemplateProblemReporter = (title: string, message: string) => void;

export interface NewFromTemplateParams extends Record<string, unknown> {
  templateId: string;
}

export class NewFromTemplateCommand extends AsyncCommand<NewFromTemplateParams> {
  override inTransaction = false;
  /** Set by the dialog that runs the command; without one only the console hears of a failure. */
  reportProblem: TemplateProblemReporter | undefined;

  canExecute(store: RootStore): boolean {
    return ACCEPTED_CONTEXTS.includes(store.ui.context);
  }

  private fail(title: string, message: string): never {
    this.reportProblem?.(title, message);
    throw new Error(message);
  }

  async execute(store: RootStore): Promise<void> {
    const templateId = String(this.params?.templateId ?? '');
    const template = findTemplate(templateId);
    if (!template) {
      console.error('Template with id ' + templateId + ' not found');
      return;
    }
    runInAction(() => templateDialogOf(store).set({ isOpen: false }));

    const path = chosenPath(await dialog.save({ filters: DOCUMENT_FILTERS }));
    if (path === null) return;

    // Edits still waiting for the autosave would be lost with the pool.
    if (!(await store.autosave.flushPendingSave())) {
      const current = runInAction(() => store.file.currentFile) ?? '';
      this.fail('Unsaved changes', `The changes to "${current}" could not be saved, so it stays open.`);
    }

    // The records, with their times as the file writes them, are the file's
    // content and the elements the items are built from: the text is not
    // parsed back. It is written as a document is saved (the text as it is,
    // synced, renamed into place, giving the version written) while the page
    // builds the items.
    const elements = asDocumentElements(template.generate());
    const content = JSON.stringify(elements);
    const writing = tryCatchAsync(() => store.autosave.writeDocument(path, content, ''));
    let prepared: PreparedDocument;
    try {
      prepared = await prepareDocumentElements(store, path, content.length >= LARGE_DOCUMENT_BYTES, () => elements);
    } finally {
      store.file.setOpening(null);
    }
    replaceOpenDocument(store, () => store.pool.loadDocument(prepared));

    const [failed, written] = await writing;
    if (failed !== null) {
      this.fail('Cannot create the document', `Cannot create the document "${path}": ${errorText(failed)}`);
    }

    const { ui, columns, file } = store;
    runInAction(() => {
      file.setOpenDocument(path, path, written?.version ?? null);
      store.configuration.addRecentFile(path);
      const first = columns.rootColumn.getFirstItem();
      if (first) {
        ui.selectedItem(first.item.id);
        ui.openFolder(first.item.id);
      }
    });
  }
}

/**
 * The records as `JSON.parse` of their text gives them back: each time as its
 * text, made once for the records that share it (a sibling list shares one).
 */
function asDocumentElements(records: TemplateItem[]): PlainItem[] {
  const texts = new Map<Date, string>();
  const text = (time: Date): string => {
    let written = texts.get(time);
    if (written === undefined) texts.set(time, (written = time.toISOString()));
    return written;
  };
  return records.map((record) => ({ ...record, createdAt: text(record.createdAt), updatedAt: text(record.updatedAt) }));
}
