// The user's card in the lower left corner: while a voice connection exists, the voice session's
// panel above the user's row (picture, presence, name) and the settings button.
import { IconSettings } from '@tabler/icons-react';
import { useState } from 'react';
import { PresenceDot } from '../../foundation/shell/PresenceDot';
import { useAppStore } from '../../foundation/store/appStore';
import { useDialogStore } from '../../foundation/store/dialogStore';
import type { Identity } from '../../foundation/model';
import { PLACEHOLDER_AVATAR, SHADE, SIGNAL, TOKEN, useHover } from '../../ui';
import type { VoiceConnectionInputs } from '../session/useVoiceConnection';
import { VoiceRoom } from './VoiceRoom';

export interface UserPanelProps extends VoiceConnectionInputs {
  identity: Pick<Identity, 'publicKey' | 'username' | 'pfp'>;
}

export const USER_PANEL_WIDTH = 295;

export function UserPanel({
  identity,
  connectedVoiceChannelId,
  nickname,
  serverUrl,
  onParticipantsChange,
  onVoiceDisconnect,
}: UserPanelProps) {
  const presence = useAppStore((s) => s.presences[identity.publicKey]) ?? 'online';
  const [hovered, hover] = useHover();
  const [pressed, setPressed] = useState(false);
  const name = nickname || identity.username;

  return (
    <div
      data-user-panel
      style={{
        width: USER_PANEL_WIDTH,
        boxSizing: 'border-box',
        background: TOKEN.panel,
        borderRadius: 10,
        border: `1px solid ${TOKEN.borderShort}`,
        boxShadow: `0 4px 16px ${SHADE.panelShadow}`,
        padding: 8,
        display: 'flex',
        flexDirection: 'column',
        gap: 8,
      }}
    >
      {connectedVoiceChannelId !== null && serverUrl !== null && (
        <section>
          <div style={{ fontSize: 10, fontWeight: 800, color: SIGNAL.lightGrey, letterSpacing: 0.5, marginBottom: 4 }}>
            VOICE CONNECTED
          </div>
          <VoiceRoom
            channelId={connectedVoiceChannelId}
            identity={nickname}
            serverUrl={serverUrl}
            onParticipantsChange={onParticipantsChange}
            onDisconnect={onVoiceDisconnect}
          />
        </section>
      )}
      <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
        <button
          type="button"
          aria-label="Edit profile"
          onClick={() => useDialogStore.getState().openEditProfile(identity.username)}
          onMouseEnter={hover.onMouseEnter}
          onMouseLeave={() => {
            hover.onMouseLeave();
            setPressed(false);
          }}
          onMouseDown={() => setPressed(true)}
          onMouseUp={() => setPressed(false)}
          style={{
            flex: 1,
            minWidth: 0,
            display: 'flex',
            alignItems: 'center',
            gap: 8,
            padding: 4,
            border: 'none',
            borderRadius: 8,
            color: 'inherit',
            cursor: 'pointer',
            textAlign: 'left',
            background: hovered ? TOKEN.raised : 'transparent',
            transform: pressed ? 'scale(0.98)' : 'none',
          }}
        >
          <span style={{ position: 'relative', width: 40, height: 40, flexShrink: 0 }}>
            <img
              src={identity.pfp || PLACEHOLDER_AVATAR}
              alt=""
              style={{ width: 40, height: 40, borderRadius: '50%', objectFit: 'cover' }}
            />
            <PresenceDot status={presence} style={{ position: 'absolute', right: -1, bottom: -1 }} />
          </span>
          <span style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontWeight: 600 }}>{name}</span>
        </button>
        <button
          type="button"
          aria-label="Settings"
          onClick={() => useDialogStore.getState().openSettings()}
          style={{ background: 'none', border: 'none', color: 'inherit', cursor: 'pointer', padding: 6 }}
        >
          <IconSettings size={18} />
        </button>
      </div>
    </div>
  );
}
