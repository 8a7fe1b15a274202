// Follows a remote stack while its id is given: owns the event stream, keeps
// the connection state the panel shows, reopens the stream once a minute
// while connected, and copies finished flags of known tasks into the
// document in one transaction per update.

import { runInAction } from 'mobx';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { RootStore } from '../../document/root-store';
import { useStore } from '../../document/store-context';
import { Triggers } from '../../document/triggers';
import {
  REMOTE_STACK_RECONNECT_MS,
  subscribeRemoteStack,
  type RemoteStack,
  type StackConnectionState,
} from './client';

/** Copies the flags of known tasks that differ from the document, in one transaction; none when nothing differs. */
export function applyRemoteFinishedFlags(store: RootStore, stack: RemoteStack, knownIds: ReadonlySet<string>): void {
  const changes = runInAction(() => {
    const pairs: [string, boolean][] = [];
    for (const task of stack.data.tasks) {
      if (!knownIds.has(task.id)) continue;
      const item = store.pool.getItemById(task.id);
      if (!item) continue;
      const finished = task.finished === true;
      if (item.finished !== finished) pairs.push([task.id, finished]);
    }
    return pairs;
  });
  if (changes.length === 0) return;
  store.transactions.transaction(
    () => {
      for (const [id, finished] of changes) store.pool.getItemById(id)?.updateFinished(finished);
    },
    Triggers.StackSyncStatus,
    'transaction',
  );
}

export interface RemoteStackConnection {
  connectionState: StackConnectionState;
  connect: () => void;
  disconnect: () => void;
}

export function useRemoteStackConnection(stackId: string | null | undefined, syncFinishedStatus: boolean): RemoteStackConnection {
  const store = useStore();
  const [connectionState, setConnectionState] = useState<StackConnectionState>({ status: 'idle' });
  const sourceRef = useRef<EventSource | null>(null);
  const knownIds = useRef<Set<string>>(new Set());
  const reopenTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const settings = useRef({ stackId, syncFinishedStatus });
  settings.current = { stackId, syncFinishedStatus };

  const cancelReopen = () => {
    if (reopenTimer.current !== null) clearTimeout(reopenTimer.current);
    reopenTimer.current = null;
  };

  const closeStream = () => {
    sourceRef.current?.close();
    sourceRef.current = null;
  };

  const connect = useCallback(() => {
    const id = settings.current.stackId;
    if (!id) return;
    closeStream();
    setConnectionState({ status: 'connecting' });
    const sync = settings.current.syncFinishedStatus;
    let source: EventSource | null = null;
    // Events of a stream that has been replaced or closed are not handled.
    const current = () => source !== null && sourceRef.current === source;
    source = subscribeRemoteStack(
      id,
      (stack) => {
        if (!current()) return;
        setConnectionState({ status: 'connected', stack });
        knownIds.current = new Set(stack.data.tasks.map((task) => task.id));
      },
      (stack) => {
        if (!current()) return;
        setConnectionState({ status: 'connected', stack });
        if (sync) applyRemoteFinishedFlags(store, stack, knownIds.current);
      },
      (error) => {
        if (!current()) return;
        setConnectionState({ status: 'error', error });
      },
    );
    sourceRef.current = source;
  }, [store]);

  const disconnect = useCallback(() => {
    closeStream();
    cancelReopen();
    setConnectionState({ status: 'idle' });
    knownIds.current = new Set();
  }, []);

  useEffect(() => {
    if (stackId) connect();
    else disconnect();
    return () => disconnect();
  }, [stackId, syncFinishedStatus, connect, disconnect]);

  // A fresh stream every minute while connected; none scheduled in any other state.
  const status = connectionState.status;
  useEffect(() => {
    if (status !== 'connected') return;
    reopenTimer.current = setTimeout(() => {
      reopenTimer.current = null;
      connect();
    }, REMOTE_STACK_RECONNECT_MS);
    return cancelReopen;
  }, [status, connect]);

  return { connectionState, connect, disconnect };
}
