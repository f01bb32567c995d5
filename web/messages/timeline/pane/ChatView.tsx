// The pane of one text channel: its messages, the last failure of a send or load, the line under
// them (the way back to the present, or who is typing) and the composer. It runs the channel's message logic and owns the pane's
// actions: replying, editing, deleting, reacting and jumping to a replied-to message.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useIdentity } from '../../../foundation/identity/IdentityGate';
import type { ServerSocketRef } from '../../../foundation/session/socketRegistry';
import { useAppStore } from '../../../foundation/store/appStore';
import type { ChatMessage, GifItem, ServerMember } from '../../../foundation/model';
import { isConfirmedMessage } from '../../channel/messageStatus';
import { editedMessageAfter } from './editFollow';
import { useChatMessages } from '../../channel/useChatMessages';
import { MessageList } from '../list/MessageList';
import { ChatInputSlot, type ReplyingTo } from './ChatInputSlot';
import { LoadErrorBanner } from './LoadErrorBanner';
import { SendErrorBanner } from './SendErrorBanner';
import { StatusLine } from './StatusLine';

/** How long a jumped-to message stays highlighted. */
export const JUMP_HIGHLIGHT_MS = 1_500;

export interface ChatViewProps {
  channelId: string;
  serverUrl: string;
  /** The server's members, for the composer's mentions. */
  members: ServerMember[];
  showMemberPane: boolean;
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function ChatView({ channelId, serverUrl, members, showMemberPane }: ChatViewProps) {
  const { identity } = useIdentity();
  const socketRef = useRef<WebSocket | null>(null) as ServerSocketRef;
  const chat = useChatMessages({ channelId, identity, serverUrl, socketRef });
  const showDeletedMessages = useAppStore((s) => s.cache[serverUrl]?.showDeletedMessages ?? false);
  const gifEnabled = useAppStore((s) => s.cache[serverUrl]?.gifEnabled ?? false);

  const [editingMessageId, setEditingMessageId] = useState<number | null>(null);
  const [editError, setEditError] = useState<string | null>(null);
  const [replyingTo, setReplyingTo] = useState<ReplyingTo | null>(null);
  const [highlightedId, setHighlightedId] = useState<number | null>(null);
  const [scrollbarVisible, setScrollbarVisible] = useState(false);

  // What the pane was doing belongs to the channel it was doing it in.
  const [shownChannel, setShownChannel] = useState({ channelId, serverUrl });
  if (shownChannel.channelId !== channelId || shownChannel.serverUrl !== serverUrl) {
    setShownChannel({ channelId, serverUrl });
    setEditingMessageId(null);
    setEditError(null);
    setReplyingTo(null);
    setHighlightedId(null);
  }

  // An editor opened on a copy still on its way moves to the server's message that replaces it.
  const [listSeen, setListSeen] = useState(chat.messages);
  if (listSeen !== chat.messages) {
    setListSeen(chat.messages);
    if (editingMessageId !== null) {
      const followed = editedMessageAfter(listSeen, chat.messages, editingMessageId);
      if (followed !== editingMessageId) setEditingMessageId(followed);
    }
  }

  // The actions read the channel's latest state when they run, so the handlers given to the rows
  // never change and the rows are not drawn again for them.
  const latest = useRef(chat);
  latest.current = chat;
  const editing = useRef(editingMessageId);
  editing.current = editingMessageId;


  const closeEditorOf = (id: number) => {
    if (editing.current !== id) return;
    setEditingMessageId(null);
    setEditError(null);
  };

  const onRequestReply = useCallback((message: ChatMessage) => {
    if (!isConfirmedMessage(message)) return;
    setReplyingTo({ id: message.id, senderId: message.senderId, content: message.content, type: message.type ?? 'text' });
  }, []);
  const onCancelReply = useCallback(() => setReplyingTo(null), []);

  // Also a copy still on its way: its editor follows it to the server's message, and a save
  // before that tells that the message has not reached the server yet.
  const onRequestEdit = useCallback((id: number) => {
    if (!latest.current.messageById.has(id)) return;
    setEditingMessageId(id);
    setEditError(null);
  }, []);
  const onEditCancel = useCallback(() => {
    setEditingMessageId(null);
    setEditError(null);
  }, []);
  const onEditSubmit = useCallback((id: number, content: string) => {
    latest.current.editMessage(id, content).then(
      () => closeEditorOf(id),
      (error: unknown) => editing.current === id && setEditError(failureText(error)),
    );
  }, []);
  const onEditDelete = useCallback((id: number) => {
    latest.current.deleteMessage(id).then(
      () => closeEditorOf(id),
      (error: unknown) => editing.current === id && setEditError(failureText(error)),
    );
  }, []);

  // The change itself arrives as a socket event; the row reports nothing.
  const onDeleteMessage = useCallback((id: number) => {
    latest.current.deleteMessage(id).catch(() => undefined);
  }, []);
  const onReactMessage = useCallback((id: number, emoji: string) => {
    latest.current.reactToMessage(id, emoji).catch(() => undefined);
  }, []);
  const onRetryMessage = useCallback((id: number) => {
    void latest.current.retryMessage(id);
  }, []);
  const onDiscardMessage = useCallback((id: number) => {
    latest.current.discardMessage(id).catch(() => undefined);
  }, []);

  const highlightTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const onJumpToMessage = useCallback((id: number) => {
    latest.current.jumpToMessage(id).then(
      (found) => {
        if (!found) return;
        if (highlightTimer.current !== null) clearTimeout(highlightTimer.current);
        setHighlightedId(id);
        highlightTimer.current = setTimeout(() => {
          highlightTimer.current = null;
          setHighlightedId(null);
        }, JUMP_HIGHLIGHT_MS);
      },
      () => undefined,
    );
  }, []);
  useEffect(
    () => () => {
      if (highlightTimer.current !== null) clearTimeout(highlightTimer.current);
    },
    [],
  );

  const onSend = useCallback(
    async (text: string) => {
      const replyToId = replyingTo?.id ?? null;
      setReplyingTo(null);
      await latest.current.sendMessage(text, replyToId);
    },
    [replyingTo],
  );
  const onSendGif = useCallback(
    async (gif: GifItem) => {
      const replyToId = replyingTo?.id ?? null;
      setReplyingTo(null);
      await latest.current.sendGif(gif, replyToId);
    },
    [replyingTo],
  );
  const onReturnToPresent = useCallback(() => {
    latest.current.returnToPresent().catch(() => undefined);
  }, []);
  const onDismissError = useCallback(() => latest.current.setErrorBanner(null), []);

  return (
    <div
      data-chat-view=""
      onMouseEnter={() => setScrollbarVisible(true)}
      onMouseLeave={() => setScrollbarVisible(false)}
      style={{
        display: 'flex',
        flexDirection: 'column',
        flex: 1,
        minHeight: 0,
        boxSizing: 'border-box',
        paddingLeft: 8,
        paddingBottom: 16,
        background: 'var(--mantine-color-body, #242424)',
        userSelect: 'text',
        WebkitUserSelect: 'text',
      }}
    >
      {chat.loadError !== null && <LoadErrorBanner text={chat.loadError} onRetry={chat.retryLoad} />}
      <MessageList
        channelId={channelId}
        messages={chat.messages}
        messageById={chat.messageById}
        isLoading={chat.isLoading}
        serverUrl={serverUrl}
        scrollbarVisible={scrollbarVisible}
        insetScrollbar={showMemberPane}
        onFetchOlder={chat.fetchOlderMessages}
        onFetchNewer={chat.fetchNewerMessages}
        hasMoreHistory={chat.hasMoreHistory}
        isLoadingOlder={chat.isLoadingOlder}
        onAtNewest={chat.trimHistory}
        viewingHistory={chat.viewingHistory}
        onDeleteMessage={onDeleteMessage}
        onReactMessage={onReactMessage}
        editingMessageId={editingMessageId}
        onRequestEdit={onRequestEdit}
        onEditSubmit={onEditSubmit}
        onEditCancel={onEditCancel}
        onEditDelete={onEditDelete}
        showDeletedMessages={showDeletedMessages}
        onRequestReply={onRequestReply}
        onJumpToMessage={onJumpToMessage}
        highlightedMessageId={highlightedId}
        replyingToMessageId={replyingTo?.id ?? null}
        onRetryMessage={onRetryMessage}
        onDiscardMessage={onDiscardMessage}
        editError={editError}
      />
      {chat.errorBanner !== null && chat.errorBanner !== chat.loadError && (
        <SendErrorBanner text={chat.errorBanner} onDismiss={onDismissError} />
      )}
      <StatusLine
        viewingHistory={chat.viewingHistory}
        newMessagesWhileAway={chat.newMessagesWhileAway}
        typingUser={chat.typingUser}
        onReturnToPresent={onReturnToPresent}
      />
      <ChatInputSlot
        channelId={channelId}
        serverUrl={serverUrl}
        onSend={onSend}
        onSendGif={onSendGif}
        gifEnabled={gifEnabled}
        socketRef={socketRef}
        members={members}
        messages={chat.messages}
        onRequestEdit={onRequestEdit}
        replyingTo={replyingTo}
        onCancelReply={onCancelReply}
      />
    </div>
  );
}
