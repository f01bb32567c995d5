// The server data a client loads when it opens a server: channels and groups, settings,
// presence, voice state, the viewer's permissions, custom emojis, members and read marks.

import { adminSettingsView } from './administration.ts';
import { HttpError, ok, type Router } from './router.ts';
import { BASE_ROLE_POSITION, type ReadMark } from './state.ts';
import { removeFromVoice } from './voice.ts';

const byPosition = <T extends { position: number }>(a: T, b: T) => a.position - b.position;

export function registerServerDataRoutes(router: Router): void {
  // The round-trip probe requests the bare server URL, which arrives here as "/" as well.
  router.add('GET', '/', (rc) => ok({ gifEnabled: rc.server.state.gifEnabled, name: rc.server.state.name }), {
    auth: false,
  });

  router.add('GET', '/channels', (rc) => ok([...rc.server.state.channels].sort(byPosition)));

  router.add('GET', '/channel-groups', (rc) => ok([...rc.server.state.groups].sort(byPosition)));

  router.add('GET', '/server-settings', (rc) => {
    const { state } = rc.server;
    return ok({ name: state.name, showDeletedMessages: state.showDeletedMessages, joinPolicy: state.joinPolicy, ...adminSettingsView(state) });
  });

  router.add('GET', '/presence', (rc) => {
    const { state } = rc.server;
    const presences: Record<string, string> = {};
    for (const key of state.members.keys()) presences[key] = state.presenceOf(key);
    for (const [key, status] of state.presence) presences[key] = status;
    return ok(presences);
  });

  router.add('GET', '/voice-state', (rc) => ok(Object.fromEntries(rc.server.state.voice)));

  router.add('POST', '/voice-state/leave-all', (rc) => {
    removeFromVoice(rc.server, rc.caller);
    return ok();
  });

  router.add('GET', '/me/permissions', (rc) => {
    const { state } = rc.server;
    const member = state.members.get(rc.caller);
    const role = member?.role ?? 'member';
    return ok({
      permissions: state.permissionsOf(rc.caller),
      role,
      highestRolePosition: BASE_ROLE_POSITION[role],
    });
  });

  router.add('GET', '/emojis', (rc) => {
    const { state } = rc.server;
    const version = String(state.emojiVersion);
    if (rc.query.get('v') === version) return ok({ upToDate: true, version });
    return ok({ upToDate: false, version, emojis: state.emojis });
  });

  router.add('GET', '/members', (rc) => {
    const { state } = rc.server;
    return ok([...state.members.values()].map((m) => state.memberView(m)));
  });

  router.add('GET', '/me/read-state', (rc) => {
    const { state } = rc.server;
    const marks: Record<string, ReadMark> = {};
    for (const channel of state.channels) {
      if (channel.type === 'text') marks[channel.id] = { unread: false, mentionCount: 0 };
    }
    for (const [channelId, mark] of state.readState.get(rc.caller) ?? []) marks[channelId] = mark;
    return ok(marks);
  });

  router.add('POST', '/channels/:channelId/read', (rc) => {
    const { state } = rc.server;
    const channelId = rc.params.channelId!;
    if (!state.channels.some((c) => c.id === channelId)) throw new HttpError(404, 'Channel not found');
    let marks = state.readState.get(rc.caller);
    if (!marks) state.readState.set(rc.caller, (marks = new Map()));
    marks.set(channelId, { unread: false, mentionCount: 0 });
    return ok();
  });
}
