// The left pane of the direct-message mode: incoming friend requests with their answers, then
// one row per friend with the marks that matter before writing to them and the unread count.

import { IconAlertTriangle, IconClock, IconMessage } from '@tabler/icons-react';
import { type CSSProperties } from 'react';
import { useFriendActions } from '../../foundation/friends/useFriendActions';
import { badgeLabel } from '../../foundation/servers/railBadge';
import { useAppStore } from '../../foundation/store/appStore';
import type { Friend, IncomingFriendRequest } from '../../foundation/model';
import { COLOR, FONT_SIZE, useHover } from '../../ui';
import { DmAvatar, TipIcon } from './DmAvatar';
import { DM_TEXTS } from './dmTexts';
import { Isolate } from '../../foundation/shell/Isolate';

export const DM_SIDEBAR_WIDTH = 250;

export interface DirectMessagesSidebarProps {
  /** Called after a friend was chosen. */
  onSelectFriend?: () => void;
}

const sectionTitle: CSSProperties = {
  padding: '12px 12px 6px',
  fontSize: 12,
  fontWeight: 700,
  letterSpacing: 0.5,
  color: COLOR.muted,
};

const oneLine: CSSProperties = {
  flex: 1,
  minWidth: 0,
  overflow: 'hidden',
  textOverflow: 'ellipsis',
  whiteSpace: 'nowrap',
  fontSize: FONT_SIZE[3],
};

const smallButton: CSSProperties = {
  border: 'none',
  borderRadius: 4,
  padding: '3px 8px',
  fontSize: 12,
  cursor: 'pointer',
  color: '#ffffff',
};

/** Every server's incoming requests, in the store's order. */
export function joinedIncomingRequests(byServer: Record<string, IncomingFriendRequest[]>): IncomingFriendRequest[] {
  return Object.values(byServer).flat();
}

export function DirectMessagesSidebar({ onSelectFriend }: DirectMessagesSidebarProps) {
  const friends = useAppStore((s) => s.friends);
  const requestsByServer = useAppStore((s) => s.incomingFriendRequests);
  const activeKey = useAppStore((s) => s.activeDmFriendPublicKey);
  const setActiveKey = useAppStore((s) => s.setActiveDmFriendPublicKey);
  const requests = joinedIncomingRequests(requestsByServer);

  const select = (friend: Friend) => {
    setActiveKey(friend.publicKey);
    onSelectFriend?.();
  };

  return (
    <nav
      data-region="direct-messages-sidebar"
      style={{
        width: DM_SIDEBAR_WIDTH,
        minWidth: DM_SIDEBAR_WIDTH,
        flexShrink: 0,
        display: 'flex',
        flexDirection: 'column',
        overflowY: 'auto',
        borderRight: `1px solid ${COLOR.border}`,
        color: COLOR.text,
      }}
    >
      <div style={{ ...sectionTitle, paddingTop: 16 }}>{DM_TEXTS.sidebarTitle}</div>
      {requests.length > 0 && (
        <section aria-label={DM_TEXTS.incomingTitle}>
          <div style={sectionTitle}>{DM_TEXTS.incomingTitle}</div>
          {requests.map((request) => (
            <RequestRow key={`${request.serverUrl} ${request.id}`} request={request} />
          ))}
        </section>
      )}
      {friends.length === 0 ? (
        <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 8, padding: 24, color: COLOR.muted }}>
          <IconMessage size={32} />
          <span style={{ fontSize: FONT_SIZE[3] }}>{DM_TEXTS.noFriends}</span>
        </div>
      ) : (
        <div role="list">
          {friends.map((friend) => (
            <FriendRow
              key={friend.publicKey}
              friend={friend}
              active={friend.publicKey === activeKey}
              onPress={() => select(friend)}
            />
          ))}
        </div>
      )}
    </nav>
  );
}

function RequestRow({ request }: { request: IncomingFriendRequest }) {
  const { accept, reject } = useFriendActions();
  return (
    <div data-friend-request={request.id} style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '6px 12px' }}>
      <DmAvatar pfp={request.requesterPfp} size={28} />
      <span style={oneLine}>
        <Isolate>{request.requesterUsername}</Isolate>
      </span>
      <button
        type="button"
        style={{ ...smallButton, background: COLOR.primary }}
        onClick={() => accept(request.serverUrl, request.id, request.requesterId).catch(() => undefined)}
      >
        {DM_TEXTS.accept}
      </button>
      <button
        type="button"
        style={{ ...smallButton, background: COLOR.raised, color: COLOR.text }}
        onClick={() => reject(request.serverUrl, request.id).catch(() => undefined)}
      >
        {DM_TEXTS.reject}
      </button>
    </div>
  );
}

function FriendRow({ friend, active, onPress }: { friend: Friend; active: boolean; onPress: () => void }) {
  const unread = useAppStore((s) => s.dmUnread[friend.publicKey] ?? 0);
  const [hovered, hover] = useHover();
  const badge = badgeLabel(unread);
  return (
    <div
      role="listitem"
      data-friend-key={friend.publicKey}
      aria-current={active ? 'true' : undefined}
      onClick={onPress}
      {...hover}
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 8,
        margin: '1px 8px',
        padding: '6px 8px',
        borderRadius: 6,
        cursor: 'pointer',
        background: active ? COLOR.raisedHover : hovered ? COLOR.faint : 'transparent',
      }}
    >
      <DmAvatar pfp={friend.pfp} size={32} />
      <span style={{ ...oneLine, fontWeight: active ? 600 : 400 }}>
        <Isolate>{friend.username}</Isolate>
      </span>
      {!friend.encryptionPublicKey && (
        <TipIcon tip={DM_TEXTS.noKeyTip}>
          <IconClock size={16} color={COLOR.muted} />
        </TipIcon>
      )}
      {friend.crossServerKeyMismatch && (
        <TipIcon tip={DM_TEXTS.mismatchTip}>
          <IconAlertTriangle size={16} color={COLOR.red} />
        </TipIcon>
      )}
      {badge !== null && (
        <span
          data-unread-badge=""
          style={{
            minWidth: 18,
            height: 18,
            padding: '0 5px',
            boxSizing: 'border-box',
            borderRadius: 9,
            background: COLOR.red,
            color: '#ffffff',
            fontSize: 11,
            fontWeight: 700,
            lineHeight: '18px',
            textAlign: 'center',
          }}
        >
          {badge}
        </span>
      )}
    </div>
  );
}
