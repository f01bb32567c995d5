// Changing the channel list: create (POST /channels), rename (PATCH /channels/<id>), delete
// (DELETE /channels/<id>) and move to another group (PATCH /channels/<id>/move). Each needs its
// permission (403 without it) and, once answered, tells every member through the channel events
// the client applies to its list; the client never changes its list from the answer itself.
// A deleted channel leaves the list but keeps its messages, and can be restored or purged
// (channelGroups.ts).

import { randomBytes } from 'node:crypto';

import { softDeleteChannel } from './channelGroups.ts';
import { HttpError, objectBody, ok, requireString, type RequestContext, type Router } from './router.ts';
import type { Channel, ServerState } from './state.ts';

const MAX_CHANNEL_NAME = 100;

function requirePermission(rc: RequestContext, permission: string): void {
  if (!rc.server.state.permissionsOf(rc.caller).includes(permission)) {
    throw new HttpError(403, `Missing permission ${permission}`);
  }
}

function channelOf(state: ServerState, id: string): Channel {
  const channel = state.channels.find((c) => c.id === id);
  if (!channel) throw new HttpError(404, 'Channel not found');
  return channel;
}

function existingGroup(state: ServerState, groupId: unknown): string {
  if (typeof groupId !== 'string' || !state.groups.some((g) => g.id === groupId)) throw new HttpError(404, 'Channel group not found');
  return groupId;
}

function channelName(body: Record<string, unknown>): string {
  const name = requireString(body, 'name').trim();
  if (name.length > MAX_CHANNEL_NAME) throw new HttpError(400, 'name is too long');
  return name;
}

/** The position after the last channel of the group (of the channels without a group for none). */
function nextPosition(state: ServerState, groupId: string | undefined, except?: string): number {
  const positions = state.channels.filter((c) => c.groupId === groupId && c.id !== except).map((c) => c.position);
  return positions.length === 0 ? 0 : Math.max(...positions) + 1;
}

function newChannelId(state: ServerState): string {
  for (;;) {
    const id = `ch-${randomBytes(4).toString('hex')}`;
    if (!state.channels.some((c) => c.id === id)) return id;
  }
}

export function registerChannelRoutes(router: Router): void {
  router.add('POST', '/channels', (rc) => {
    requirePermission(rc, 'create_channel');
    const { state, sockets } = rc.server;
    const body = objectBody(rc);
    const name = channelName(body);
    if (body.type !== 'text' && body.type !== 'voice') throw new HttpError(400, 'type must be "text" or "voice"');
    const groupId = body.groupId === undefined || body.groupId === null || body.groupId === '' ? undefined : existingGroup(state, body.groupId);
    const channel: Channel = { id: newChannelId(state), name, type: body.type, position: nextPosition(state, groupId) };
    if (groupId !== undefined) channel.groupId = groupId;
    state.channels.push(channel);
    return { ...ok(channel), after: () => void sockets.broadcastToMembers({ type: 'CHANNEL_CREATED', channel }) };
  });

  router.add('PATCH', '/channels/:channelId', (rc) => {
    requirePermission(rc, 'rename_channel');
    const { state, sockets } = rc.server;
    const channel = channelOf(state, rc.params.channelId!);
    channel.name = channelName(objectBody(rc));
    const update = { type: 'CHANNEL_UPDATED', channel: { id: channel.id, name: channel.name } };
    return { ...ok(channel), after: () => void sockets.broadcastToMembers(update) };
  });

  router.add('DELETE', '/channels/:channelId', (rc) => {
    requirePermission(rc, 'delete_channel');
    const { state, sockets, clock } = rc.server;
    const channel = channelOf(state, rc.params.channelId!);
    softDeleteChannel(state, channel, rc.caller, clock.iso());
    return { ...ok(), after: () => void sockets.broadcastToMembers({ type: 'CHANNEL_DELETED', channelId: channel.id }) };
  });

  router.add('PATCH', '/channels/:channelId/move', (rc) => {
    requirePermission(rc, 'manage_channel_groups');
    const { state, sockets } = rc.server;
    const channel = channelOf(state, rc.params.channelId!);
    const groupId = existingGroup(state, objectBody(rc).groupId);
    if (channel.groupId !== groupId) {
      channel.position = nextPosition(state, groupId, channel.id);
      channel.groupId = groupId;
    }
    const update = { type: 'CHANNEL_UPDATED', channel: { ...channel } };
    return { ...ok(channel), after: () => void sockets.broadcastToMembers(update) };
  });
}
