// The conversation with the active friend: its messages from the local copy and the relay, older
// pages on request, and the send box. While it is shown and the window is visible the
// conversation counts as read.

import { IconMessage } from '@tabler/icons-react';
import { useEffect, useMemo } from 'react';
import { useAppStore } from '../../foundation/store/appStore';
import type { ChatMessage, Friend, Identity } from '../../foundation/model';
import { MessageList } from '../../messages/timeline/list/MessageList';
import { MemberInteractionContext } from '../../messages/timeline/member/memberInteraction';
import { COLOR, FONT_SIZE } from '../../ui';
import { useDmReading } from './dmReading';
import { dmChatMessages } from './dmRows';
import { DmSendBox } from './DmSendBox';
import { DM_TEXTS } from './dmTexts';
import { markConversationRead, useDmConversation } from './useDmConversation';

export interface DirectMessageViewProps {
  identity: Identity;
}

export function DirectMessageView({ identity }: DirectMessageViewProps) {
  const activeKey = useAppStore((s) => s.activeDmFriendPublicKey);
  const friend = useAppStore((s) => s.friends.find((f) => f.publicKey === activeKey) ?? null);
  const conversation = useDmConversation(identity, friend);
  useReadingMarks(friend);

  if (friend === null) {
    return (
      <div
        data-region="direct-message-view"
        style={{
          flex: 1,
          minWidth: 0,
          display: 'flex',
          flexDirection: 'column',
          alignItems: 'center',
          justifyContent: 'center',
          gap: 8,
          color: COLOR.muted,
        }}
      >
        <IconMessage size={48} />
        <div style={{ fontSize: 20, fontWeight: 700, color: COLOR.text }}>{DM_TEXTS.emptyTitle}</div>
        <div style={{ fontSize: FONT_SIZE[3] }}>{DM_TEXTS.emptyHint}</div>
      </div>
    );
  }

  return (
    <div
      data-region="direct-message-view"
      data-friend-key={friend.publicKey}
      style={{ flex: 1, minWidth: 0, minHeight: 0, display: 'flex', flexDirection: 'column', userSelect: 'text', WebkitUserSelect: 'text' }}
    >
      <Conversation identity={identity} friend={friend} {...conversation} />
      <DmSendBox key={friend.publicKey} identity={identity} friend={friend} />
    </div>
  );
}

function Conversation({
  identity,
  friend,
  messages,
  hasMoreHistory,
  isLoadingOlder,
  loadOlder,
}: { identity: Identity; friend: Friend } & ReturnType<typeof useDmConversation>) {
  const { publicKey, username } = identity;
  const viewer = useMemo(() => ({ publicKey, username }), [publicKey, username]);
  const rows = useMemo(() => dmChatMessages(messages, viewer, friend), [messages, viewer, friend]);
  return (
    <ConversationMessages
      friend={friend}
      messages={rows}
      hasMoreHistory={hasMoreHistory}
      isLoadingOlder={isLoadingOlder}
      onFetchOlder={loadOlder}
    />
  );
}

export interface ConversationMessagesProps {
  friend: Pick<Friend, 'publicKey' | 'relayServerUrl'>;
  messages: ChatMessage[];
  hasMoreHistory: boolean;
  isLoadingOlder: boolean;
  onFetchOlder: () => void | Promise<void>;
}

/**
 * The conversation in the channels' message list, without the actions of a channel. The relay
 * only carries what it cannot read: the rows load nothing that their text names. A conversation
 * belongs to no server, so a name or mention in it opens no server's card or moderation.
 */
export function ConversationMessages({ friend, messages, hasMoreHistory, isLoadingOlder, onFetchOlder }: ConversationMessagesProps) {
  return (
    <MemberInteractionContext.Provider value={null}>
      <MessageList
        channelId={`dm:${friend.publicKey}`}
        messages={messages}
        isLoading={false}
        serverUrl={friend.relayServerUrl}
        interactive={false}
        loadMedia="never"
        hasMoreHistory={hasMoreHistory}
        isLoadingOlder={isLoadingOlder}
        onFetchOlder={onFetchOlder}
      />
    </MemberInteractionContext.Provider>
  );
}

/**
 * Tells the watchers which conversation is shown, and marks it read when the window comes back
 * into view.
 */
function useReadingMarks(friend: Friend | null): void {
  const key = friend?.publicKey ?? null;
  const relay = friend?.relayServerUrl ?? null;
  useEffect(() => {
    useDmReading.getState().setOpenFriendKey(key);
    return () => {
      if (useDmReading.getState().openFriendKey === key) useDmReading.getState().setOpenFriendKey(null);
    };
  }, [key]);

  useEffect(() => {
    if (key === null || relay === null) return undefined;
    const onVisibility = () => markConversationRead({ publicKey: key, relayServerUrl: relay });
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, [key, relay]);
}
