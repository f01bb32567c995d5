import assert from 'node:assert/strict';
import { test } from 'node:test';

import { STALE_ARRANGEMENT_ERROR } from './channelGroups.ts';
import { GROUPED_CHANNELS, GROUPS, makeIdentity, serverForFile } from './testSupport.ts';

const server = serverForFile();

const CHANNELS: typeof GROUPED_CHANNELS = [...GROUPED_CHANNELS, { id: 'loose', name: 'loose', type: 'text', position: 0 }];

const owner = makeIdentity('owner');
const member = makeIdentity('member');

/** The owner's and a member's tokens; the member holds exactly `permissions`. */
async function room(permissions: string[] = []) {
  const [ownerToken, memberToken] = await server.members(owner, member);
  await server.control('POST', '/seed', { groups: GROUPS, channels: CHANNELS, members: [{ publicKey: member.publicKey, permissions }] });
  return { ownerToken: ownerToken!, memberToken: memberToken! };
}

async function list(token: string, path: string): Promise<any[]> {
  const answer = await server.api('GET', path, { token });
  assert.equal(answer.status, 200, `${path}: ${JSON.stringify(answer.body)}`);
  return answer.body;
}

test('every route refuses with 403 a member without its permission', async () => {
  const { ownerToken, memberToken } = await room(['manage_channel_groups', 'delete_channel']);
  await server.api('DELETE', '/channels/random', { token: ownerToken });
  await server.api('DELETE', '/channel-groups/g-voice', { token: ownerToken });
  const routes: [string, string, unknown?][] = [
    ['GET', '/channels/deleted'],
    ['GET', '/channel-groups/deleted'],
    ['POST', '/channel-groups', { name: 'x' }],
    ['PATCH', '/channel-groups/g-text', { name: 'x' }],
    ['DELETE', '/channel-groups/g-text'],
    ['POST', '/channels/random/restore'],
    ['DELETE', '/channels/random/purge'],
    ['POST', '/channel-groups/g-voice/restore'],
    ['DELETE', '/channel-groups/g-voice/purge'],
    ['PUT', '/channel-groups/arrangement', { groups: [] }],
  ];
  const plain = await server.login(member);
  await server.control('POST', '/seed', { members: [{ publicKey: member.publicKey, permissions: [] }] });
  for (const [method, path, body] of routes) {
    const answer = await server.api(method, path, { token: plain, body });
    assert.equal(answer.status, 403, `${method} ${path}`);
  }
  // Group management and channel deletion are not enough to purge.
  await server.control('POST', '/seed', { members: [{ publicKey: member.publicKey, permissions: ['manage_channel_groups', 'delete_channel'] }] });
  assert.equal((await server.api('DELETE', '/channels/random/purge', { token: memberToken })).status, 403);
  assert.equal((await server.api('DELETE', '/channel-groups/g-voice/purge', { token: memberToken })).status, 403);
  assert.equal((await server.api('POST', '/channels/random/restore', { token: memberToken })).status, 200);
});

test('groups are created last, renamed and announced; blank names are refused', async () => {
  const { ownerToken } = await room();
  const socket = await server.socket(ownerToken);
  const created = await server.api('POST', '/channel-groups', { token: ownerToken, body: { name: '  Events ' } });
  assert.equal(created.status, 200);
  assert.deepEqual({ ...created.body, id: undefined }, { id: undefined, name: 'Events', position: 2 });
  assert.deepEqual((await socket.next('CHANNEL_GROUP_CREATED')).group, created.body);
  const renamed = await server.api('PATCH', `/channel-groups/${created.body.id}`, { token: ownerToken, body: { name: 'Meetups' } });
  assert.equal(renamed.status, 200);
  assert.deepEqual((await socket.next('CHANNEL_GROUP_UPDATED')).group, { id: created.body.id, name: 'Meetups' });
  assert.equal((await server.api('POST', '/channel-groups', { token: ownerToken, body: { name: '   ' } })).status, 400);
  assert.equal((await server.api('PATCH', '/channel-groups/nope', { token: ownerToken, body: { name: 'x' } })).status, 404);
  assert.deepEqual((await list(ownerToken, '/channel-groups')).map((g) => g.name), ['Text', 'Voice', 'Meetups']);
});

test('deleting a group soft-deletes its channels; restoring a channel brings its group back', async () => {
  const { ownerToken } = await room();
  await server.control('POST', '/seed', { messages: [{ channelId: 'random', senderId: owner.publicKey, content: 'kept' }] });
  const socket = await server.socket(ownerToken);
  assert.equal((await server.api('DELETE', '/channel-groups/g-text', { token: ownerToken })).status, 200);
  assert.equal((await socket.next('CHANNEL_DELETED')).channelId, 'general');
  assert.equal((await socket.next('CHANNEL_DELETED')).channelId, 'random');
  assert.equal((await socket.next('CHANNEL_GROUP_DELETED')).groupId, 'g-text');
  assert.deepEqual((await list(ownerToken, '/channels')).map((c) => c.id), ['lounge', 'loose']);

  const deleted = await list(ownerToken, '/channels/deleted');
  assert.deepEqual(deleted.map((d) => [d.id, d.type, d.messageCount, d.deletedByUsername]), [['general', 'text', 0, 'owner'], ['random', 'text', 1, 'owner']]);
  assert.ok(deleted.every((d) => !Number.isNaN(Date.parse(d.deletedAt))));
  assert.deepEqual((await list(ownerToken, '/channel-groups/deleted')).map((g) => [g.id, g.deletedChannelCount]), [['g-text', 2]]);

  const restored = await server.api('POST', '/channels/random/restore', { token: ownerToken });
  assert.equal(restored.status, 200);
  assert.equal((await socket.next('CHANNEL_GROUP_RESTORED')).group.id, 'g-text');
  assert.deepEqual((await socket.next('CHANNEL_RESTORED')).channel, restored.body);
  assert.equal(restored.body.groupId, 'g-text');
  assert.deepEqual((await list(ownerToken, '/channel-groups/deleted')), []);
  assert.deepEqual((await list(ownerToken, '/channels/deleted')).map((d) => d.id), ['general']);
});

test('a restored group comes back empty; purging a group takes its still-deleted channels and their messages', async () => {
  const { ownerToken } = await room();
  await server.control('POST', '/seed', { messages: [{ channelId: 'general', senderId: owner.publicKey, content: 'gone' }] });
  await server.api('DELETE', '/channel-groups/g-text', { token: ownerToken });
  assert.equal((await server.api('POST', '/channel-groups/g-text/restore', { token: ownerToken })).status, 200);
  assert.ok((await list(ownerToken, '/channel-groups')).some((g) => g.id === 'g-text'));
  assert.ok(!(await list(ownerToken, '/channels')).some((c) => c.groupId === 'g-text'));

  await server.api('DELETE', '/channel-groups/g-text', { token: ownerToken });
  const socket = await server.socket(ownerToken);
  assert.equal((await server.api('DELETE', '/channel-groups/g-text/purge', { token: ownerToken })).status, 200);
  assert.equal((await socket.next('CHANNEL_PURGED')).channelId, 'general');
  assert.equal((await socket.next('CHANNEL_PURGED')).channelId, 'random');
  assert.equal((await socket.next('CHANNEL_GROUP_PURGED')).groupId, 'g-text');
  assert.deepEqual(await list(ownerToken, '/channels/deleted'), []);
  assert.deepEqual(await list(ownerToken, '/channel-groups/deleted'), []);
  const state = await server.control('GET', '/state');
  assert.ok(state.messages.length === 0);
  assert.ok(!state.messages.some((m: { roomId: string }) => m.roomId === 'general' || m.roomId === 'random'));
  assert.equal((await server.api('POST', '/channels/general/restore', { token: ownerToken })).status, 404);
});

test('purging a deleted channel destroys it; a live channel cannot be purged', async () => {
  const { ownerToken } = await room();
  assert.equal((await server.api('DELETE', '/channels/general/purge', { token: ownerToken })).status, 404);
  await server.api('DELETE', '/channels/general', { token: ownerToken });
  assert.equal((await server.api('DELETE', '/channels/general/purge', { token: ownerToken })).status, 200);
  assert.deepEqual(await list(ownerToken, '/channels/deleted'), []);
});

test('the arrangement is saved whole, ungrouped channels included, and announced', async () => {
  const { ownerToken } = await room();
  const socket = await server.socket(ownerToken);
  const body = {
    groups: [
      { id: 'g-voice', channelIds: ['lounge', 'random'] },
      { id: 'g-text', channelIds: ['general'] },
    ],
    ungroupedChannelIds: ['loose'],
  };
  assert.equal((await server.api('PUT', '/channel-groups/arrangement', { token: ownerToken, body })).status, 200);
  const event = await socket.next('CHANNEL_ARRANGEMENT_UPDATED');
  assert.deepEqual(event.groups, [{ id: 'g-text', position: 1 }, { id: 'g-voice', position: 0 }]);
  const channels = await list(ownerToken, '/channels');
  const placed = Object.fromEntries(channels.map((c) => [c.id, [c.groupId ?? null, c.position]]));
  assert.deepEqual(placed, { general: ['g-text', 0], random: ['g-voice', 1], lounge: ['g-voice', 0], loose: [null, 0] });
  assert.deepEqual((await list(ownerToken, '/channel-groups')).map((g) => g.id), ['g-voice', 'g-text']);
});

test('an arrangement made from an older channel list is refused and changes nothing', async () => {
  const { ownerToken } = await room();
  const cases: [string, unknown, number][] = [
    ['leaves out the ungrouped channel', { groups: [{ id: 'g-text', channelIds: ['general', 'random'] }, { id: 'g-voice', channelIds: ['lounge'] }] }, 409],
    ['leaves out a group', { groups: [{ id: 'g-text', channelIds: ['general', 'random', 'lounge'] }], ungroupedChannelIds: ['loose'] }, 409],
    ['names a channel that is gone', { groups: [{ id: 'g-text', channelIds: ['general', 'random', 'old'] }, { id: 'g-voice', channelIds: ['lounge'] }], ungroupedChannelIds: ['loose'] }, 409],
    ['names a channel twice', { groups: [{ id: 'g-text', channelIds: ['general', 'random'] }, { id: 'g-voice', channelIds: ['lounge', 'general'] }], ungroupedChannelIds: ['loose'] }, 400],
    ['is not a list', { groups: 'x' }, 400],
  ];
  for (const [what, body, status] of cases) {
    const answer = await server.api('PUT', '/channel-groups/arrangement', { token: ownerToken, body });
    assert.equal(answer.status, status, what);
    if (status === 409) assert.equal(answer.body.error, STALE_ARRANGEMENT_ERROR);
  }
  const channels = await list(ownerToken, '/channels');
  assert.deepEqual(channels.map((c) => [c.id, c.groupId, c.position]), CHANNELS.map((c) => [c.id, c.groupId, c.position]).sort((a, b) => (a[2] as number) - (b[2] as number)));
});
