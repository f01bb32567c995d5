// Puts a described situation into the server's state: who exists, who is a member, the channels,
// friendships and so on. Used by POST /seed on the control port and by the demo. Lists that
// describe the server's layout (channels, groups, voice state, emojis) replace what is there;
// lists of people and relations are added to it.

import type { ServerContext } from './context.ts';
import { messageKind, optionalMessageId, seededReactions } from './messages.ts';
import { HttpError, isObject, type JsonObject } from './router.ts';
import { isEncryptionKey, isSigningKey } from './signatures.ts';
import {
  defaultRoles,
  PRESENCE_STATUSES,
  type BaseRole,
  type Channel,
  type ChannelGroup,
  type CustomRoleRef,
  type MemberRecord,
  type PresenceStatus,
  type RoleRecord,
  type ServerState,
  type Settings,
  type VoiceChannelState,
} from './state.ts';

const fail = (where: string, what: string): never => {
  throw new HttpError(400, `seed ${where}: ${what}`);
};

function list(input: JsonObject, field: string): unknown[] {
  const value = input[field];
  if (value === undefined) return [];
  if (!Array.isArray(value)) fail(field, 'must be a list');
  return value as unknown[];
}

function record(input: JsonObject, field: string): JsonObject {
  const value = input[field];
  if (value === undefined) return {};
  if (!isObject(value)) fail(field, 'must be an object');
  return value as JsonObject;
}

function key(value: unknown, where: string): string {
  if (!isSigningKey(value)) fail(where, `${JSON.stringify(value)} is not a 43-character URL-safe Base64 key`);
  return value as string;
}

function text(value: unknown, where: string): string {
  if (typeof value !== 'string') fail(where, 'must be a string');
  return value as string;
}

function optText(value: unknown, where: string): string | null | undefined {
  if (value === undefined || value === null) return value;
  return text(value, where);
}

function bool(value: unknown, where: string): boolean | undefined {
  if (value === undefined) return undefined;
  if (typeof value !== 'boolean') fail(where, 'must be true or false');
  return value as boolean;
}

function names(value: unknown, where: string): string[] {
  if (value === undefined) return [];
  if (!Array.isArray(value) || !value.every((v) => typeof v === 'string')) fail(where, 'must be a list of strings');
  return value as string[];
}

function role(value: unknown, where: string): BaseRole {
  if (value === undefined) return 'member';
  if (value !== 'owner' && value !== 'admin' && value !== 'member') fail(where, 'must be "owner", "admin" or "member"');
  return value as BaseRole;
}

/** Adds or updates the user named by an entry that may carry username, pfp and encryption key. */
function userFrom(state: ServerState, entry: JsonObject, where: string): string {
  const publicKey = key(entry.publicKey, `${where}.publicKey`);
  const username = optText(entry.username, `${where}.username`);
  const pfp = optText(entry.pfp, `${where}.pfp`);
  const encryptionPublicKey = optText(entry.encryptionPublicKey, `${where}.encryptionPublicKey`);
  if (encryptionPublicKey && !isEncryptionKey(encryptionPublicKey))
    fail(`${where}.encryptionPublicKey`, 'must be 32 bytes in standard Base64');
  const known = state.users.has(publicKey);
  state.upsertUser(publicKey, {
    ...(username ? { username } : known ? {} : { username: `user-${publicKey.slice(0, 6)}` }),
    ...(pfp !== undefined ? { pfp } : {}),
    ...(encryptionPublicKey !== undefined ? { encryptionPublicKey } : {}),
  });
  return publicKey;
}

function makeOwner(state: ServerState, publicKey: string): void {
  for (const member of state.members.values()) if (member.role === 'owner' && member.publicKey !== publicKey) member.role = 'admin';
}

function channel(value: unknown, where: string): Channel {
  if (!isObject(value)) return fail(where, 'must be an object');
  const id = value.id;
  if (typeof id !== 'string' && typeof id !== 'number') fail(`${where}.id`, 'must be a string');
  if (value.type !== 'text' && value.type !== 'voice') fail(`${where}.type`, 'must be "text" or "voice"');
  const result: Channel = {
    ...value,
    id: String(id),
    name: text(value.name, `${where}.name`),
    type: value.type as 'text' | 'voice',
    position: typeof value.position === 'number' ? value.position : 0,
  };
  if (value.groupId !== undefined && value.groupId !== null) result.groupId = String(value.groupId);
  return result;
}

function group(value: unknown, where: string): ChannelGroup {
  if (!isObject(value)) return fail(where, 'must be an object');
  if (typeof value.id !== 'string' && typeof value.id !== 'number') fail(`${where}.id`, 'must be a string');
  return {
    ...value,
    id: String(value.id),
    name: text(value.name, `${where}.name`),
    position: typeof value.position === 'number' ? value.position : 0,
  };
}

function applySettings(state: ServerState, input: JsonObject): void {
  const s = state.settings;
  const num = (field: keyof Settings, allowNull = false) => {
    const value = input[field];
    if (value === undefined) return;
    if (value === null && allowNull) (s as unknown as JsonObject)[field] = null;
    else if (typeof value === 'number' && value >= 0) (s as unknown as JsonObject)[field] = value;
    else fail(`settings.${field}`, 'must be a non-negative number');
  };
  num('joinMaxSkewMs', true);
  num('challengeTtlMs');
  num('maxPfpChars');
  num('maxDmChars');
  num('dmHistoryPageSize');
  num('maxMessageChars');
  num('chatHistoryPageSize');
  num('chatHistoryAroundSize');
  num('echoGapMs');
  for (const field of ['chatHistoryInclusive', 'echoBeforeAnswer'] as const) {
    const value = bool(input[field], `settings.${field}`);
    if (value !== undefined) s[field] = value;
  }
  if (input.messageTimestamps !== undefined) {
    if (input.messageTimestamps !== 'client' && input.messageTimestamps !== 'server')
      fail('settings.messageTimestamps', 'must be "client" or "server"');
    s.messageTimestamps = input.messageTimestamps as 'client' | 'server';
  }
  if (input.joinRateLimit !== undefined) s.joinRateLimit = rateLimit(input.joinRateLimit, 'settings.joinRateLimit');
  const presenceEvents = bool(input.presenceEvents, 'settings.presenceEvents');
  if (presenceEvents !== undefined) s.presenceEvents = presenceEvents;
}

export function rateLimit(value: unknown, where: string): Settings['joinRateLimit'] {
  if (value === null) return null;
  if (!isObject(value) || typeof value.max !== 'number' || value.max < 0) return fail(where, 'needs max (a number ≥ 0)');
  const windowMs = value.windowMs ?? 60_000;
  if (typeof windowMs !== 'number' || windowMs <= 0) fail(`${where}.windowMs`, 'must be a positive number');
  return { max: value.max, windowMs: windowMs as number };
}

export interface SeedResult {
  friendRequestIds: number[];
  directMessageIds: number[];
  messageIds: number[];
}

export function applySeed(server: ServerContext, input: unknown): SeedResult {
  if (!isObject(input)) return fail('body', 'must be a JSON object');
  const state = server.state;
  const now = server.clock.iso();
  const result: SeedResult = { friendRequestIds: [], directMessageIds: [], messageIds: [] };

  if (input.name !== undefined) state.name = text(input.name, 'name');
  state.gifEnabled = bool(input.gifEnabled, 'gifEnabled') ?? state.gifEnabled;
  state.showDeletedMessages = bool(input.showDeletedMessages, 'showDeletedMessages') ?? state.showDeletedMessages;
  if (input.joinPolicy !== undefined) {
    if (input.joinPolicy !== 'open' && input.joinPolicy !== 'approval') fail('joinPolicy', 'must be "open" or "approval"');
    state.joinPolicy = input.joinPolicy as 'open' | 'approval';
  }
  if (input.ownerToken !== undefined) state.ownerToken = optText(input.ownerToken, 'ownerToken') ?? null;
  applySettings(state, record(input, 'settings'));

  list(input, 'users').forEach((entry, i) => {
    if (!isObject(entry)) fail(`users[${i}]`, 'must be an object');
    userFrom(state, entry as JsonObject, `users[${i}]`);
  });

  list(input, 'members').forEach((entry, i) => {
    const where = `members[${i}]`;
    if (!isObject(entry)) return fail(where, 'must be an object');
    const publicKey = userFrom(state, entry, where);
    const existing = state.members.get(publicKey);
    const baseRole = entry.role === undefined && existing ? existing.role : role(entry.role, `${where}.role`);
    const extra: Partial<MemberRecord> = {};
    if (entry.nickname !== undefined) extra.nickname = optText(entry.nickname, `${where}.nickname`) ?? null;
    if (entry.customRoles !== undefined) {
      if (!Array.isArray(entry.customRoles)) fail(`${where}.customRoles`, 'must be a list');
      extra.customRoles = (entry.customRoles as unknown[]).map((r, j) => {
        if (!isObject(r)) return fail(`${where}.customRoles[${j}]`, 'must be an object');
        return {
          id: String(r.id),
          name: text(r.name, `${where}.customRoles[${j}].name`),
          color: typeof r.color === 'string' ? r.color : '#5865f2',
        } satisfies CustomRoleRef;
      });
    }
    for (const flag of ['voiceBanned', 'chatBanned', 'timedOut', 'serverMuted', 'serverDeafened'] as const) {
      const value = bool(entry[flag], `${where}.${flag}`);
      if (value !== undefined) extra[flag] = value;
    }
    if (entry.timeoutUntil !== undefined) extra.timeoutUntil = optText(entry.timeoutUntil, `${where}.timeoutUntil`) ?? null;
    if (entry.permissions !== undefined)
      extra.permissions = entry.permissions === null ? null : names(entry.permissions, `${where}.permissions`);
    const joinedAt = optText(entry.joinedAt, `${where}.joinedAt`) ?? existing?.joinedAt ?? now;
    if (baseRole === 'owner') makeOwner(state, publicKey);
    state.addMember(publicKey, baseRole, joinedAt, { ...existing, ...extra, role: baseRole, joinedAt });
  });

  if (input.owner !== undefined) {
    if (input.owner === null) {
      for (const member of state.members.values()) if (member.role === 'owner') member.role = 'admin';
    } else {
      const owner = key(input.owner, 'owner');
      if (!state.users.has(owner)) fail('owner', 'must be a seeded user or member');
      makeOwner(state, owner);
      const member = state.members.get(owner);
      if (member) member.role = 'owner';
      else state.addMember(owner, 'owner', now);
    }
  }

  list(input, 'pending').forEach((entry, i) => {
    const where = `pending[${i}]`;
    const publicKey = isObject(entry) ? userFrom(state, entry, where) : key(entry, where);
    const requestedAt =
      isObject(entry) && typeof entry.requestedAt === 'number' ? entry.requestedAt : Math.floor(server.clock.nowMs() / 1000);
    state.members.delete(publicKey);
    state.pending.set(publicKey, { publicKey, requestedAt });
  });

  list(input, 'denied').forEach((entry, i) => {
    const publicKey = key(isObject(entry) ? entry.publicKey : entry, `denied[${i}]`);
    state.pending.delete(publicKey);
    state.denied.add(publicKey);
  });

  list(input, 'bans').forEach((entry, i) => {
    const where = `bans[${i}]`;
    const publicKey = key(isObject(entry) ? entry.publicKey : entry, where);
    const reason = isObject(entry) ? (optText(entry.reason, `${where}.reason`) ?? null) : null;
    state.members.delete(publicKey);
    state.pending.delete(publicKey);
    state.bans.set(publicKey, { publicKey, reason, bannedAt: now });
  });

  // Further roles, listed between the fixed Owner and Member roles: {id, name, color?, display?,
  // permissions?, isBuiltIn?}.
  if (input.roles !== undefined) {
    const custom = list(input, 'roles').map((r, i) => {
      if (!isObject(r)) return fail(`roles[${i}]`, 'must be an object');
      const display: RoleRecord['display'] = r.display === 'hoist' || r.display === 'cosmetic' ? r.display : 'none';
      const permissions = Array.isArray(r.permissions) ? r.permissions.filter((p): p is string => typeof p === 'string') : [];
      return { id: text(r.id, `roles[${i}].id`), name: text(r.name, `roles[${i}].name`), color: optText(r.color, `roles[${i}].color`) ?? '#5865f2', isBuiltIn: r.isBuiltIn === true, display, permissions };
    });
    const [owner, member] = defaultRoles();
    state.roles = [owner!, ...custom, member!];
  }
  if (input.groups !== undefined) state.groups = list(input, 'groups').map((g, i) => group(g, `groups[${i}]`));
  if (input.channels !== undefined) state.channels = list(input, 'channels').map((c, i) => channel(c, `channels[${i}]`));

  list(input, 'friends').forEach((entry, i) => {
    const where = `friends[${i}]`;
    if (!isObject(entry)) return fail(where, 'must be {a, b, since?}');
    const a = key(entry.a, `${where}.a`);
    const b = key(entry.b, `${where}.b`);
    if (a === b) fail(where, 'a user cannot befriend themselves');
    state.removeFriendship(a, b);
    state.friendships.push({ a, b, since: optText(entry.since, `${where}.since`) ?? now });
  });

  list(input, 'friendRequests').forEach((entry, i) => {
    const where = `friendRequests[${i}]`;
    if (!isObject(entry)) return fail(where, 'must be {requesterId, recipientId, createdAt?}');
    const id = state.nextId('friendRequest');
    state.friendRequests.push({
      id,
      requesterId: key(entry.requesterId, `${where}.requesterId`),
      recipientId: key(entry.recipientId, `${where}.recipientId`),
      createdAt: optText(entry.createdAt, `${where}.createdAt`) ?? now,
    });
    result.friendRequestIds.push(id);
  });

  list(input, 'blocks').forEach((entry, i) => {
    const where = `blocks[${i}]`;
    if (!isObject(entry)) return fail(where, 'must be {blocker, blocked}');
    const blocker = key(entry.blocker, `${where}.blocker`);
    const blocked = key(entry.blocked, `${where}.blocked`);
    if (!state.blocked(blocker, blocked)) state.blocks.push({ blocker, blocked, blockedAt: now });
  });

  // Stored as given, unverified: tests use this to plant messages with bad signatures.
  list(input, 'directMessages').forEach((entry, i) => {
    const where = `directMessages[${i}]`;
    if (!isObject(entry)) return fail(where, 'must be an object');
    const id = state.nextId('directMessage');
    state.directMessages.push({
      id,
      senderId: text(entry.senderId, `${where}.senderId`),
      recipientId: text(entry.recipientId, `${where}.recipientId`),
      content: text(entry.content, `${where}.content`),
      timestamp: text(entry.timestamp, `${where}.timestamp`),
      signature: text(entry.signature, `${where}.signature`),
    });
    result.directMessageIds.push(id);
  });

  // Channel messages, stored as given and unverified (no signature, no temporary id, no
  // announcement); the channel need not exist. Timestamps default to now.
  list(input, 'messages').forEach((entry, i) => {
    const where = `messages[${i}]`;
    if (!isObject(entry)) return fail(where, 'must be an object');
    const roomId = entry.roomId ?? entry.channelId;
    if (typeof roomId !== 'string' && typeof roomId !== 'number') fail(`${where}.roomId`, 'must be a channel id');
    const senderId = text(entry.senderId, `${where}.senderId`);
    const timestamp = optText(entry.timestamp, `${where}.timestamp`) ?? now;
    if (!Number.isFinite(Date.parse(timestamp))) fail(`${where}.timestamp`, 'must be an ISO 8601 time');
    const { type, gif } = messageKind(entry, `seed ${where}.`);
    const id = state.nextId('message');
    state.addMessage({
      id,
      roomId: String(roomId),
      senderId,
      senderName: optText(entry.senderName, `${where}.senderName`) ?? state.users.get(senderId)?.username ?? '',
      content: text(entry.content, `${where}.content`),
      timestamp,
      type,
      gif,
      replyToId: optionalMessageId(entry.replyToId, `seed ${where}.replyToId`),
      reactions: seededReactions(entry.reactions, `${where}.reactions`),
      deletedAt: optText(entry.deletedAt, `${where}.deletedAt`) ?? null,
      editedAt: optText(entry.editedAt, `${where}.editedAt`) ?? null,
      tempId: null,
      signature: null,
    });
    result.messageIds.push(id);
  });

  for (const [reader, peers] of Object.entries(record(input, 'dmUnread'))) {
    if (!isObject(peers)) fail(`dmUnread.${reader}`, 'must map peers to counts');
    for (const [peer, count] of Object.entries(peers as JsonObject)) {
      if (typeof count !== 'number') fail(`dmUnread.${reader}.${peer}`, 'must be a number');
      state.addDmUnread(reader, peer, (count as number) - (state.dmUnread.get(reader)?.get(peer) ?? 0));
    }
  }

  for (const [reader, channels] of Object.entries(record(input, 'readState'))) {
    if (!isObject(channels)) fail(`readState.${reader}`, 'must map channel ids to {unread, mentionCount}');
    let marks = state.readState.get(reader);
    if (!marks) state.readState.set(reader, (marks = new Map()));
    for (const [channelId, mark] of Object.entries(channels as JsonObject)) {
      if (!isObject(mark)) fail(`readState.${reader}.${channelId}`, 'must be {unread, mentionCount}');
      const m = mark as JsonObject;
      marks.set(channelId, { unread: m.unread === true, mentionCount: typeof m.mentionCount === 'number' ? m.mentionCount : 0 });
    }
  }

  for (const [publicKey, status] of Object.entries(record(input, 'presence'))) {
    if (!PRESENCE_STATUSES.includes(status as PresenceStatus)) fail(`presence.${publicKey}`, 'is not a presence status');
    if (status === 'offline') state.presence.delete(publicKey);
    else state.presence.set(publicKey, status as PresenceStatus);
  }

  if (input.voiceState !== undefined) {
    state.voice = new Map();
    for (const [channelId, voice] of Object.entries(record(input, 'voiceState'))) {
      const where = `voiceState.${channelId}`;
      if (!isObject(voice)) fail(where, 'must be {participants, mutedIdentities?, deafenedIdentities?}');
      const v = voice as JsonObject;
      state.voice.set(channelId, {
        participants: names(v.participants, `${where}.participants`),
        mutedIdentities: names(v.mutedIdentities, `${where}.mutedIdentities`),
        deafenedIdentities: names(v.deafenedIdentities, `${where}.deafenedIdentities`),
      } satisfies VoiceChannelState);
    }
  }

  if (input.emojis !== undefined) {
    state.emojis = list(input, 'emojis').map((e, i) => {
      if (!isObject(e)) return fail(`emojis[${i}]`, 'must be {id, name, url}');
      return { id: String(e.id), name: text(e.name, `emojis[${i}].name`), url: text(e.url, `emojis[${i}].url`) };
    });
    state.emojiVersion += 1;
  }

  return result;
}
