// What the host's room engine answers and reports, read defensively: the page acts only on
// events whose every field has the expected type, and ignores kinds it does not know.
import type { ConnectionQualityLevel, RoomEvent, TrackKind, TrackSource } from './roomAdapter';

/** A track as the host describes it. */
export interface HostTrackInfo {
  sid: string;
  kind: TrackKind;
  source: TrackSource;
  muted: boolean;
}

export interface HostParticipant {
  identity: string;
  tracks: HostTrackInfo[];
}

export interface HostConnectAnswer {
  identity: string;
  participants: HostParticipant[];
}

/** An event of the host's queue, checked. */
export type HostEvent =
  | { type: 'participantConnected' | 'participantDisconnected'; identity: string }
  | {
      type: 'trackPublished' | 'trackUnpublished' | 'trackSubscribed' | 'trackUnsubscribed';
      identity: string;
      track: HostTrackInfo;
    }
  | { type: 'trackMuted' | 'trackUnmuted'; identity: string; local: boolean; track: HostTrackInfo }
  | { type: 'connectionQualityChanged'; identity: string; local: boolean; quality: ConnectionQualityLevel }
  | { type: 'activeSpeakers'; identities: string[] }
  | { type: 'levels'; levels: ReadonlyMap<string, number> }
  | { type: 'reconnecting' | 'reconnected' }
  | { type: 'disconnected'; reason: string };

const SOURCES: readonly TrackSource[] = ['microphone', 'camera', 'screen_share', 'screen_share_audio', 'unknown'];
const QUALITIES: readonly ConnectionQualityLevel[] = ['excellent', 'good', 'poor', 'lost', 'unknown'];

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === 'string';

export function parseTrackInfo(value: unknown): HostTrackInfo | null {
  if (!isObject(value) || !isText(value.sid) || value.sid === '') return null;
  if (value.kind !== 'audio' && value.kind !== 'video') return null;
  const source = SOURCES.find((s) => s === value.source) ?? 'unknown';
  return { sid: value.sid, kind: value.kind, source, muted: value.muted === true };
}

function parseParticipant(value: unknown): HostParticipant | null {
  if (!isObject(value) || !isText(value.identity)) return null;
  const tracks = Array.isArray(value.tracks) ? value.tracks.map(parseTrackInfo) : [];
  return { identity: value.identity, tracks: tracks.filter((t): t is HostTrackInfo => t !== null) };
}

/** The answer of `voice_connect`; throws when it is not one. */
export function parseConnectAnswer(value: unknown): HostConnectAnswer {
  if (!isObject(value) || !isText(value.identity)) throw new Error('the room engine gave no room identity');
  const participants = Array.isArray(value.participants) ? value.participants.map(parseParticipant) : [];
  return {
    identity: value.identity,
    participants: participants.filter((p): p is HostParticipant => p !== null && p.identity !== value.identity),
  };
}

/** One queued event, or null for anything unknown or malformed. */
export function parseHostEvent(value: unknown): HostEvent | null {
  if (!isObject(value)) return null;
  const { type } = value;
  switch (type) {
    case 'participantConnected':
    case 'participantDisconnected':
      return isText(value.identity) ? { type, identity: value.identity } : null;
    case 'trackPublished':
    case 'trackUnpublished':
    case 'trackSubscribed':
    case 'trackUnsubscribed': {
      const track = parseTrackInfo(value.track);
      return track && isText(value.identity) ? { type, identity: value.identity, track } : null;
    }
    case 'trackMuted':
    case 'trackUnmuted': {
      const track = parseTrackInfo(value.track);
      return track && isText(value.identity)
        ? { type, identity: value.identity, local: value.local === true, track }
        : null;
    }
    case 'connectionQualityChanged':
      if (!isText(value.identity)) return null;
      return {
        type,
        identity: value.identity,
        local: value.local === true,
        quality: QUALITIES.find((q) => q === value.quality) ?? 'unknown',
      };
    case 'activeSpeakers':
      return Array.isArray(value.identities) ? { type, identities: value.identities.filter(isText) } : null;
    case 'levels': {
      if (!isObject(value.levels)) return null;
      const levels = new Map<string, number>();
      for (const [sid, level] of Object.entries(value.levels)) {
        if (typeof level === 'number' && Number.isFinite(level)) levels.set(sid, Math.max(0, Math.min(1, level)));
      }
      return { type, levels };
    }
    case 'reconnecting':
    case 'reconnected':
      return { type };
    case 'disconnected':
      return { type, reason: isText(value.reason) && value.reason !== '' ? value.reason : 'unknown' };
    default:
      return null;
  }
}

/** The voices' levels an answer to the microphone's message carries, or null. */
export function levelsOfAnswer(value: unknown): ReadonlyMap<string, number> | null {
  if (!isObject(value) || !('levels' in value)) return null;
  const event = parseHostEvent({ type: 'levels', levels: value.levels });
  return event?.type === 'levels' ? event.levels : null;
}

/**
 * The room event for a host event that needs no track object, or null for those that do
 * (subscriptions) and those the session does not take (speakers, levels).
 */
export function plainRoomEvent(event: HostEvent): RoomEvent | null {
  switch (event.type) {
    case 'participantConnected':
    case 'participantDisconnected':
      return { type: event.type, identity: event.identity };
    case 'trackPublished':
    case 'trackUnpublished':
      return { type: event.type, identity: event.identity, kind: event.track.kind, source: event.track.source };
    case 'trackMuted':
    case 'trackUnmuted':
      return {
        type: event.type,
        identity: event.identity,
        local: event.local,
        kind: event.track.kind,
        source: event.track.source,
      };
    case 'connectionQualityChanged':
      return { type: event.type, identity: event.identity, local: event.local, quality: event.quality };
    case 'reconnecting':
    case 'reconnected':
      return { type: event.type };
    case 'disconnected':
      return { type: event.type, reason: event.reason };
    default:
      return null;
  }
}
