// The message logic of the open text channel. One instance runs for the channel pane and follows
// it from channel to channel; what it shows about a channel (loading, paging, typing, a failed
// first load) is kept per channel, so answers and events of one channel never show in another.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useServerSocket, useSocketReconnect } from '../../foundation/session/useServerSocket';
import { useAppStore } from '../../foundation/store/appStore';
import { channelKey, type ChatMessage, type GifItem } from '../../foundation/model';
import { messagesById } from './channelList';
import { handleChannelEvent, TYPING_DISPLAY_MS, type ChannelEventPort } from './channelEvents';
import { sendFailureText, sendGifMessage, sendTextMessage } from './channelSend';
import {
  fetchNewerMessages,
  fetchOlderMessages,
  jumpToMessage,
  loadHistory,
  openChannel,
  returnToPresent,
  trimHistory,
  type ChannelFlags,
  type ChannelPort,
  type ChannelTarget,
} from './channelSync';
import type { ChatMessages, ChatMessagesInput } from './chatMessagesTypes';
import {
  deleteChannelMessage,
  discardFailedMessage,
  editChannelMessage,
  reactToChannelMessage,
  retryFailedMessage,
} from './messageActions';

/** Life of `errorBanner`. */
export const ERROR_BANNER_MS = 5_000;

const NO_MESSAGES: ChatMessage[] = [];

function storeHolds(key: string): boolean {
  return (useAppStore.getState().messageCache[key]?.messages.length ?? 0) > 0;
}

function startFlags(key: string): ChannelFlags {
  return { isLoading: !storeHolds(key), hasMoreHistory: true, isLoadingOlder: false, loadError: null, typingUser: null };
}

type Port = ChannelPort & ChannelEventPort & { dispose(): void };

function usePort(setErrorText: (text: string | null) => void) {
  const [flagsByKey, setFlagsByKey] = useState<Record<string, ChannelFlags>>({});
  // Operations read the flags between renders, so the newest values live here as well.
  const latest = useRef(flagsByKey);

  const port = useMemo<Port>(() => {
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const flags = (key: string) => latest.current[key] ?? startFlags(key);
    const setFlags = (key: string, patch: Partial<ChannelFlags>) => {
      latest.current = { ...latest.current, [key]: { ...flags(key), ...patch } };
      setFlagsByKey(latest.current);
    };
    return {
      flags,
      setFlags,
      showError: (text) => setErrorText(text),
      guards: { older: new Set<string>(), newer: new Set<string>() },
      showTyping(key, username) {
        setFlags(key, { typingUser: username });
        // Each event clears the name when its own time is up; earlier timers are left running.
        const timer = setTimeout(() => {
          timers.delete(timer);
          setFlags(key, { typingUser: null });
        }, TYPING_DISPLAY_MS);
        timers.add(timer);
      },
      dispose() {
        for (const timer of timers) clearTimeout(timer);
        timers.clear();
      },
    };
  }, [setErrorText]);

  useEffect(() => () => port.dispose(), [port]);
  return { port, flagsByKey };
}

function useErrorBanner(): [string | null, (text: string | null) => void] {
  const [text, setText] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const setBanner = useCallback((next: string | null) => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setText(next);
    if (next !== null) {
      timer.current = setTimeout(() => {
        timer.current = null;
        setText(null);
      }, ERROR_BANNER_MS);
    }
  }, []);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );
  return [text, setBanner];
}

export function useChatMessages({ channelId, identity, serverUrl, socketRef }: ChatMessagesInput): ChatMessages {
  const key = channelKey(serverUrl, channelId);
  const entry = useAppStore((s) => s.messageCache[key]);
  const messages = entry?.messages ?? NO_MESSAGES;

  const [errorBanner, setErrorBanner] = useErrorBanner();
  const { port, flagsByKey } = usePort(setErrorBanner);

  const target = useMemo<ChannelTarget>(
    () => ({ key, serverUrl, channelId, identity }),
    [key, serverUrl, channelId, identity],
  );
  // Every operation is tagged with the channel shown when it starts.
  const current = useRef(target);
  useLayoutEffect(() => {
    current.current = target;
  });

  // A channel is entered with older history assumed, and loading only when nothing is stored.
  useLayoutEffect(() => {
    port.setFlags(key, { hasMoreHistory: true, isLoading: !storeHolds(key) });
  }, [port, key]);

  const runs = useRef(0);
  useEffect(() => {
    const run = ++runs.current;
    const opened = current.current;
    void openChannel(opened, port, () => runs.current === run);
    // A channel the pane leaves opens at its newest messages when it comes back: it keeps only
    // those meanwhile.
    return () => void trimHistory(opened, port);
    // The identity object changes with unrelated settings; only its key names another cache.
  }, [port, key, identity.publicKey]);

  useServerSocket(serverUrl, (message) => handleChannelEvent(current.current, port, message), socketRef);
  useSocketReconnect(serverUrl, () => void loadHistory(current.current, port));

  const retryLoad = useCallback(() => void loadHistory(current.current, port), [port]);
  const sendMessage = useCallback(
    (content: string, replyToId: number | null) => sendTextMessage(current.current, port, content, replyToId),
    [port],
  );
  const sendGif = useCallback(
    (gif: GifItem, replyToId: number | null) => sendGifMessage(current.current, port, gif, replyToId),
    [port],
  );
  const fetchOlder = useCallback(() => fetchOlderMessages(current.current, port), [port]);
  const fetchNewer = useCallback(() => fetchNewerMessages(current.current, port), [port]);
  const trim = useCallback(() => trimHistory(current.current, port), [port]);
  const jump = useCallback((id: number) => jumpToMessage(current.current, port, id), [port]);
  const toPresent = useCallback(() => returnToPresent(current.current, port), [port]);
  const editMessage = useCallback((id: number, content: string) => {
    const t = current.current;
    return editChannelMessage(t.serverUrl, t.channelId, id, content);
  }, []);
  const deleteMessage = useCallback((id: number) => {
    const t = current.current;
    return deleteChannelMessage(t.serverUrl, t.channelId, id);
  }, []);
  const reactToMessage = useCallback((id: number, emoji: string) => {
    const t = current.current;
    return reactToChannelMessage(t.serverUrl, t.channelId, id, emoji);
  }, []);
  const retryMessage = useCallback(
    async (id: number) => {
      const t = current.current;
      const copy = messagesById(useAppStore.getState().messageCache[t.key]?.messages ?? NO_MESSAGES).get(id);
      const failure = await retryFailedMessage(t.identity, t.serverUrl, t.channelId, id);
      if (failure !== undefined) port.showError(sendFailureText(copy?.type));
    },
    [port],
  );
  const discardMessage = useCallback((id: number) => {
    const t = current.current;
    return discardFailedMessage(t.identity, t.serverUrl, t.channelId, id);
  }, []);

  const flags = flagsByKey[key] ?? startFlags(key);
  const viewingHistory = entry?.viewingHistory === true;
  const newMessagesWhileAway = entry?.newMessagesWhileAway ?? 0;
  const messageById = messagesById(messages);

  return useMemo<ChatMessages>(
    () => ({
      messages,
      messageById,
      isLoading: flags.isLoading,
      loadError: flags.loadError,
      retryLoad,
      typingUser: flags.typingUser,
      errorBanner,
      setErrorBanner,
      sendMessage,
      sendGif,
      fetchOlderMessages: fetchOlder,
      fetchNewerMessages: fetchNewer,
      hasMoreHistory: flags.hasMoreHistory,
      isLoadingOlder: flags.isLoadingOlder,
      trimHistory: trim,
      jumpToMessage: jump,
      viewingHistory,
      newMessagesWhileAway,
      returnToPresent: toPresent,
      editMessage,
      deleteMessage,
      reactToMessage,
      retryMessage,
      discardMessage,
    }),
    [
      messages,
      messageById,
      flags,
      retryLoad,
      errorBanner,
      setErrorBanner,
      sendMessage,
      sendGif,
      fetchOlder,
      fetchNewer,
      trim,
      jump,
      viewingHistory,
      newMessagesWhileAway,
      toPresent,
      editMessage,
      deleteMessage,
      reactToMessage,
      retryMessage,
      discardMessage,
    ],
  );
}
