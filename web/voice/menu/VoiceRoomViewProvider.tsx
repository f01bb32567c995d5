// Gives the channel column what it shows of the voice room: who speaks, whose screen is shared,
// this device's volumes and the participant menu (with the profile and moderation entries for a
// participant who is exactly one member).
import { useEffect, useMemo, useState, type ReactNode } from 'react';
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

/** Ends the request once nothing the menu opened is showing any more. */
function CloseWhenSettled({ onClose }: { onClose(): void }) {
  useEffect(() => onClose(), [onClose]);
  return null;
}

/**
 * The participant menu of one request. The profile card and the moderation dialogs it opens live
 * in the member's scope, which the row keeps only while its request is open: so the menu closing
 * by itself ends the request only when it opened nothing, and otherwise once that has closed.
 */
export function ParticipantMenu({ request, viewerKey }: { request: ParticipantMenuRequest; viewerKey: string }) {
  const { member, identity, position, isSelf, onClose, serverUrl } = request;
  const [menuShown, setMenuShown] = useState(true);
  // A new right-click (a new position) shows the menu again.
  useEffect(() => setMenuShown(true), [position]);
  if (!member) {
    return <UserContextMenu identity={identity} position={position} isSelf={isSelf} onClose={onClose} />;
  }
  return (
    <UserInteractionScope publicKey={member.publicKey} serverUrl={serverUrl} viewerKey={viewerKey} user={member}>
      {({ openProfile, moderation, busy }) => (
        <>
          {menuShown && (
            <UserContextMenu
              identity={identity}
              volumeKey={member.publicKey || identity}
              position={position}
              isSelf={isSelf}
              // The card opens where the menu was opened (it is drawn only beside an anchor).
              onViewProfile={() => openProfile({ left: position.x, top: position.y, right: position.x })}
              moderation={isSelf ? undefined : moderation}
              onClose={() => setMenuShown(false)}
            />
          )}
          {!menuShown && !busy && <CloseWhenSettled onClose={onClose} />}
        </>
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
