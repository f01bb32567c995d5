// Read state of the active server: the server's record when the server becomes active, read marks
// for the channel on screen, and unread counts for messages that arrive in the other channels.

import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { ServerSocketMessage } from '../session/socketMessages';
import { useServerSocket } from '../session/useServerSocket';
import { useAppStore } from '../store/appStore';
import { loadReadState, postChannelRead } from './serverLoaders';
import { createUnreadCounter, playMentionCueIfEnabled, type NewMessageLike } from './unreadCounter';

export function useReadState(serverUrl: string | null, activeChannelId: string | null, myPublicKey: string): void {
  // What is on screen now, for answers and events that arrive later.
  const onScreen = useRef({ serverUrl, activeChannelId, myPublicKey });
  useLayoutEffect(() => {
    onScreen.current = { serverUrl, activeChannelId, myPublicKey };
  });

  useEffect(() => {
    if (!serverUrl) return;
    void loadReadState(serverUrl).then(
      (stored) => {
        // The server's record predates the channel the user is reading now.
        const now = onScreen.current;
        if (stored && now.serverUrl === serverUrl && now.activeChannelId !== null) {
          useAppStore.getState().markChannelRead(serverUrl, now.activeChannelId);
        }
      },
      () => undefined,
    );
  }, [serverUrl]);

  useEffect(() => {
    if (!serverUrl || !activeChannelId) return;
    useAppStore.getState().markChannelRead(serverUrl, activeChannelId);
    void postChannelRead(serverUrl, activeChannelId);
  }, [serverUrl, activeChannelId]);

  const [counter] = useState(() =>
    createUnreadCounter({
      incrementUnread: (url, channelId, mention) => useAppStore.getState().incrementUnread(url, channelId, mention),
      playMentionCue: playMentionCueIfEnabled,
    }),
  );

  useServerSocket(serverUrl, (message: ServerSocketMessage) => {
    if (message.type !== 'NEW_MESSAGE' || !serverUrl) return;
    counter.handle(message as NewMessageLike, {
      serverUrl,
      viewedChannelId: onScreen.current.activeChannelId,
      isListedChannel: (channelId) =>
        useAppStore.getState().cache[serverUrl]?.channels.some((channel) => channel.id === channelId) ?? false,
      myPublicKey: onScreen.current.myPublicKey,
    });
  });
}
