// Gives the channel column what it shows of the voice room: who speaks, whose screen is shared,
// this device's volumes and the participant menu (with the profile and moderation entries for a
// participant who is exactly one member).
import { useMemo, type ReactNode } from 'react';
import { UserInteractionScope } from '../../admin/interaction/UserInteractionScope';
import type { ParticipantMenuRequest, VoiceRoomView } from '../../conversations/channels/voiceRoomView';
import { VoiceRoomViewContext } from '../../conversations/channels/voiceRoomView';
import { useIdentity } from '../../foundation/identity/IdentityGate';
import { useAppStore } from '../../foundation/store/appStore';
import { getParticipantVolume, subscribeParticipantVolumes } from '../session/participantVolumes';
import { volumeKeyOf } from '../session/roomIdentity';
import { setFocusedShare, useVoiceRoomState } from '../session/voiceRoomState';
import { UserContextMenu } from './UserContextMenu';

/** The volume of a participant of the active server, kept under the member's key when there is one. */
function volumeOf(identity: string): number {
  const { activeServerUrl, members } = useAppStore.getState();
  return getParticipantVolume(volumeKeyOf(identity, activeServerUrl ? members[activeServerUrl] : undefined));
}

function ParticipantMenu({ request, viewerKey }: { request: ParticipantMenuRequest; viewerKey: string }) {
  const { member, identity, position, isSelf, onClose, serverUrl } = request;
  if (!member) {
    return <UserContextMenu identity={identity} position={position} isSelf={isSelf} onClose={onClose} />;
  }
  return (
    <UserInteractionScope publicKey={member.publicKey} serverUrl={serverUrl} viewerKey={viewerKey} user={member}>
      {({ openProfile, moderation }) => (
        <UserContextMenu
          identity={identity}
          volumeKey={member.publicKey}
          position={position}
          isSelf={isSelf}
          onViewProfile={() => openProfile()}
          moderation={isSelf ? undefined : moderation}
          onClose={onClose}
        />
      )}
    </UserInteractionScope>
  );
}

export function VoiceRoomViewProvider({ children }: { children?: ReactNode }) {
  const { identity } = useIdentity();
  const { activeSpeakerIds, remoteScreenShares, localScreenStream } = useVoiceRoomState();
  const viewerKey = identity.publicKey;

  const value = useMemo<VoiceRoomView>(
    () => ({
      activeSpeakerIds,
      remoteShareIdentities: new Set(remoteScreenShares.keys()),
      sharingScreen: localScreenStream !== null,
      setFocusedShare,
      getParticipantVolume: volumeOf,
      subscribeParticipantVolumes,
      renderParticipantMenu: (request) => <ParticipantMenu request={request} viewerKey={viewerKey} />,
    }),
    [activeSpeakerIds, remoteScreenShares, localScreenStream, viewerKey],
  );
  return <VoiceRoomViewContext.Provider value={value}>{children}</VoiceRoomViewContext.Provider>;
}
