// The screen shown while no document is open: New File, New from Template
// and Open File, and the recent files. The arrow keys and Tab move the
// highlight, Enter runs the highlighted entry.

import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';
import type { Command } from '../../document/command';
import { ClearRecentFilesCommand, NewFileCommand, OpenFileCommand } from '../../document/file-store';
import { getFileName, shortenPath } from '../../document/paths';
import { useStore } from '../../document/store-context';
import { Triggers } from '../../document/triggers';
import { eventKey } from '../hotkeys/keys';
import { Widgets } from '../widgets';
import { OpenTemplateDialogCommand } from './dialog-commands';
import { VersionLabel } from './VersionLabel';

export type FilesDialogEntry =
  | { type: 'new-file' }
  | { type: 'new-from-template' }
  | { type: 'open-file' }
  | { type: 'clear-recent' }
  | { type: 'recent-file'; path: string };

/** The dialog's entries in order; their places are their indexes. */
export function filesDialogEntries(recentFiles: readonly string[]): FilesDialogEntry[] {
  const entries: FilesDialogEntry[] = [{ type: 'new-file' }, { type: 'new-from-template' }, { type: 'open-file' }];
  if (recentFiles.length > 0) entries.push({ type: 'clear-recent' });
  for (const path of recentFiles) entries.push({ type: 'recent-file', path });
  return entries;
}

function commandOf(entry: FilesDialogEntry): Command {
  const T = Triggers;
  switch (entry.type) {
    case 'new-file':
      return new NewFileCommand(T.NewFileWithMouse);
    case 'new-from-template':
      return new OpenTemplateDialogCommand(T.OpenTemplateDialogWithMouse);
    case 'open-file':
      return new OpenFileCommand(T.OpenFileWithMouse);
    case 'clear-recent':
      return new ClearRecentFilesCommand(T.ClearRecentFiles);
    case 'recent-file':
      return new OpenFileCommand(T.OpenFileWithMouse, { path: entry.path });
  }
}

/** Delay before the dialog's area takes the focus. */
export const FILES_DIALOG_FOCUS_DELAY_MS = 100;
/** Longest folder text under a recent file's name. */
const FOLDER_TEXT_LIMIT = 30;

export const FilesDialog = observer(function FilesDialog() {
  const store = useStore();
  const recent = store.configuration.get('recentFiles');
  const recentFiles = Array.isArray(recent) ? recent.slice() : [];
  const templateOpen = store.ui.isModalOpen('dialog-templatemenu');
  const entries = filesDialogEntries(recentFiles);
  const [highlight, setHighlight] = useState<number | null>(null);
  const areaRef = useRef<HTMLDivElement>(null);

  // The highlight never stands beyond the last entry.
  useEffect(() => {
    if (highlight !== null && highlight >= entries.length) setHighlight(Math.max(entries.length - 1, 0));
  }, [entries.length, highlight]);

  // On first showing, and each time the template dialog closes, the area takes the focus.
  useEffect(() => {
    if (templateOpen) return;
    const timer = setTimeout(() => areaRef.current?.focus(), FILES_DIALOG_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [templateOpen]);

  const runEntry = (entry: FilesDialogEntry) => runInAction(() => store.commands.executeCommand(commandOf(entry)));

  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    const down = eventKey(event) === 'ArrowDown' || (eventKey(event) === 'Tab' && !event.shiftKey);
    const up = eventKey(event) === 'ArrowUp' || (eventKey(event) === 'Tab' && event.shiftKey);
    if (down) setHighlight((at) => (at === null ? 0 : Math.min(at + 1, entries.length - 1)));
    else if (up) setHighlight((at) => (at === null ? 0 : Math.max(at - 1, 0)));
    else if (eventKey(event) === 'Enter') {
      if (entries.length > 0 && highlight !== null && entries[highlight]) runEntry(entries[highlight]);
    } else return;
    event.preventDefault();
    event.stopPropagation();
  };

  if (templateOpen) return null;

  const button = (index: number, icon: string, content: ReactNode, extra = '') => (
    <Widgets.Button
      key={index}
      variant="ghost"
      size="compact"
      icon={icon}
      className={`files-dialog__entry ${extra}${highlight === index ? ' files-dialog__entry--highlighted' : ''}`}
      onClick={() => runEntry(entries[index])}
    >
      {content}
    </Widgets.Button>
  );

  return (
    <div className="files-dialog">
      <Widgets.PopupContainer className="files-dialog__container">
        <div
          ref={areaRef}
          className="files-dialog__area"
          tabIndex={-1}
          onKeyDown={onKeyDown}
          onClick={() => areaRef.current?.focus()}
        >
          <Widgets.Header icon="files" title="Files Dialog" description="Create a new file or open an existing one" />
          <div className="files-dialog__rows">
            <Widgets.Text className="files-dialog__section">Actions</Widgets.Text>
            {button(0, 'file', 'New File')}
            {button(1, 'file-plus', 'New from Template')}
            {button(2, 'folder-open', 'Open File')}
            {recentFiles.length > 0 && (
              <>
                {button(3, 'trash-can-list', 'Clear Recent Files')}
                <Widgets.Text className="files-dialog__section">Recent Files</Widgets.Text>
                {recentFiles.map((path, k) =>
                  button(
                    4 + k,
                    'file-text',
                    <span className="files-dialog__file">
                      <span className="files-dialog__file-name">{getFileName(path)}</span>
                      <span className="files-dialog__file-folder">{shortenPath(path, FOLDER_TEXT_LIMIT)}</span>
                    </span>,
                    'files-dialog__entry--file',
                  ),
                )}
              </>
            )}
          </div>
        </div>
      </Widgets.PopupContainer>
      <VersionLabel className="files-dialog__version" showPrefix showName />
    </div>
  );
});
