// What the user sees of the document on disk: a toast that stays while the
// changes cannot be saved, the question when another program changed or
// removed the file, the question when the window closes with changes that
// cannot be written, and the progress of opening a large document.

import { Toast } from '@base-ui/react/toast';
import { reaction, runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { Command } from '../document/command';
import {
  AnswerFileQuestion,
  DiscardChangesAndQuitCommand,
  KeepMineAsCopyCommand,
  KeepWindowOpenCommand,
  OverwriteOnDiskCommand,
  ReloadFromDiskCommand,
  SaveElsewhereAndQuitCommand,
} from '../document/disk-commands';
import type { RootStore } from '../document/root-store';
import { useStore } from '../document/store-context';
import { Widgets } from '../view/widgets';
import './file-guard.css';

/** The progress of an opening shows once it has taken this long. */
export const OPENING_PROGRESS_DELAY_MS = 300;

function fileName(path: string | null): string {
  return path === null ? '' : path.slice(path.lastIndexOf('/') + 1);
}

function answer(store: RootStore, make: (trigger: typeof AnswerFileQuestion) => Command) {
  return () => store.commands.executeCommand(make(AnswerFileQuestion));
}

// The save problem as one toast, added at the first failed save and closed
// by the next save that succeeds; notices as short toasts.
function useFileToasts(store: RootStore): void {
  const toasts = Toast.useToastManager();
  const manager = useRef(toasts);
  manager.current = toasts;
  useEffect(() => {
    let shown: string | null = null;
    const stopProblem = reaction(
      () => ({ problem: store.file.saveProblem, name: fileName(store.file.currentFile) }),
      ({ problem, name }) => {
        if (problem === null) {
          if (shown !== null) manager.current.close(shown);
          shown = null;
          return;
        }
        if (shown !== null) return;
        shown = manager.current.add({
          title: 'Changes not saved',
          description: `"${name}" cannot be saved: ${problem}. Your changes are kept here; closing the window asks where to save them.`,
          type: 'error',
          timeout: 0,
          onClose: () => {
            shown = null;
          },
        });
      },
      { fireImmediately: true },
    );
    const stopNotice = reaction(
      () => store.file.notice,
      (notice) => {
        if (notice === null) return;
        manager.current.add({ title: notice.title, description: notice.description, type: 'error', timeout: 8000 });
        runInAction(() => store.file.setNotice(null));
      },
    );
    return () => {
      stopProblem();
      stopNotice();
      if (shown !== null) manager.current.close(shown);
    };
  }, [store]);
}

interface QuestionProps {
  open: boolean;
  kind: string;
  title: ReactNode;
  message: ReactNode;
  children: ReactNode;
}

// A question that only its buttons answer: Escape and presses outside do nothing.
function Question({ open, kind, title, message, children }: QuestionProps) {
  return (
    <Widgets.Dialog open={open} width="520px" height="auto" className="file-question" onOpenChange={() => undefined}>
      <div data-question={kind} className="file-question__body">
        <Widgets.Header icon="triangle-exclamation" title={title} />
        <div className="file-question__message">
          <Widgets.Text>{message}</Widgets.Text>
        </div>
        <Widgets.Footer>
          <div className="w-footer__spacer" />
          <div className="w-footer__actions file-question__actions">{children}</div>
        </Widgets.Footer>
      </div>
    </Widgets.Dialog>
  );
}

const ConflictQuestion = observer(function ConflictQuestion() {
  const store = useStore();
  const conflict = store.file.conflict;
  const open = conflict !== null && !store.file.closeQuestion;
  const name = fileName(store.file.target ?? store.file.currentFile);
  const deleted = conflict?.kind === 'deleted';
  return (
    <Question
      open={open}
      kind={deleted ? 'deleted' : 'changed'}
      title={deleted ? `"${name}" was deleted` : `"${name}" was changed by another program`}
      message={
        deleted
          ? 'Another program removed the file. Your changes have not been saved anywhere yet.'
          : 'The file on disk is no longer the one you are editing, so your changes were not saved over it.'
      }
    >
      {!deleted && (
        <Widgets.Button variant="ghost" onClick={answer(store, (t) => new ReloadFromDiskCommand(t))}>
          Reload
        </Widgets.Button>
      )}
      <Widgets.Button variant="ghost" onClick={answer(store, (t) => new KeepMineAsCopyCommand(t))}>
        Keep Mine as a Copy
      </Widgets.Button>
      <Widgets.Button variant="danger" onClick={answer(store, (t) => new OverwriteOnDiskCommand(t))}>
        {deleted ? 'Save Again' : 'Overwrite'}
      </Widgets.Button>
    </Question>
  );
});

const CloseQuestion = observer(function CloseQuestion() {
  const store = useStore();
  const name = fileName(store.file.currentFile);
  const reason = store.file.conflict ? 'another program changed the file' : store.file.saveProblem;
  return (
    <Question
      open={store.file.closeQuestion}
      kind="close"
      title="Unsaved changes"
      message={`The changes to "${name}" could not be saved${reason ? ` (${reason})` : ''}. Save them elsewhere before quitting?`}
    >
      <Widgets.Button variant="ghost" onClick={answer(store, (t) => new KeepWindowOpenCommand(t))}>
        Cancel
      </Widgets.Button>
      <Widgets.Button variant="danger" onClick={answer(store, (t) => new DiscardChangesAndQuitCommand(t))}>
        Discard Changes
      </Widgets.Button>
      <Widgets.Button variant="primary" onClick={answer(store, (t) => new SaveElsewhereAndQuitCommand(t))}>
        Save Elsewhere…
      </Widgets.Button>
    </Question>
  );
});

const PHASE_TEXT = {
  reading: 'Reading the file…',
  parsing: 'Reading the items…',
  building: 'Building the items…',
} as const;

const OpeningProgressView = observer(function OpeningProgressView() {
  const store = useStore();
  const opening = store.file.opening;
  const [late, setLate] = useState(false);
  const path = opening?.path ?? null;
  useEffect(() => {
    setLate(false);
    if (path === null) return;
    const timer = setTimeout(() => setLate(true), OPENING_PROGRESS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [path]);
  if (opening === null || !late) return null;
  const share = opening.total > 0 ? opening.done / opening.total : null;
  return (
    <div className="opening-progress" data-phase={opening.phase} role="status" aria-live="polite">
      <div className="opening-progress__panel w-popup-frame">
        <div className="opening-progress__title">Opening "{fileName(opening.path)}"</div>
        <div className="opening-progress__phase">
          {PHASE_TEXT[opening.phase]}
          {share !== null && ` ${opening.done.toLocaleString('en-US')} of ${opening.total.toLocaleString('en-US')}`}
        </div>
        <div className="opening-progress__bar" data-indeterminate={share === null ? 'true' : undefined}>
          <div className="opening-progress__fill" style={share === null ? undefined : { width: `${Math.round(share * 100)}%` }} />
        </div>
      </div>
    </div>
  );
});

export const FileGuard = observer(function FileGuard() {
  const store = useStore();
  useFileToasts(store);
  return (
    <>
      <ConflictQuestion />
      <CloseQuestion />
      <OpeningProgressView />
    </>
  );
});
