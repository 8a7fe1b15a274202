// The template dialog: lists the built-in templates; choosing one starts a
// new document from it. The command closes the dialog once it has found
// the template.

import { Toast } from '@base-ui/react/toast';
import { runInAction } from 'mobx';
import { observer } from 'mobx-react-lite';
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { useStore } from '../document/store-context';
import { Triggers } from '../document/triggers';
import { navigationAction, stepHighlight } from '../view/pickers/query-list';
import { isPointerMove } from '../view/mouse/pointer-moves';
import { Icon } from '../view/widgets/Icon';
import { ListDialog } from '../view/widgets/ListDialog';
import { NewFromTemplateCommand } from './new-from-template';
import { TEMPLATES, type DocumentTemplate } from './templates';
import './templates.css';
import { templateDialogOf } from './dialog-part';

const FOCUS_DELAY_MS = 50;

const HINTS = [
  ['↑↓', 'Navigate'],
  ['↵', 'Select'],
  ['Esc', 'Close'],
] as const;

export const TemplateDialog = observer(function TemplateDialog() {
  const store = useStore();
  const toasts = Toast.useToastManager();
  const isOpen = templateDialogOf(store).state.isOpen;
  const noDocument = store.file.currentFile === null;
  const [highlighted, setHighlighted] = useState(0);
  const [wasOpen, setWasOpen] = useState(false);
  const listRef = useRef<HTMLDivElement>(null);

  if (isOpen !== wasOpen) {
    setWasOpen(isOpen);
    if (isOpen) setHighlighted(0);
  }

  useEffect(() => {
    if (!isOpen) return;
    const timer = setTimeout(() => listRef.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [isOpen]);

  const close = () => {
    setHighlighted(0);
    runInAction(() => templateDialogOf(store).set({ isOpen: false }));
  };

  const choose = (template: DocumentTemplate) => {
    const command = new NewFromTemplateCommand(Triggers.NewFromTemplateWithMouse, { templateId: template.id });
    command.reportProblem = (title, description) => toasts.add({ title, description, type: 'error' });
    store.commands.executeCommand(command);
  };

  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    const action = navigationAction(event);
    if (action === 'next' || action === 'previous') {
      event.preventDefault();
      setHighlighted((index) => stepHighlight(index, action, TEMPLATES.length));
    } else if (action === 'choose') {
      event.preventDefault();
      event.stopPropagation();
      const template = TEMPLATES[highlighted];
      if (template) choose(template);
    }
    // Escape goes on to the dialog frame, which closes the dialog.
  };

  return (
    <ListDialog
      open={isOpen}
      onClose={close}
      width="500px"
      height="auto"
      className="template-dialog"
      hideBackdrop={noDocument}
      header={{ icon: 'file-plus', title: 'New from Template', description: 'Create a new file from a template' }}
      hints={HINTS}
    >
      <div ref={listRef} className="template-dialog__list" tabIndex={0} onKeyDown={onKeyDown}>
        {TEMPLATES.map((template, index) => (
          <TemplateRow
            key={template.id}
            template={template}
            isSelected={index === highlighted}
            onSelect={() => choose(template)}
            onHover={() => setHighlighted(index)}
          />
        ))}
      </div>
    </ListDialog>
  );
});

export interface TemplateRowProps {
  template: DocumentTemplate;
  isSelected: boolean;
  onSelect: () => void;
  onHover: () => void;
}

export function TemplateRow({ template, isSelected, onSelect, onHover }: TemplateRowProps) {
  return (
    <button
      type="button"
      tabIndex={-1}
      className={'template-row' + (isSelected ? ' template-row--selected' : '')}
      data-template={template.id}
      onClick={onSelect}
      onMouseMove={(event) => {
        if (isPointerMove(event.nativeEvent)) onHover();
      }}
    >
      <Icon name={template.icon} className="template-row__icon" />
      <span className="template-row__texts">
        <span className="template-row__name">{template.name}</span>
        <span className="template-row__description">{template.description}</span>
      </span>
    </button>
  );
}
