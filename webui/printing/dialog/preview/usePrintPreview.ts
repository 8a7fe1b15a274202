// The dialog's print items and their preview. The items follow the dialog's
// scope and the three print settings; the preview follows the items and the
// preview configuration. Only the newest production reaches the screen.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useStore } from '../../../document/store-context';
import { PrintDataService } from '../../items/print-data-service';
import type { PrintItem } from '../../items/print-item';
import { PRINT_DIALOG_CONFIG } from '../config';
import type { PrintConfig, PreviewPage } from '../types';
import { previewConfigOf, producePreview } from './produce';
import { printDialogOf } from '../dialog-part';

export interface PrintPreviewState {
  printItems: PrintItem[];
  pagePreviews: PreviewPage[];
  isPreviewLoading: boolean;
  previewPageCount: number;
  resetPreview: () => void;
  printConfig: PrintConfig;
}

const NO_ITEMS: PrintItem[] = [];

export function usePrintPreview(): PrintPreviewState {
  const store = useStore();
  const { ui, configuration } = store;
  const dialog = printDialogOf(store).state;
  const isOpen = dialog.isOpen;
  const scope = dialog.printScope ?? 'column';
  const firstLevelItemIds = dialog.firstLevelItemIds;
  const printOption = configuration.get('printOption');
  const includeBreadcrumb = configuration.get('printBreadcrumb');
  const includeFinishedTasks = configuration.get('printFinishedTasks');

  const printItems = useMemo(() => {
    if (!isOpen) return NO_ITEMS;
    const ids = scope === 'selection' ? ui.selection.slice() : (firstLevelItemIds?.slice() ?? []);
    if (ids.length === 0) return NO_ITEMS;
    return new PrintDataService(store).generatePrintItems({
      printOption,
      includeBreadcrumb: includeBreadcrumb === true,
      includeFinishedTasks: includeFinishedTasks === true,
      itemIds: ids,
    });
    // The selection is read when the scope or the ids change, not on every selection change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store, isOpen, scope, firstLevelItemIds, printOption, includeBreadcrumb, includeFinishedTasks]);

  const printing = configuration.get('printing') as unknown as Record<string, Record<string, unknown> | undefined> & {
    mode?: unknown;
  };
  const image = configuration.getCurrentImageConfig();
  const mode = printing?.mode;
  const tasksPerPage = printing?.files?.tasksPerPage;
  const pageFormat = printing?.files?.pageFormat;
  const preventTrim = printing?.lp?.preventTrim;
  const { dpi, widthMm, paddingLeftMm, paddingRightMm, paddingTopMm, paddingBottomMm } = image;
  const { breadcrumbSize, titleSize, checklistSize } = image.fonts ?? {};
  const printConfig = useMemo(
    () =>
      previewConfigOf({
        mode,
        tasksPerPage,
        pageFormat,
        preventTrim,
        image: {
          dpi,
          widthMm,
          paddingLeftMm,
          paddingRightMm,
          paddingTopMm,
          paddingBottomMm,
          fonts: { breadcrumbSize, titleSize, checklistSize },
        },
      }),
    [mode, tasksPerPage, pageFormat, preventTrim, dpi, widthMm, paddingLeftMm, paddingRightMm, paddingTopMm, paddingBottomMm, breadcrumbSize, titleSize, checklistSize],
  );

  const [pagePreviews, setPagePreviews] = useState<PreviewPage[]>([]);
  const [isPreviewLoading, setPreviewLoading] = useState(false);
  const generation = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const own = ++generation.current;
    if (!isOpen || printItems.length === 0) {
      setPagePreviews([]);
      setPreviewLoading(false);
      return;
    }
    setPreviewLoading(true);
    setPagePreviews([]);
    const current = () => own === generation.current;
    void (async () => {
      try {
        const pages = await producePreview(printItems, printConfig);
        if (current()) setPagePreviews(pages);
      } catch (error) {
        if (!current()) return;
        console.error('Failed to generate preview:', error);
        setPagePreviews([]);
      }
      if (!current()) return;
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        if (current()) setPreviewLoading(false);
      }, PRINT_DIALOG_CONFIG.PREVIEW.LOADING_DELAY);
      timers.current.add(timer);
    })();
  }, [isOpen, printItems, printConfig]);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      generation.current += 1;
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const resetPreview = useCallback(() => {
    generation.current += 1;
    setPagePreviews([]);
    setPreviewLoading(false);
  }, []);

  return {
    printItems,
    pagePreviews,
    isPreviewLoading,
    previewPageCount: pagePreviews.length,
    resetPreview,
    printConfig,
  };
}
