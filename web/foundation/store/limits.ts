// How much of what a chat server sends the store keeps. A server decides how many channels,
// members, presences and requests it announces; these bounds keep a broken or hostile one from
// growing the window's memory without end. Each is far above what a real server of this kind
// holds, so an honest server never meets them.

import type { ChannelReadState } from '../model';

export const STORE_LIMITS = {
  /** Channels, and read-state entries, of one server. */
  channelsPerServer: 2_000,
  channelGroupsPerServer: 500,
  /** Voice rooms with participants or mute state kept for one server. */
  voiceRoomsPerServer: 500,
  /** Names listed in one voice room, and muted or deafened identities in it. */
  namesPerVoiceRoom: 500,
  membersPerServer: 20_000,
  /** Presence entries over all servers. */
  presences: 20_000,
  /** Users whose profile changed during this session. */
  profileVersions: 20_000,
  /** Custom emojis of one server (they are also persisted). */
  customEmojisPerServer: 2_000,
  rolesPerServer: 1_000,
  /** Distinct reactions kept of one message, in their order; checking ten thousand holds the page. */
  reactionsPerMessage: 100,
  /** Incoming or outgoing friend requests held for one server. */
  friendRequestsPerServer: 500,
  /** A mention count beyond this shows no differently and is not counted further. */
  mentionCount: 9_999,
} as const;

/**
 * The record with `key` set to `value`. A new key in a record already holding `max` entries is
 * refused: the same record comes back. An existing key is always updated.
 */
export function setBounded<T>(record: Readonly<Record<string, T>>, key: string, value: T, max: number): Record<string, T> {
  if (!Object.prototype.hasOwnProperty.call(record, key) && Object.keys(record).length >= max) return record;
  return { ...record, [key]: value };
}

/** The first `max` entries of a record (in its key order); the same record when it is within. */
export function firstEntries<T>(record: Readonly<Record<string, T>>, max: number): Record<string, T> {
  const keys = Object.keys(record);
  if (keys.length <= max) return record;
  const kept: Record<string, T> = {};
  for (const key of keys.slice(0, max)) kept[key] = record[key] as T;
  return kept;
}

/** The first `max` items; the same list when it is within. */
export function firstItems<T>(list: readonly T[], max: number): T[] {
  return list.length <= max ? (list as T[]) : list.slice(0, max);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** One read-state entry as the server sent it; anything else reads as read with no mentions. */
export function readStateEntryOf(value: unknown): ChannelReadState {
  if (!isRecord(value)) return { unread: false, mentionCount: 0 };
  const count = value.mentionCount;
  const mentionCount =
    typeof count === 'number' && Number.isFinite(count) && count > 0
      ? Math.min(Math.floor(count), STORE_LIMITS.mentionCount)
      : 0;
  return { unread: value.unread === true, mentionCount };
}

/** A server's read state with well-formed entries, at most one per channel a server may hold. */
export function boundedReadState(answer: Readonly<Record<string, unknown>>): Record<string, ChannelReadState> {
  const kept: Record<string, ChannelReadState> = {};
  for (const key of Object.keys(answer).slice(0, STORE_LIMITS.channelsPerServer)) {
    kept[key] = readStateEntryOf(answer[key]);
  }
  return kept;
}
