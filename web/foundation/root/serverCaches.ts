// The persisted copies of a server's channels and members, so that the last known lists show at
// once on the next start; and the member record as the member list keeps it. Both cache keys
// carry the identity, so another identity on the same machine never sees them.

import * as v from 'valibot';
import { keepFitting } from '../schemas/boundary';
import { checkCachedChannels } from '../schemas/channels';
import { memberRowSchema, storedMemberSchema } from '../schemas/members';
import type { Channel, ChannelGroup, ServerMember } from '../model';

export function channelsCacheKey(myPublicKey: string, serverUrl: string): string {
  return `channels-cache:${myPublicKey}:${serverUrl}`;
}

export function membersCacheKey(myPublicKey: string, serverUrl: string): string {
  return `members-cache:${myPublicKey}:${serverUrl}`;
}

export interface CachedChannels {
  channels: Channel[];
  channelGroups: ChannelGroup[];
  /** Entries that fail the answer check were left out; the stored copy should be rewritten. */
  pruned: boolean;
}

function parse(text: string | null): unknown {
  if (text === null || text === '') return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

/**
 * The cached lists, each entry checked as a server answer is; an unreadable text or a field that
 * is not a list reads as empty.
 */
export function parseChannelsCache(text: string | null): CachedChannels {
  const value = parse(text);
  if (value === undefined) return { channels: [], channelGroups: [], pruned: text !== null && text !== '' };
  return checkCachedChannels(value, 'the stored channel lists');
}

export interface CachedMembers {
  members: ServerMember[];
  /** Entries that fail the check were left out; the stored copy should be rewritten. */
  pruned: boolean;
}

/** The cached member list, each member checked; an unreadable text reads as empty. */
export function checkMembersCache(text: string | null): CachedMembers {
  const value = parse(text);
  if (value === undefined) return { members: [], pruned: text !== null && text !== '' };
  const members = keepFitting(storedMemberSchema, value, 'the stored member list');
  return { members: members ?? [], pruned: members === null || members.length !== (value as unknown[]).length };
}

export function parseMembersCache(text: string | null): ServerMember[] {
  return checkMembersCache(text).members;
}

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function textOr<T>(value: unknown, fallback: T): string | T {
  return typeof value === 'string' ? value : fallback;
}

/** One row of GET "/members" as the member list keeps it. */
export function memberFromAnswer(row: Loose): ServerMember {
  const joinedAt = row.joinedAt;
  const avatar = typeof row.pfp === 'string' && row.pfp !== '' ? row.pfp : textOr(row.avatarUrl, undefined);
  return {
    username: textOr(row.username, 'Unknown'),
    publicKey: textOr(row.publicKey, ''),
    status: 'online',
    avatarUrl: avatar,
    role: textOr(row.role, 'member'),
    joinedAt: typeof joinedAt === 'string' || typeof joinedAt === 'number' ? joinedAt : null,
    nickname: textOr(row.nickname, null),
    customRoles: Array.isArray(row.customRoles)
      ? row.customRoles.filter(isRecord).map((role) => ({
          id: String(role.id ?? ''),
          name: String(role.name ?? ''),
          color: String(role.color ?? ''),
        }))
      : [],
    voiceBanned: row.voiceBanned === true,
    chatBanned: row.chatBanned === true,
    timedOut: row.timedOut === true,
    timeoutUntil: textOr(row.timeoutUntil, null),
    serverMuted: row.serverMuted === true,
    serverDeafened: row.serverDeafened === true,
  };
}

/** The member list of a GET "/members" answer; null when the answer is not a list. */
export function membersFromAnswer(answer: unknown, where = 'GET /members'): ServerMember[] | null {
  const rows: v.InferOutput<typeof memberRowSchema>[] | null = keepFitting(memberRowSchema, answer, where);
  return rows === null ? null : rows.map(memberFromAnswer);
}
