// The active server's live events, read as store actions. Reading is kept separate from applying so
// that every event's effect can be checked on its own; the executor in useLiveEvents applies them.
// The server is trusted with shapes no more than elsewhere: a field of the wrong kind reads as
// missing.

import { roleColorOr, safeRoleColor } from '../schemas/roleColor';
import { DEFAULT_ROLE_COLOR, normalizeRoleDisplay } from '../model';
import { STORE_LIMITS } from '../store/limits';
import type { Channel, ChannelGroup, PresenceStatus, Role, ServerEntry, ServerMember } from '../model';

export interface ChannelLists {
  channels: readonly Channel[];
  channelGroups: readonly ChannelGroup[];
}

export interface LiveEventSlice extends ChannelLists {
  myPublicKey: string;
}

export type LiveAction =
  | { kind: 'setChannels'; channels: Channel[] }
  | { kind: 'setChannelGroups'; groups: ChannelGroup[] }
  | { kind: 'setVoiceParticipants'; channelId: string; participants: string[] }
  | { kind: 'setVoiceMuteState'; channelId: string; muted: string[]; deafened: string[] }
  | { kind: 'forgetProfile'; publicKey: string }
  | { kind: 'bumpProfileVersion'; publicKey: string }
  | { kind: 'setMemberNickname'; publicKey: string; nickname: string }
  | { kind: 'setMemberCustomRoles'; publicKey: string; customRoles: ServerMember['customRoles'] }
  | { kind: 'reloadPermissions' }
  | { kind: 'setRoles'; roles: Role[] }
  | { kind: 'appendMember'; member: ServerMember }
  | { kind: 'setPresences'; presences: Record<string, PresenceStatus> }
  | { kind: 'setPresence'; publicKey: string; status: PresenceStatus }
  | { kind: 'reloadEmojis' };

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
}

function withId<T>(value: unknown): (Partial<T> & { id: string }) | undefined {
  return isRecord(value) && typeof value.id === 'string' ? (value as Partial<T> & { id: string }) : undefined;
}

/** The list with the item last, unless it is known or the list is already as long as `max`. */
function appendUnlessKnown<T extends { id: string }>(list: readonly T[], item: T | undefined, max: number): readonly T[] {
  if (!item || list.length >= max || list.some((known) => known.id === item.id)) return list;
  return [...list, item];
}

function mergeInto<T extends { id: string }>(list: readonly T[], patch: (Partial<T> & { id: string }) | undefined): readonly T[] {
  if (!patch) return list;
  const index = list.findIndex((known) => known.id === patch.id);
  if (index < 0) return list;
  const next = list.slice();
  next[index] = { ...list[index], ...patch };
  return next;
}

function removeById<T extends { id: string }>(list: readonly T[], id: unknown): readonly T[] {
  if (typeof id !== 'string' || !list.some((known) => known.id === id)) return list;
  return list.filter((known) => known.id !== id);
}

function mergeAll<T extends { id: string }>(list: readonly T[], patches: unknown): readonly T[] {
  if (!Array.isArray(patches)) return list;
  return patches.reduce<readonly T[]>((acc, patch) => mergeInto(acc, withId<T>(patch)), list);
}

/** The channel and group lists after a channel or group event; the same lists when unchanged. */
export function reduceChannelLists(lists: ChannelLists, event: Loose): ChannelLists {
  const { channels, channelGroups } = lists;
  switch (event.type) {
    case 'CHANNEL_CREATED':
    case 'CHANNEL_RESTORED':
      return {
        channels: appendUnlessKnown(
          channels,
          withId<Channel>(event.channel) as Channel | undefined,
          STORE_LIMITS.channelsPerServer,
        ),
        channelGroups,
      };
    case 'CHANNEL_UPDATED':
      return { channels: mergeInto(channels, withId<Channel>(event.channel)), channelGroups };
    case 'CHANNEL_DELETED':
    case 'CHANNEL_PURGED':
      return { channels: removeById(channels, event.channelId), channelGroups };
    case 'CHANNEL_GROUP_CREATED':
    case 'CHANNEL_GROUP_RESTORED':
      return {
        channels,
        channelGroups: appendUnlessKnown(
          channelGroups,
          withId<ChannelGroup>(event.group) as ChannelGroup | undefined,
          STORE_LIMITS.channelGroupsPerServer,
        ),
      };
    case 'CHANNEL_GROUP_UPDATED':
      return { channels, channelGroups: mergeInto(channelGroups, withId<ChannelGroup>(event.group)) };
    case 'CHANNEL_GROUP_DELETED':
    case 'CHANNEL_GROUP_PURGED':
      return { channels, channelGroups: removeById(channelGroups, event.groupId) };
    case 'CHANNEL_ARRANGEMENT_UPDATED':
      return {
        channelGroups: mergeAll(channelGroups, event.groups),
        channels: mergeAll(channels, event.channels),
      };
    default:
      return lists;
  }
}

function customRolesOf(value: unknown): ServerMember['customRoles'] {
  if (!Array.isArray(value)) return [];
  return value.filter(isRecord).map((role) => ({
    id: String(role.id ?? ''),
    name: String(role.name ?? ''),
    color: safeRoleColor(role.color) ?? '',
  }));
}

/** A role as the server sends it (GET "/roles", "ROLES_UPDATED"), read the way the store keeps it. */
export function roleOf(value: Loose): Role {
  return {
    id: String(value.id ?? ''),
    name: String(value.name ?? ''),
    color: roleColorOr(value.color, DEFAULT_ROLE_COLOR),
    isBuiltIn: value.isBuiltIn === true,
    display: normalizeRoleDisplay(value.display),
  };
}

/** A member announced by "MEMBER_JOINED", as the member list keeps it. */
export function joinedMember(member: Loose): ServerMember {
  const joinedAt = member.joinedAt;
  return {
    publicKey: text(member.publicKey) ?? '',
    username: text(member.username) ?? 'Unknown',
    nickname: null,
    status: 'online',
    avatarUrl: nonEmptyText(member.pfp),
    role: text(member.role) ?? 'member',
    joinedAt: typeof joinedAt === 'string' || typeof joinedAt === 'number' ? joinedAt : null,
    customRoles: [],
    voiceBanned: false,
    chatBanned: false,
    timedOut: false,
    serverMuted: false,
    serverDeafened: false,
    timeoutUntil: null,
  };
}

/**
 * The store actions for one event of the active server. "KICKED" and "BANNED" give none here:
 * every joined server's own membership listener applies them, the active one included.
 */
export function liveEventActions(event: Loose, slice: LiveEventSlice): LiveAction[] {
  const lists = reduceChannelLists(slice, event);
  if (lists !== slice) {
    const actions: LiveAction[] = [];
    if (lists.channels !== slice.channels) actions.push({ kind: 'setChannels', channels: [...lists.channels] });
    if (lists.channelGroups !== slice.channelGroups) {
      actions.push({ kind: 'setChannelGroups', groups: [...lists.channelGroups] });
    }
    return actions;
  }

  switch (event.type) {
    case 'VOICE_STATE': {
      const channelId = nonEmptyText(event.channelId);
      // Voice rooms are kept only for channels the server has listed.
      if (channelId === undefined || !slice.channels.some((channel) => channel.id === channelId)) return [];
      return [
        { kind: 'setVoiceParticipants', channelId, participants: textList(event.participants) },
        {
          kind: 'setVoiceMuteState',
          channelId,
          muted: textList(event.mutedIdentities),
          deafened: textList(event.deafenedIdentities),
        },
      ];
    }
    case 'PROFILE_UPDATED': {
      const publicKey = nonEmptyText(event.publicKey);
      if (publicKey === undefined) return [];
      const actions: LiveAction[] = [
        { kind: 'forgetProfile', publicKey },
        { kind: 'bumpProfileVersion', publicKey },
      ];
      const nickname = text(event.nickname);
      if (nickname !== undefined) actions.push({ kind: 'setMemberNickname', publicKey, nickname });
      return actions;
    }
    case 'MEMBER_ROLES_UPDATED': {
      const publicKey = nonEmptyText(event.publicKey);
      if (publicKey === undefined) return [];
      const actions: LiveAction[] = [
        { kind: 'setMemberCustomRoles', publicKey, customRoles: customRolesOf(event.customRoles) },
      ];
      if (publicKey === slice.myPublicKey) actions.push({ kind: 'reloadPermissions' });
      return actions;
    }
    case 'ROLES_UPDATED': {
      const actions: LiveAction[] = [{ kind: 'reloadPermissions' }];
      if (Array.isArray(event.roles)) {
        actions.push({ kind: 'setRoles', roles: event.roles.filter(isRecord).map(roleOf) });
      }
      return actions;
    }
    case 'MEMBER_JOINED':
      return isRecord(event.member) ? [{ kind: 'appendMember', member: joinedMember(event.member) }] : [];
    case 'PRESENCE_SNAPSHOT':
      return isRecord(event.presences)
        ? [{ kind: 'setPresences', presences: event.presences as Record<string, PresenceStatus> }]
        : [];
    case 'STATUS_CHANGED': {
      const publicKey = nonEmptyText(event.publicKey);
      const status = text(event.status);
      if (publicKey === undefined || status === undefined) return [];
      return [{ kind: 'setPresence', publicKey, status: status as PresenceStatus }];
    }
    case 'EMOJIS_UPDATED':
      return [{ kind: 'reloadEmojis' }];
    default:
      return [];
  }
}

export type MembershipAction =
  | { kind: 'clearActiveServer' }
  | { kind: 'markKicked'; id: string }
  | { kind: 'deleteServer'; url: string };

/**
 * What "KICKED" or "BANNED" on one joined server's socket does, whether or not that server is the
 * one on screen. Other events give nothing.
 */
export function membershipActions(
  event: Loose,
  serverUrl: string,
  servers: readonly ServerEntry[],
  activeServerUrl: string | null,
): MembershipAction[] {
  if (event.type !== 'KICKED' && event.type !== 'BANNED') return [];
  const actions: MembershipAction[] = [];
  if (activeServerUrl === serverUrl) actions.push({ kind: 'clearActiveServer' });
  const entry = servers.find((server) => server.url === serverUrl);
  if (event.type === 'KICKED' && entry) actions.push({ kind: 'markKicked', id: entry.id });
  else actions.push({ kind: 'deleteServer', url: serverUrl });
  return actions;
}
