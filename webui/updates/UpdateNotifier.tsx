// The update notifier: one automatic check each time it is mounted, and the
// toast area at the top right of the window.

import { Toast } from '@base-ui/react/toast';
import { useEffect, useRef } from 'react';
import { useUpdater, type UpdatePhase } from './updater';
import './updates.css';

export const UpdateNotifier = function UpdateNotifier() {
  const { checkForUpdates, isInstalling, updatePhase, handleOpenChangelog } = useUpdater();
  const checked = useRef(false);

  useEffect(() => {
    if (checked.current) {
      console.log('Update check already performed, skipping');
      return;
    }
    checked.current = true;
    void checkForUpdates(false);
  }, [checkForUpdates]);

  return (
    <Toast.Portal>
      <Toast.Viewport className="update-toast-viewport">
        <UpdateToasts isInstalling={isInstalling} updatePhase={updatePhase} onChangelogClick={handleOpenChangelog} />
      </Toast.Viewport>
    </Toast.Portal>
  );
};

const PHASE_TEXT: Record<UpdatePhase, string> = {
  downloading: 'Downloading update...',
  installing: 'Installing update...',
  completed: 'Update completed!',
};

const PHASE_ACTION: Record<UpdatePhase, string> = {
  downloading: 'Downloading update',
  installing: 'Installing update',
  completed: 'Restarting...',
};

export interface UpdateToastsProps {
  isInstalling: boolean;
  updatePhase: UpdatePhase;
  onChangelogClick: () => void;
}

export function UpdateToasts({ isInstalling, updatePhase, onChangelogClick }: UpdateToastsProps) {
  const { toasts } = Toast.useToastManager();
  const count = toasts.length;

  useEffect(() => {
    console.log(`Toast list updated: ${count} toasts, installing: ${isInstalling}, phase: ${updatePhase}`);
  }, [count, isInstalling, updatePhase]);

  return (
    <>
      {toasts.map((toast) => {
        const action = toast.actionProps;
        return (
          <Toast.Root key={toast.id} toast={toast} swipeDirection={['right', 'down']} className="update-toast">
            <Toast.Content className="update-toast__content">
              <div className="update-toast__top">
                <div className="update-toast__texts">
                  <Toast.Title className="update-toast__title" />
                  <Toast.Description className="update-toast__description" />
                  {toast.type !== 'error' && (
                    <button type="button" className="update-toast__changelog" onClick={() => onChangelogClick()}>
                      See what's new
                    </button>
                  )}
                </div>
                <Toast.Close className="update-toast__close" aria-label="Close">
                  <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
                    <path d="M4 4L12 12M12 4L4 12" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
                  </svg>
                </Toast.Close>
              </div>
              {isInstalling && (
                <div className="update-toast__progress" data-phase={updatePhase}>
                  <div className="update-toast__phase">
                    <span>{PHASE_TEXT[updatePhase]}</span>
                    {updatePhase === 'completed' && <span className="update-toast__done">✓</span>}
                  </div>
                  {updatePhase === 'completed' ? (
                    <div className="update-toast__restarting">Restarting application...</div>
                  ) : (
                    <div className="update-toast__spinner-row">
                      <span className="update-toast__spinner" role="progressbar" />
                    </div>
                  )}
                </div>
              )}
              {action && (
                <div className="update-toast__actions">
                  <button
                    type="button"
                    className="update-toast__action"
                    disabled={isInstalling}
                    onClick={isInstalling ? undefined : action.onClick}
                  >
                    {isInstalling ? PHASE_ACTION[updatePhase] : action.children}
                  </button>
                </div>
              )}
            </Toast.Content>
          </Toast.Root>
        );
      })}
    </>
  );
}
