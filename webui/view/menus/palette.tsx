// The command menu: a searchable palette in a modal dialog. It lists the
// commands of the application context, the tasks whose text holds the query
// and the recent files; the arrow keys or Tab move the highlight and Enter or
// a click chooses a row. A choice closes the menu first and runs 0 ms later,
// so that the command sees the application context.

import { ScrollArea } from '@base-ui/react/scroll-area';
import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { Fragment, useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';
import type { AppContext } from '../../document/contexts';
import { OpenFileCommand } from '../../document/file-store';
import { useStore } from '../../document/store-context';
import { Triggers } from '../../document/triggers';
import { eventKey, isMac } from '../hotkeys';
import { Checkbox } from '../columns/Checkbox';
import { ProgressRing } from '../columns/ProgressRing';
import { ShortcutKeys, Widgets } from '../widgets';
import { ListDialog } from '../widgets/ListDialog';
import type { HighlightRange } from './list-search';
import {
  useCommandMenuSearch,
  type CommandResult,
  type RecentFileResult,
  type TaskResult,
} from './palette-search';

const RING_COLOR = 'rgb(160, 161, 167)';

/** The text with its matched stretches marked. */
export function Highlighted({ text, ranges }: { text: string; ranges: readonly HighlightRange[] }) {
  if (ranges.length === 0) return <>{text}</>;
  const parts: ReactNode[] = [];
  let at = 0;
  ranges.forEach(([from, to], index) => {
    if (from > at) parts.push(text.slice(at, from));
    parts.push(
      <mark key={index} className="command-menu__match">
        {text.slice(from, to + 1)}
      </mark>,
    );
    at = to + 1;
  });
  if (at < text.length) parts.push(text.slice(at));
  return <>{parts}</>;
}

interface RowProps<R> {
  result: R;
  position: number;
  highlighted: boolean;
  onChoose: (position: number) => void;
}

function rowClass(highlighted: boolean, extra: string): string {
  return `command-menu__row ${extra}${highlighted ? ' command-menu__row--highlighted' : ''}`;
}

export function CommandMenuCommandRow({ result, position, highlighted, onChoose }: RowProps<CommandResult>) {
  const { entry } = result;
  return (
    <button
      type="button"
      data-index={position}
      aria-label={entry.label}
      className={rowClass(highlighted, 'command-menu__row--command')}
      onClick={() => onChoose(position)}
    >
      <span className="command-menu__glyph">
        <Widgets.Icon name={entry.icon} size="small" />
      </span>
      <span className="command-menu__label">
        <Highlighted text={entry.label} ranges={result.highlightRanges} />
      </span>
      {entry.keys !== '' && <ShortcutKeys shortcut={entry.keys} isMac={isMac()} variant="app" />}
    </button>
  );
}

export const CommandMenuTaskRow = observer(function CommandMenuTaskRow({
  result,
  position,
  highlighted,
  onChoose,
}: RowProps<TaskResult>) {
  const { item } = result;
  const text = item.text;
  return (
    <button
      type="button"
      data-index={position}
      aria-label={text}
      className={rowClass(highlighted, 'command-menu__row--task')}
      onClick={() => onChoose(position)}
    >
      <span className="command-menu__glyph command-menu__glyph--inert">
        {item.hasChildren ? (
          <ProgressRing progress={item.progression} size={18} strokeWidth={1.5} outerCircleColor={RING_COLOR} progressColor={RING_COLOR} />
        ) : (
          <Checkbox checked={item.finished} size={18} strokeWidth={1.5} checkedColor={RING_COLOR} uncheckedColor={RING_COLOR} />
        )}
      </span>
      <span className={item.finished ? 'command-menu__task-text command-menu__task-text--finished' : 'command-menu__task-text'}>
        <Highlighted text={text} ranges={result.highlightRanges} />
      </span>
    </button>
  );
});

export function CommandMenuFileRow({ result, position, highlighted, onChoose }: RowProps<RecentFileResult>) {
  return (
    <button
      type="button"
      data-index={position}
      aria-label={result.path}
      className={rowClass(highlighted, 'command-menu__row--file')}
      onClick={() => onChoose(position)}
    >
      <span className="command-menu__glyph">
        <Widgets.Icon name="file-text" size="small" />
      </span>
      <span className="command-menu__file">
        <span className="command-menu__file-name">
          <Highlighted text={result.fileName} ranges={result.fileNameHighlightRanges} />
        </span>
        <span className="command-menu__file-path">
          <Highlighted text={result.path} ranges={result.pathHighlightRanges} />
        </span>
      </span>
    </button>
  );
}

export const CommandMenu = observer(function CommandMenu() {
  const store = useStore();
  const ui = store.ui;
  const isOpen = ui.commandMenu.isOpen;
  // Closed, the menu keeps the context it was last shown in (its rows stay
  // through the closing), so a key that changes the context (Enter, Escape)
  // does not draw it.
  const shownContext = useRef<AppContext>('none');
  if (isOpen) shownContext.current = ui.appContext;
  const appContext = shownContext.current;
  const [query, setQuery] = useState('');
  const [highlighted, setHighlighted] = useState(0);
  const search = useCommandMenuSearch(query, appContext);
  const listRef = useRef<HTMLDivElement>(null);

  const { commands, tasks, recentFiles } = search;
  const rowCount = commands.length + tasks.length + recentFiles.length;

  // Every closing starts the next opening afresh.
  useEffect(() => {
    if (isOpen) return;
    setQuery('');
    setHighlighted(0);
  }, [isOpen]);

  useEffect(() => {
    const row = listRef.current?.querySelector<HTMLElement>(`[data-index="${highlighted}"]`);
    if (row && typeof row.scrollIntoView === 'function') row.scrollIntoView({ block: 'nearest', behavior: 'smooth' });
  }, [highlighted]);

  const close = () => {
    setQuery('');
    setHighlighted(0);
    runInAction(() => ui.setCommandMenu({ isOpen: false }));
  };

  const choose = (position: number) => {
    if (position < 0 || position >= rowCount) return;
    let run: () => void;
    if (position < commands.length) {
      const entry = commands[position].entry;
      run = () => entry.action(store);
    } else if (position < commands.length + tasks.length) {
      const itemId = tasks[position - commands.length].item.id;
      run = () => {
        if (store.pool.getItemById(itemId)) store.ui.selectedItem(itemId);
      };
    } else {
      const path = recentFiles[position - commands.length - tasks.length].path;
      run = () => store.commands.executeCommand(new OpenFileCommand(Triggers.OpenFileWithMouse, { path }));
    }
    close();
    setTimeout(() => runInAction(run), 0);
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    const down = eventKey(event) === 'ArrowDown' || (eventKey(event) === 'Tab' && !event.shiftKey);
    const up = eventKey(event) === 'ArrowUp' || (eventKey(event) === 'Tab' && event.shiftKey);
    if (down) {
      event.preventDefault();
      setHighlighted((at) => Math.min(at + 1, Math.max(rowCount - 1, 0)));
    } else if (up) {
      event.preventDefault();
      setHighlighted((at) => Math.max(at - 1, 0));
    } else if (eventKey(event) === 'Enter') {
      event.preventDefault();
      event.stopPropagation();
      if (rowCount > 0) choose(highlighted);
    }
  };

  const onQueryChange = (next: string) => {
    setQuery(next);
    setHighlighted(0);
  };

  let position = 0;
  const sections: ReactNode[] = [];
  if (commands.length > 0) {
    sections.push(
      <Fragment key="commands">
        <Widgets.SectionHeader>Commands</Widgets.SectionHeader>
        {commands.map((result) => {
          const at = position++;
          return <CommandMenuCommandRow key={result.entry.id} result={result} position={at} highlighted={at === highlighted} onChoose={choose} />;
        })}
      </Fragment>,
    );
  }
  if (tasks.length > 0) {
    sections.push(
      <Fragment key="tasks">
        {commands.length > 0 && <Widgets.SectionHeader className="command-menu__section--spaced">Tasks</Widgets.SectionHeader>}
        {tasks.map((result) => {
          const at = position++;
          return <CommandMenuTaskRow key={result.item.id} result={result} position={at} highlighted={at === highlighted} onChoose={choose} />;
        })}
      </Fragment>,
    );
  }
  if (recentFiles.length > 0) {
    sections.push(
      <Fragment key="files">
        {(commands.length > 0 || tasks.length > 0) && (
          <Widgets.SectionHeader className="command-menu__section--spaced">Recent Files</Widgets.SectionHeader>
        )}
        {recentFiles.map((result) => {
          const at = position++;
          return <CommandMenuFileRow key={result.path} result={result} position={at} highlighted={at === highlighted} onChoose={choose} />;
        })}
      </Fragment>,
    );
  }

  return (
    <ListDialog
      open={isOpen}
      onClose={close}
      className="command-menu"
      search={{ value: query, onValueChange: onQueryChange, onKeyDown, placeholder: 'Type a command or search...' }}
      footerClassName="command-menu__footer"
      footer={
        <div className="command-menu__hints">
          <span className="command-menu__hint">
            <Widgets.Kbd>↑↓</Widgets.Kbd>Navigate
          </span>
          <span className="command-menu__hint">
            <Widgets.Kbd>↵</Widgets.Kbd>Select
          </span>
          <span className="command-menu__hint">
            <Widgets.Kbd>Esc</Widgets.Kbd>Close
          </span>
        </div>
      }
    >
      <ScrollArea.Root key={rowCount} className="command-menu__scroll">
        <ScrollArea.Viewport className="command-menu__viewport">
          <div ref={listRef} className={rowCount === 0 ? 'command-menu__list command-menu__list--empty' : 'command-menu__list'}>
            {rowCount === 0 ? <Widgets.EmptyState message="No results found" /> : sections}
          </div>
        </ScrollArea.Viewport>
        <ScrollArea.Scrollbar orientation="vertical" className="command-menu__scrollbar">
          <ScrollArea.Thumb className="command-menu__thumb" />
        </ScrollArea.Scrollbar>
      </ScrollArea.Root>
    </ListDialog>
  );
});
