// The channel structure's administration: channel groups (create, rename, delete), the
// soft-deleted channels and groups (listed, restored, purged) and the whole arrangement saved in
// one request. Every change is announced to the members over the socket; the answers only confirm.
//
// Deleting a group soft-deletes every channel in it; restoring a group brings it back empty, and
// restoring a channel whose group is deleted restores that group too. Purging destroys a deleted
// channel with its messages, or a deleted group with its still-deleted channels and their messages.

import { randomBytes } from 'node:crypto';

import type { ContentRecords } from './contentRecords.ts';
import { HttpError, isObject, objectBody, ok, requireString, type RequestContext, type Router } from './router.ts';
import type { Channel, ChannelGroup, ServerState } from './state.ts';

const MAX_GROUP_NAME = 100;

export const STALE_ARRANGEMENT_ERROR = 'The channels changed while they were being arranged. Reload and try again.';

function requirePermission(rc: RequestContext, permission: string): void {
  if (!rc.server.state.permissionsOf(rc.caller).includes(permission)) throw new HttpError(403, `Missing permission ${permission}`);
}

/** Purging needs the server's own management (the owner holds it). */
function requirePurge(rc: RequestContext): void {
  const { state } = rc.server;
  if (state.members.get(rc.caller)?.role === 'owner') return;
  requirePermission(rc, 'manage_server');
}

function groupName(rc: RequestContext): string {
  const name = requireString(objectBody(rc), 'name').trim();
  if (name === '') throw new HttpError(400, 'name must not be empty');
  if (name.length > MAX_GROUP_NAME) throw new HttpError(400, 'name is too long');
  return name;
}

function liveGroup(state: ServerState, id: string): ChannelGroup {
  const group = state.groups.find((g) => g.id === id);
  if (!group) throw new HttpError(404, 'Channel group not found');
  return group;
}

function newId(prefix: string, taken: (id: string) => boolean): string {
  for (;;) {
    const id = `${prefix}-${randomBytes(4).toString('hex')}`;
    if (!taken(id)) return id;
  }
}

function usernameOf(state: ServerState, key: string): string | undefined {
  return state.members.has(key) ? state.users.get(key)?.username : undefined;
}

/** Takes a live channel out of the list into the deleted ones; its messages stay. */
export function softDeleteChannel(state: ServerState, channel: Channel, by: string, at: string): void {
  state.channels = state.channels.filter((c) => c !== channel);
  state.content.deletedChannels.push({ channel, deletedBy: by, deletedAt: at });
}

function deletedChannelView(state: ServerState, record: ContentRecords['deletedChannels'][number]) {
  const who = usernameOf(state, record.deletedBy);
  return {
    id: record.channel.id,
    name: record.channel.name,
    type: record.channel.type,
    messageCount: state.messages.filter((m) => m.roomId === record.channel.id).length,
    ...(who !== undefined ? { deletedByUsername: who } : {}),
    deletedAt: record.deletedAt,
  };
}

function deletedGroupView(state: ServerState, record: ContentRecords['deletedGroups'][number]) {
  const who = usernameOf(state, record.deletedBy);
  return {
    id: record.group.id,
    name: record.group.name,
    deletedChannelCount: state.content.deletedChannels.filter((d) => d.channel.groupId === record.group.id).length,
    ...(who !== undefined ? { deletedByUsername: who } : {}),
    deletedAt: record.deletedAt,
  };
}

function removeMessagesOf(state: ServerState, channelId: string): void {
  for (const message of state.messages) if (message.roomId === channelId) state.messagesById.delete(message.id);
  state.messages = state.messages.filter((m) => m.roomId !== channelId);
}

function lastPosition<T extends { position: number }>(list: readonly T[]): number {
  return list.length === 0 ? 0 : Math.max(...list.map((item) => item.position)) + 1;
}

function idList(value: unknown, where: string): string[] {
  if (!Array.isArray(value) || !value.every((id) => typeof id === 'string')) throw new HttpError(400, `${where} must be a list of ids`);
  return value as string[];
}

/**
 * Reads a saved arrangement: every live group once, and every live channel once, either in a
 * group or among `ungroupedChannelIds`. An arrangement made from an older channel list (one that
 * leaves out a channel or names one that is gone) is refused with 409 rather than applied.
 */
function readArrangement(state: ServerState, body: unknown): { groups: { id: string; channelIds: string[] }[]; ungrouped: string[] } {
  if (!isObject(body) || !Array.isArray(body.groups)) throw new HttpError(400, 'groups must be a list');
  const groups = body.groups.map((entry, i) => {
    if (!isObject(entry) || typeof entry.id !== 'string') throw new HttpError(400, `groups[${i}] must be {id, channelIds}`);
    return { id: entry.id, channelIds: idList(entry.channelIds, `groups[${i}].channelIds`) };
  });
  const ungrouped = body.ungroupedChannelIds === undefined ? [] : idList(body.ungroupedChannelIds, 'ungroupedChannelIds');
  const groupIds = groups.map((g) => g.id);
  const channelIds = [...groups.flatMap((g) => g.channelIds), ...ungrouped];
  if (new Set(groupIds).size !== groupIds.length || new Set(channelIds).size !== channelIds.length) {
    throw new HttpError(400, 'every group and channel may appear only once');
  }
  const sameSet = (named: string[], live: string[]) => named.length === live.length && live.every((id) => named.includes(id));
  if (!sameSet(groupIds, state.groups.map((g) => g.id)) || !sameSet(channelIds, state.channels.map((c) => c.id))) {
    throw new HttpError(409, STALE_ARRANGEMENT_ERROR);
  }
  return { groups, ungrouped };
}

export function registerChannelGroupRoutes(router: Router): void {
  router.add('POST', '/channel-groups', (rc) => {
    requirePermission(rc, 'manage_channel_groups');
    const { state, sockets } = rc.server;
    const name = groupName(rc);
    const taken = (id: string) => state.groups.some((g) => g.id === id) || state.content.deletedGroups.some((d) => d.group.id === id);
    const group: ChannelGroup = { id: newId('grp', taken), name, position: lastPosition(state.groups) };
    state.groups.push(group);
    return { ...ok(group), after: () => void sockets.broadcastToMembers({ type: 'CHANNEL_GROUP_CREATED', group }) };
  });

  router.add('PATCH', '/channel-groups/:groupId', (rc) => {
    requirePermission(rc, 'manage_channel_groups');
    const { state, sockets } = rc.server;
    const group = liveGroup(state, rc.params.groupId!);
    group.name = groupName(rc);
    const update = { type: 'CHANNEL_GROUP_UPDATED', group: { id: group.id, name: group.name } };
    return { ...ok(group), after: () => void sockets.broadcastToMembers(update) };
  });

  router.add('DELETE', '/channel-groups/:groupId', (rc) => {
    requirePermission(rc, 'manage_channel_groups');
    const { state, sockets, clock } = rc.server;
    const group = liveGroup(state, rc.params.groupId!);
    const at = clock.iso();
    const members = state.channels.filter((c) => c.groupId === group.id);
    for (const channel of members) softDeleteChannel(state, channel, rc.caller, at);
    state.groups = state.groups.filter((g) => g !== group);
    state.content.deletedGroups.push({ group, deletedBy: rc.caller, deletedAt: at });
    return {
      ...ok(),
      after: () => {
        for (const channel of members) void sockets.broadcastToMembers({ type: 'CHANNEL_DELETED', channelId: channel.id });
        void sockets.broadcastToMembers({ type: 'CHANNEL_GROUP_DELETED', groupId: group.id });
      },
    };
  });

  router.add('GET', '/channels/deleted', (rc) => {
    requirePermission(rc, 'delete_channel');
    const { state } = rc.server;
    return ok(state.content.deletedChannels.map((record) => deletedChannelView(state, record)));
  });

  router.add('GET', '/channel-groups/deleted', (rc) => {
    requirePermission(rc, 'manage_channel_groups');
    const { state } = rc.server;
    return ok(state.content.deletedGroups.map((record) => deletedGroupView(state, record)));
  });

  router.add('POST', '/channels/:channelId/restore', (rc) => {
    requirePermission(rc, 'delete_channel');
    const { state, sockets } = rc.server;
    const record = state.content.deletedChannels.find((d) => d.channel.id === rc.params.channelId);
    if (!record) throw new HttpError(404, 'Deleted channel not found');
    const { channel } = record;
    const groupRecord = state.content.deletedGroups.find((d) => d.group.id === channel.groupId);
    if (groupRecord) {
      state.content.deletedGroups = state.content.deletedGroups.filter((d) => d !== groupRecord);
      groupRecord.group.position = lastPosition(state.groups);
      state.groups.push(groupRecord.group);
    } else if (channel.groupId !== undefined && !state.groups.some((g) => g.id === channel.groupId)) {
      delete channel.groupId;
    }
    channel.position = lastPosition(state.channels.filter((c) => c.groupId === channel.groupId));
    state.content.deletedChannels = state.content.deletedChannels.filter((d) => d !== record);
    state.channels.push(channel);
    return {
      ...ok(channel),
      after: () => {
        if (groupRecord) void sockets.broadcastToMembers({ type: 'CHANNEL_GROUP_RESTORED', group: groupRecord.group });
        void sockets.broadcastToMembers({ type: 'CHANNEL_RESTORED', channel });
      },
    };
  });

  router.add('DELETE', '/channels/:channelId/purge', (rc) => {
    requirePurge(rc);
    const { state, sockets } = rc.server;
    const id = rc.params.channelId!;
    if (!state.content.deletedChannels.some((d) => d.channel.id === id)) throw new HttpError(404, 'Deleted channel not found');
    state.content.deletedChannels = state.content.deletedChannels.filter((d) => d.channel.id !== id);
    removeMessagesOf(state, id);
    return { ...ok(), after: () => void sockets.broadcastToMembers({ type: 'CHANNEL_PURGED', channelId: id }) };
  });

  router.add('POST', '/channel-groups/:groupId/restore', (rc) => {
    requirePermission(rc, 'manage_channel_groups');
    const { state, sockets } = rc.server;
    const record = state.content.deletedGroups.find((d) => d.group.id === rc.params.groupId);
    if (!record) throw new HttpError(404, 'Deleted channel group not found');
    state.content.deletedGroups = state.content.deletedGroups.filter((d) => d !== record);
    record.group.position = lastPosition(state.groups);
    state.groups.push(record.group);
    return { ...ok(record.group), after: () => void sockets.broadcastToMembers({ type: 'CHANNEL_GROUP_RESTORED', group: record.group }) };
  });

  router.add('DELETE', '/channel-groups/:groupId/purge', (rc) => {
    requirePurge(rc);
    const { state, sockets } = rc.server;
    const id = rc.params.groupId!;
    if (!state.content.deletedGroups.some((d) => d.group.id === id)) throw new HttpError(404, 'Deleted channel group not found');
    const purged = state.content.deletedChannels.filter((d) => d.channel.groupId === id).map((d) => d.channel.id);
    for (const channelId of purged) removeMessagesOf(state, channelId);
    state.content.deletedChannels = state.content.deletedChannels.filter((d) => !purged.includes(d.channel.id));
    state.content.deletedGroups = state.content.deletedGroups.filter((d) => d.group.id !== id);
    return {
      ...ok(),
      after: () => {
        for (const channelId of purged) void sockets.broadcastToMembers({ type: 'CHANNEL_PURGED', channelId });
        void sockets.broadcastToMembers({ type: 'CHANNEL_GROUP_PURGED', groupId: id });
      },
    };
  });

  router.add('PUT', '/channel-groups/arrangement', (rc) => {
    requirePermission(rc, 'manage_channel_groups');
    const { state, sockets } = rc.server;
    const { groups, ungrouped } = readArrangement(state, rc.body);
    groups.forEach((entry, index) => {
      liveGroup(state, entry.id).position = index;
      entry.channelIds.forEach((channelId, position) => {
        const channel = state.channels.find((c) => c.id === channelId)!;
        channel.groupId = entry.id;
        channel.position = position;
      });
    });
    ungrouped.forEach((channelId, position) => {
      const channel = state.channels.find((c) => c.id === channelId)!;
      delete channel.groupId;
      channel.position = position;
    });
    const update = {
      type: 'CHANNEL_ARRANGEMENT_UPDATED',
      groups: state.groups.map((g) => ({ id: g.id, position: g.position })),
      channels: state.channels.map((c) => ({ id: c.id, groupId: c.groupId ?? null, position: c.position })),
    };
    return { ...ok(), after: () => void sockets.broadcastToMembers(update) };
  });
}
