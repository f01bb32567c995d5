// The main area of a selected voice channel: who is in it with their mute marks, the screen
// shares as thumbnails, and the focused share large. It plays no sound: voices and share sound
// are the session's.
import { IconMicrophoneOff, IconVolume, IconVolumeOff } from '@tabler/icons-react';
import { useEffect } from 'react';
import { useMotion } from '../../foundation/motion/useMotion';
import { useAppStore } from '../../foundation/store/appStore';
import type { ServerMember } from '../../foundation/model';
import { LOCAL_SHARE, setFocusedShare, useVoiceRoomState } from '../session/voiceRoomState';
import { focusedStream, participantBadge, shareTiles } from './channelViewModel';
import { ScreenShareThumbnail } from './ScreenShareThumbnail';
import { ScreenShareViewer } from './ScreenShareViewer';
import { PLAIN, SIGNAL, TOKEN, useHover } from '../../ui';

export interface VoiceChannelViewProps {
  channelId: string;
  participants: readonly string[];
  serverUrl: string;
}

const NO_MEMBERS: readonly ServerMember[] = [];

export function VoiceChannelView({ channelId, participants, serverUrl }: VoiceChannelViewProps) {
  const { localScreenStream, remoteScreenShares, focusedShareIdentity } = useVoiceRoomState();
  const members = useAppStore((s) => s.members[serverUrl]) ?? NO_MEMBERS;
  const muteState = useAppStore((s) => s.cache[serverUrl]?.voiceMuteState?.[channelId]);

  useEffect(() => {
    if (focusedShareIdentity !== null && focusedStream(focusedShareIdentity, localScreenStream, remoteScreenShares) === null) {
      setFocusedShare(null);
    }
  }, [focusedShareIdentity, localScreenStream, remoteScreenShares]);

  const tiles = shareTiles(localScreenStream, remoteScreenShares);
  const focused = focusedStream(focusedShareIdentity, localScreenStream, remoteScreenShares);

  return (
    <div data-voice-channel={channelId} style={{ position: 'relative', flex: 1, overflow: 'auto', padding: 32 }}>
      <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 24 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, color: TOKEN.mutedText }}>
          <IconVolume size={20} />
          <span style={{ fontSize: 22, fontWeight: 700 }}>{channelId}</span>
        </div>
        {participants.length === 0 ? (
          <div style={{ color: TOKEN.mutedText }}>No one is here yet — join from the sidebar</div>
        ) : (
          <>
            {tiles.length > 0 && (
              <div style={{ display: 'flex', flexWrap: 'wrap', gap: 12, justifyContent: 'center' }}>
                {tiles.map((tile) => (
                  <ScreenShareThumbnail
                    key={tile.identity}
                    label={tile.label}
                    stream={tile.stream}
                    isOwn={tile.isOwn}
                    onExpand={() => setFocusedShare(tile.identity)}
                  />
                ))}
              </div>
            )}
            <div style={{ display: 'flex', flexWrap: 'wrap', gap: 16, justifyContent: 'center' }}>
              {participants.map((identity) => (
                <ParticipantTile key={identity} identity={identity} badge={participantBadge(identity, members, muteState)} />
              ))}
            </div>
          </>
        )}
      </div>
      {focused && focusedShareIdentity !== null && (
        <ScreenShareViewer
          label={focusedShareIdentity === LOCAL_SHARE ? 'You' : focusedShareIdentity}
          stream={focused}
          isOwn={focusedShareIdentity === LOCAL_SHARE}
          onClose={() => setFocusedShare(null)}
        />
      )}
    </div>
  );
}

function ParticipantTile({ identity, badge }: { identity: string; badge: ReturnType<typeof participantBadge> }) {
  const { hoverScaleStyle } = useMotion();
  const [hovered, hover] = useHover();
  return (
    <div data-participant={identity} style={{ width: 80, display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 6 }}>
      <div
        {...hover}
        style={{
          position: 'relative',
          width: 64,
          height: 64,
          borderRadius: '50%',
          border: `2px solid ${TOKEN.tileBorder}`,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          fontWeight: 700,
          fontSize: 24,
          background: TOKEN.tile,
          transform: hovered ? 'scale(1.1)' : 'none',
          ...hoverScaleStyle(),
        }}
      >
        {identity.charAt(0).toUpperCase()}
        {badge.shown && (
          <span
            data-badge={`${badge.deafened ? 'deafened' : 'muted'}${badge.imposed ? '-server' : ''}`}
            style={{
              position: 'absolute',
              right: -2,
              bottom: -2,
              width: 22,
              height: 22,
              borderRadius: '50%',
              background: badge.imposed ? SIGNAL.red : SIGNAL.grey,
              color: PLAIN.white,
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
            }}
          >
            {badge.deafened ? <IconVolumeOff size={11} /> : <IconMicrophoneOff size={11} />}
          </span>
        )}
      </div>
      <div style={{ width: '100%', textAlign: 'center', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', fontSize: 12 }}>
        {identity}
      </div>
    </div>
  );
}
