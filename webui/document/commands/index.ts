// The command objects that change or walk the document. Each is made with
// its trigger (and params) and handed to `store.commands.executeCommand`.

export * from './selection/selection-commands';
export * from './editing/editing-commands';
export * from './editing/duplicate';
export * from './moving/move-commands';
export * from './moving/order-keys';
export * from './deleting/delete-commands';
export * from './sorting/sort-commands';
export * from './clipboard/checklist';
export * from './clipboard/clipboard-commands';
export * from './history/history-commands';
export * from './view/view-commands';
