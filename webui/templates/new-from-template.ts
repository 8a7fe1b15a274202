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
import { wholeText } from '../document/kept-records';
import type { PreparedDocument } from '../document/pool';
import type { RootStore } from '../document/root-store';
import { errorText, tryCatchAsync } from '../document/validation';
import { findTemplate } from './templates';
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

    // The records are the file's content and the elements the items are
    // built from: the text is not parsed back. It is written as a document is
    // saved (each record's text joined, synced, renamed into place, giving
    // the version written) while the page builds the items and works out
    // what the first columns show.
    const records = template.generate();
    const content = wholeText(records.map((record) => JSON.stringify(record)));
    const writing = tryCatchAsync(() => store.autosave.writeDocument(path, content, ''));
    let prepared: PreparedDocument;
    try {
      prepared = await prepareDocumentElements(store, path, content.length >= LARGE_DOCUMENT_BYTES, () => records);
    } finally {
      store.file.setOpening(null);
    }
    replaceOpenDocument(store, () => store.pool.loadDocument(prepared));
    workOutTopLevelProgress(store);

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
 * The progress of every top-level folder, as the first column shows it: it
 * walks the whole tree once, and is worked out here while the file is still
 * being written rather than when the column is first drawn.
 */
function workOutTopLevelProgress(store: RootStore): void {
  const { pool } = store;
  runInAction(() => {
    for (const item of pool.childrenOf('root')) pool.progress.figuresOf(item.id);
  });
}
