import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { ALL_PERMISSIONS } from './state.ts';
import { makeIdentity, TestServer } from './testSupport.ts';

let server: TestServer;
before(async () => {
  server = await TestServer.start({ demo: true });
});
after(() => server.stop());
beforeEach(() => server.control('POST', '/reset'));

async function newcomer(name = 'newcomer') {
  const id = makeIdentity(name);
  const joined = await server.join(id);
  assert.deepEqual(joined.body, { status: 'active' });
  return { id, token: await server.login(id) };
}

test('the demo server lets a newcomer join and load channels, groups and members', async () => {
  const { token } = await newcomer();
  const channels = await server.api('GET', '/channels', { token });
  assert.ok(channels.body.some((c: { type: string }) => c.type === 'text'));
  assert.ok(channels.body.some((c: { type: string }) => c.type === 'voice'));
  const groups = await server.api('GET', '/channel-groups', { token });
  const groupIds = new Set(groups.body.map((g: { id: string }) => g.id));
  for (const channel of channels.body) assert.ok(groupIds.has(channel.groupId), `${channel.id} sits in a known group`);
  const members = await server.api('GET', '/members', { token });
  assert.ok(members.body.length >= 4);
  assert.equal(members.body.filter((m: { role: string }) => m.role === 'owner').length, 1);
  for (const key of ['publicKey', 'username', 'pfp', 'role', 'joinedAt', 'nickname', 'customRoles', 'voiceBanned', 'chatBanned', 'timedOut', 'timeoutUntil', 'serverMuted', 'serverDeafened'])
    assert.ok(key in members.body[0], key);
});

test('server data answers have the shapes the client reads', async () => {
  const { token } = await newcomer();
  assert.deepEqual(Object.keys((await server.api('GET', '/server-settings', { token })).body).includes('showDeletedMessages'), true);
  const voice = (await server.api('GET', '/voice-state', { token })).body;
  for (const entry of Object.values(voice) as { participants: unknown[] }[]) assert.ok(Array.isArray(entry.participants));
  const permissions = (await server.api('GET', '/me/permissions', { token })).body;
  assert.deepEqual(permissions, { permissions: [], role: 'member', highestRolePosition: 2 });
  const emojis = (await server.api('GET', '/emojis?v=', { token })).body;
  assert.equal(emojis.upToDate, false);
  assert.ok(Array.isArray(emojis.emojis));
  assert.deepEqual((await server.api('GET', `/emojis?v=${emojis.version}`, { token })).body, {
    upToDate: true,
    version: emojis.version,
  });
  const presence = (await server.api('GET', '/presence', { token })).body;
  assert.ok(Object.values(presence).includes('online'));
});

test('the owner holds every permission', async () => {
  const owner = makeIdentity('owner');
  await server.control('POST', '/seed', { members: [{ publicKey: owner.publicKey, username: 'owner', role: 'owner' }] });
  const token = await server.login(owner);
  const answer = await server.api('GET', '/me/permissions', { token });
  assert.deepEqual(answer.body, { permissions: [...ALL_PERMISSIONS], role: 'owner', highestRolePosition: 0 });
});

test('read marks: a channel read clears its unread state', async () => {
  const { id, token } = await newcomer();
  await server.control('POST', '/seed', { readState: { [id.publicKey]: { general: { unread: true, mentionCount: 2 } } } });
  assert.deepEqual((await server.api('GET', '/me/read-state', { token })).body.general, { unread: true, mentionCount: 2 });
  assert.equal((await server.api('POST', '/channels/general/read', { token })).status, 200);
  assert.deepEqual((await server.api('GET', '/me/read-state', { token })).body.general, { unread: false, mentionCount: 0 });
  assert.equal((await server.api('POST', '/channels/nope/read', { token })).status, 404);
});

test('PATCH /profile updates the user and broadcasts PROFILE_UPDATED', async () => {
  const { id, token } = await newcomer();
  const other = await newcomer('other');
  const socket = await server.socket(other.token);
  const encryptionPublicKey = makeIdentity().encryptionPublicKey;
  const answer = await server.api('PATCH', '/profile', { token, body: { username: 'renamed', encryptionPublicKey } });
  assert.equal(answer.status, 200);
  assert.deepEqual(await socket.next('PROFILE_UPDATED'), { type: 'PROFILE_UPDATED', publicKey: id.publicKey });
  const profile = await server.api('GET', `/users/${id.publicKey}`, { token: other.token });
  assert.equal(profile.body.username, 'renamed');
  assert.equal(profile.body.role, 'member');
  assert.equal(profile.body.nickname, null);
  assert.equal(profile.body.encryptionPublicKey, encryptionPublicKey);
  assert.equal(typeof profile.body.status, 'string');
  assert.equal((await server.api('GET', `/users/${makeIdentity().publicKey}`, { token })).status, 404);
  assert.equal((await server.api('PATCH', '/profile', { token, body: { encryptionPublicKey: 'abc' } })).status, 400);
  socket.close();
});

test('push registration is recorded and can be undone', async () => {
  const { token } = await newcomer();
  const body = { endpoint: 'https://push.invalid/1', serverUrl: server.url, p256dh: 'k', auth: 'a' };
  assert.equal((await server.api('POST', '/push/register', { token, body })).status, 200);
  assert.equal((await server.control('GET', '/state')).pushSubscriptions.length, 1);
  assert.equal((await server.api('POST', '/push/unregister', { token, body: { endpoint: body.endpoint } })).status, 200);
  assert.equal((await server.control('GET', '/state')).pushSubscriptions.length, 0);
});
