// The bar above a conversation: who the friend is, whether they are online, whether their safety
// number was compared, and the friend menu.

import { Tooltip } from '@mantine/core';
import { IconAlertTriangle, IconClock, IconDotsVertical, IconShield, IconShieldCheck } from '@tabler/icons-react';
import { useState, type CSSProperties } from 'react';
import { useFriendActions } from '../../foundation/friends/useFriendActions';
import { errorText } from '../../foundation/host/hostBridge';
import { useIdentity } from '../../foundation/identity/IdentityGate';
import { DropdownMenu } from '../../foundation/overlay/DropdownMenu';
import type { MenuOption } from '../../foundation/overlay/MenuOption';
import { ChatHeaderBar } from '../../foundation/servers/ChatHeaderBar';
import { useAppStore } from '../../foundation/store/appStore';
import type { Friend } from '../../foundation/model';
import { COLOR, FONT_SIZE } from '../../ui';
import { DmAvatar, TipIcon } from './DmAvatar';
import { DM_TEXTS } from './dmTexts';
import { SafetyNumberDialog } from './SafetyNumberDialog';
import { Isolate } from '../../foundation/shell/Isolate';

export interface DmHeaderProps {
  showMemberPane: boolean;
  onToggleMemberPane: () => void;
  onOpenSidebar?: () => void;
}

const iconButton: CSSProperties = {
  display: 'inline-flex',
  alignItems: 'center',
  justifyContent: 'center',
  padding: 4,
  border: 'none',
  borderRadius: 6,
  background: 'transparent',
  cursor: 'pointer',
};

/** The failure's own text, else the fixed one. */
function failureText(error: unknown, fallback: string): string {
  return errorText(error) || fallback;
}

export function DmHeader({ showMemberPane, onToggleMemberPane, onOpenSidebar }: DmHeaderProps) {
  const activeKey = useAppStore((s) => s.activeDmFriendPublicKey);
  const friend = useAppStore((s) => s.friends.find((f) => f.publicKey === activeKey) ?? null);
  const [error, setError] = useState<string | null>(null);

  return (
    <div data-region="dm-header" style={{ display: 'flex', flexDirection: 'column', flexShrink: 0 }}>
      <ChatHeaderBar
        title={friend ? <FriendTitle friend={friend} /> : null}
        showMemberPane={showMemberPane}
        onToggleMemberPane={onToggleMemberPane}
        onOpenSidebar={onOpenSidebar}
        right={friend ? <FriendControls friend={friend} onError={setError} /> : null}
      />
      {error !== null && (
        <div
          role="alert"
          style={{
            display: 'flex',
            alignItems: 'center',
            gap: 8,
            padding: '6px 16px',
            background: 'rgba(250, 82, 82, 0.15)',
            color: COLOR.red,
            fontSize: FONT_SIZE[3],
          }}
        >
          <span style={{ flex: 1 }}>{error}</span>
          <button type="button" onClick={() => setError(null)} style={{ ...iconButton, color: COLOR.red }}>
            {DM_TEXTS.dismiss}
          </button>
        </div>
      )}
    </div>
  );
}

function FriendTitle({ friend }: { friend: Friend }) {
  const presence = useAppStore((s) => s.presences[friend.publicKey]) ?? DM_TEXTS.offline;
  return (
    <>
      <DmAvatar pfp={friend.pfp} size={28} />
      <span style={{ fontWeight: 700, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
        <Isolate>{friend.username}</Isolate>
      </span>
      <span data-presence="" style={{ color: COLOR.muted, fontSize: FONT_SIZE[2] }}>
        {presence}
      </span>
      {friend.crossServerKeyMismatch && (
        <TipIcon tip={DM_TEXTS.headerMismatchTip}>
          <IconAlertTriangle size={18} color={COLOR.red} />
        </TipIcon>
      )}
    </>
  );
}

function FriendControls({ friend, onError }: { friend: Friend; onError: (text: string | null) => void }) {
  const { identity, servers } = useIdentity();
  const { removeFriendship, block } = useFriendActions();
  const [dialogOpen, setDialogOpen] = useState(false);

  const options: MenuOption[] = [
    {
      label: DM_TEXTS.removeFriend,
      destructive: true,
      onPress: () => {
        removeFriendship(friend.relayServerUrl, friend.publicKey).catch((error: unknown) =>
          onError(failureText(error, DM_TEXTS.removeFailed)),
        );
      },
    },
    {
      label: DM_TEXTS.blockUser,
      destructive: true,
      onPress: () => {
        block(servers, friend.publicKey).catch((error: unknown) => onError(failureText(error, DM_TEXTS.blockFailed)));
      },
    },
  ];

  const verified = friend.safetyNumberVerified;
  return (
    <>
      {friend.encryptionPublicKey ? (
        <Tooltip label={verified ? DM_TEXTS.verifiedTip : DM_TEXTS.verifyTip} withArrow>
          <button
            type="button"
            aria-label={verified ? DM_TEXTS.verifiedTip : DM_TEXTS.verifyTip}
            onClick={() => setDialogOpen(true)}
            style={{ ...iconButton, color: verified ? COLOR.green : COLOR.muted }}
          >
            {verified ? <IconShieldCheck size={20} /> : <IconShield size={20} />}
          </button>
        </Tooltip>
      ) : (
        <TipIcon tip={DM_TEXTS.noKeyTip}>
          <IconClock size={20} color={COLOR.muted} />
        </TipIcon>
      )}
      <DropdownMenu
        options={options}
        trigger={({ toggle }) => (
          <button type="button" aria-label={DM_TEXTS.friendMenu} onClick={toggle} style={{ ...iconButton, color: COLOR.muted }}>
            <IconDotsVertical size={20} />
          </button>
        )}
      />
      {friend.encryptionPublicKey && (
        <SafetyNumberDialog
          open={dialogOpen}
          onClose={() => setDialogOpen(false)}
          myEncryptionPublicKey={identity.encryptionPublicKey}
          friend={friend}
        />
      )}
    </>
  );
}
