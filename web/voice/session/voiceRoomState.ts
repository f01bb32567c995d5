// The voice room as the views see it, one per web client: the joined room, the screen shares,
// who is speaking and which share is shown large. Writers replace the set and the map with new
// objects, so a snapshot never changes under a view.
import { useSyncExternalStore } from 'react';
import type { RoomAdapter } from '../room/roomAdapter';

export const LOCAL_SHARE = '__local__';

export interface VoiceRoomSnapshot {
  room: RoomAdapter | null;
  localScreenStream: MediaStream | null;
  activeSpeakerIds: ReadonlySet<string>;
  remoteScreenShares: ReadonlyMap<string, MediaStream>;
  focusedShareIdentity: string | null;
}

const INITIAL: VoiceRoomSnapshot = {
  room: null,
  localScreenStream: null,
  activeSpeakerIds: new Set(),
  remoteScreenShares: new Map(),
  focusedShareIdentity: null,
};

let snapshot: VoiceRoomSnapshot = INITIAL;
const listeners = new Set<() => void>();

function update(change: Partial<VoiceRoomSnapshot>): void {
  snapshot = { ...snapshot, ...change };
  for (const listener of [...listeners]) listener();
}

export const getVoiceRoomState = (): VoiceRoomSnapshot => snapshot;

export function subscribeVoiceRoomState(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** A room, or null: leaving also forgets the other participants' shares and the focus. */
export function setActiveRoom(room: RoomAdapter | null): void {
  update(room === null ? { room, remoteScreenShares: new Map(), focusedShareIdentity: null } : { room });
}

export const setFocusedShare = (identity: string | null): void => update({ focusedShareIdentity: identity });
export const setActiveSpeakers = (ids: ReadonlySet<string>): void => update({ activeSpeakerIds: ids });
export const setRemoteScreenShares = (shares: ReadonlyMap<string, MediaStream>): void =>
  update({ remoteScreenShares: shares });
export const setLocalScreenStream = (stream: MediaStream | null): void => update({ localScreenStream: stream });

/** Back to the start (tests). */
export function resetVoiceRoomState(): void {
  update({ ...INITIAL, activeSpeakerIds: new Set(), remoteScreenShares: new Map() });
}

export function useVoiceRoomState(): VoiceRoomSnapshot {
  return useSyncExternalStore(subscribeVoiceRoomState, getVoiceRoomState);
}
