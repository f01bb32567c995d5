import { IconMicrophoneOff, IconScreenShare, IconVolumeOff } from '@tabler/icons-react';
import { useMemo, useState, type MouseEvent } from 'react';
import { useAppStore } from '../../foundation/store/appStore';
import type { Channel, ServerMember } from '../../foundation/model';
import { COLOR, useHover } from '../../ui';
import { LIVE, WATCH } from './channelTexts';
import { matchParticipantMember, participantSilence, volumeLabel, type Silencer } from './voiceParticipants';
import { useParticipantVolume, useVoiceRoomView } from './voiceRoomView';
import { Isolate } from '../../foundation/shell/Isolate';

const NO_MEMBERS: readonly ServerMember[] = [];

export interface VoiceParticipantRowProps {
  /** The participant's room identity. */
  identity: string;
  isSpeaking: boolean;
  isLive: boolean;
  serverUrl: string;
  channel: Channel;
  onSelect(channel: Channel): void;
  /** The user's own public key, to tell the user's own row. */
  myPublicKey: string;
}

function silenceColour(silencer: Silencer): string {
  return silencer === 'server' ? COLOR.red : COLOR.grey;
}

export function VoiceParticipantRow({ identity, isSpeaking, isLive, serverUrl, channel, onSelect, myPublicKey }: VoiceParticipantRowProps) {
  const view = useVoiceRoomView();
  const members = useAppStore((s) => s.members[serverUrl]) ?? NO_MEMBERS;
  const muteState = useAppStore((s) => s.cache[serverUrl]?.voiceMuteState[channel.id]);
  const [hovered, hover] = useHover();
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);

  // Names are not unique: only a name that belongs to exactly one member leads to that member.
  const member = useMemo(() => matchParticipantMember(identity, members), [identity, members]);
  const isSelf = member !== null && member.publicKey === myPublicKey;
  const silence = participantSilence(identity, muteState, member);
  const volume = useParticipantVolume(view, identity);
  const label = volumeLabel(volume, isSelf);

  const press = () => {
    if (!isLive || !view) return;
    onSelect(channel);
    view.setFocusedShare(identity);
  };

  const openMenu = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    if (view) setMenuAt({ x: event.clientX, y: event.clientY });
  };

  return (
    <>
      <div
        data-participant={identity}
        data-speaking={isSpeaking ? 'true' : undefined}
        onClick={press}
        onContextMenu={openMenu}
        {...hover}
        style={{
          display: 'flex',
          alignItems: 'center',
          gap: 6,
          height: 28,
          margin: '0 8px 0 32px',
          padding: '0 6px',
          borderRadius: 6,
          cursor: isLive ? 'pointer' : 'default',
          background: hovered ? COLOR.faint : 'transparent',
          color: COLOR.text,
          fontSize: 13,
        }}
      >
        <span
          aria-hidden="true"
          style={{
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            flexShrink: 0,
            width: 20,
            height: 20,
            boxSizing: 'border-box',
            borderRadius: '50%',
            border: `2px solid ${isSpeaking ? COLOR.green : 'transparent'}`,
            background: COLOR.raised,
            fontSize: 11,
            fontWeight: 700,
          }}
        >
          {identity.charAt(0).toUpperCase()}
        </span>
        <span style={{ flex: 1, minWidth: 0, whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
          <Isolate>{identity}</Isolate>
        </span>
        {isLive && (
          <span data-live="" style={{ display: 'flex', alignItems: 'center', gap: 2, color: COLOR.red, fontSize: 10, fontWeight: 700 }}>
            <IconScreenShare size={12} />
            {LIVE}
          </span>
        )}
        {silence.microphone !== null && (
          <IconMicrophoneOff data-silenced="microphone" data-by={silence.microphone} size={14} color={silenceColour(silence.microphone)} />
        )}
        {silence.hearing !== null && (
          <IconVolumeOff data-silenced="hearing" data-by={silence.hearing} size={14} color={silenceColour(silence.hearing)} />
        )}
        {hovered && isLive ? (
          <span style={{ color: COLOR.blue, fontSize: 12 }}>{WATCH}</span>
        ) : (
          label !== null && (
            <span data-volume="" style={{ color: label.silenced ? COLOR.red : COLOR.muted, fontSize: 11 }}>
              {label.text}
            </span>
          )
        )}
      </div>
      {menuAt !== null &&
        view?.renderParticipantMenu({
          serverUrl,
          identity,
          position: menuAt,
          isSelf,
          member,
          onClose: () => setMenuAt(null),
        })}
    </>
  );
}
