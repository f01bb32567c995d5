// The background listeners of direct messages: one per relay server the friends use, mounted for
// as long as the chat window is. Each one takes the relay's "DIRECT_MESSAGE" messages and keeps
// the unread counts of the conversations that relay carries.

import { useEffect, useMemo, useRef, useState } from 'react';
import { ensureSessionToken } from '../../foundation/session/apiClient';
import { fetchDmReadState } from '../../foundation/session/endpoints';
import { useServerSocket, useSocketReconnect } from '../../foundation/session/useServerSocket';
import { playDirectMessageSound } from '../../foundation/sound/sounds';
import { useAppStore } from '../../foundation/store/appStore';
import type { Identity } from '../../foundation/model';
import { friendBeingRead } from './dmReading';
import { receiveDirectMessage, unreadCountsToApply } from './receiveDirectMessage';
import { relayServers } from './relayServers';

export interface DmWatcherProps {
  serverUrl: string;
  identity: Identity;
}

export function DmWatcher({ serverUrl, identity }: DmWatcherProps) {
  const [readyUrl, setReadyUrl] = useState<string | null>(null);
  const [reconnects, setReconnects] = useState(0);
  const ready = readyUrl === serverUrl;
  // Messages are handled one after the other, so they join the conversation in arrival order
  // whatever opening each envelope takes.
  const queue = useRef<Promise<unknown>>(Promise.resolve());

  useEffect(() => {
    let current = true;
    const settle = () => {
      if (current) setReadyUrl(serverUrl);
    };
    ensureSessionToken(serverUrl).then(settle, settle);
    return () => {
      current = false;
    };
  }, [serverUrl]);

  useServerSocket(ready ? serverUrl : null, (message) => {
    if (message.type !== 'DIRECT_MESSAGE') return;
    queue.current = queue.current.then(() => receiveDirectMessage(serverUrl, message, identity)).catch(() => undefined);
  });
  useSocketReconnect(ready ? serverUrl : null, () => setReconnects((n) => n + 1));

  useEffect(() => {
    if (!ready) return undefined;
    let current = true;
    fetchDmReadState(serverUrl).then(
      (answer) => {
        if (!current) return;
        const store = useAppStore.getState();
        const counts = unreadCountsToApply(answer, store.friends, friendBeingRead());
        for (const [key, count] of counts) store.setDmUnreadCount(key, count);
        if (counts.some(([, count]) => count > 0)) playDirectMessageSound();
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [ready, reconnects, serverUrl]);

  return null;
}

export interface DmWatchersProps {
  identity: Identity;
}

export function DmWatchers({ identity }: DmWatchersProps) {
  const friends = useAppStore((s) => s.friends);
  const urlsKey = JSON.stringify(relayServers(friends));
  const urls = useMemo(() => JSON.parse(urlsKey) as string[], [urlsKey]);
  return (
    <>
      {urls.map((url) => (
        <DmWatcher key={url} serverUrl={url} identity={identity} />
      ))}
    </>
  );
}
