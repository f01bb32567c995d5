// Whether this device is sharing its screen right now, for views outside voice that must keep
// something off the screen while others can see it.
import { useSyncExternalStore } from 'react';
import { getVoiceRoomState, subscribeVoiceRoomState, type VoiceRoomSnapshot } from './voiceRoomState';

export const isScreenShareActive = (snapshot: VoiceRoomSnapshot): boolean => snapshot.localScreenStream !== null;

export function useScreenShareActive(): boolean {
  return useSyncExternalStore(subscribeVoiceRoomState, () => isScreenShareActive(getVoiceRoomState()));
}
