// What the channel column needs from the voice room: who speaks, whose screen is shared, the
// user's own local volumes, and the participant menu. The voice room provides it; without one (no
// room code mounted) nobody speaks or shares, every volume is the default and a participant row
// offers no menu.

import { createContext, useContext, useSyncExternalStore, type ReactNode } from 'react';
import type { ServerMember } from '../../foundation/model';

export interface ParticipantMenuRequest {
  serverUrl: string;
  /** The participant's room identity. */
  identity: string;
  /** The pointer position in window pixels. */
  position: { x: number; y: number };
  /** The row is the user's own. */
  isSelf: boolean;
  /**
   * The member this participant is, when exactly one member of the server goes by the name; its
   * public key is the only target for profile and moderation entries. Null offers neither.
   */
  member: ServerMember | null;
  onClose(): void;
}

export interface VoiceRoomView {
  /** Room identities speaking now. */
  activeSpeakerIds: ReadonlySet<string>;
  /** Room identities of the other participants' screen shares. */
  remoteShareIdentities: ReadonlySet<string>;
  /** The user shares their own screen. */
  sharingScreen: boolean;
  /** Shows that participant's share large. */
  setFocusedShare(identity: string): void;
  getParticipantVolume(identity: string): number;
  subscribeParticipantVolumes(listener: () => void): () => void;
  /** Draws the participant's right-click menu at the request's position. */
  renderParticipantMenu(request: ParticipantMenuRequest): ReactNode;
}

export const VoiceRoomViewContext = createContext<VoiceRoomView | null>(null);

export function useVoiceRoomView(): VoiceRoomView | null {
  return useContext(VoiceRoomViewContext);
}

const noSubscription = () => () => undefined;

/** The user's local volume for a participant, followed on every change; 1 without a voice room. */
export function useParticipantVolume(view: VoiceRoomView | null, identity: string): number {
  return useSyncExternalStore(view ? view.subscribeParticipantVolumes : noSubscription, () =>
    view ? view.getParticipantVolume(identity) : 1,
  );
}
