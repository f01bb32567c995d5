import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { ownerModeratorAndTess, serverForFile, type Identity } from './testSupport.ts';

const server = serverForFile();
const { owner, mod, tess, setUp } = ownerModeratorAndTess(server);

async function memberRecord(identity: Identity) {
  const state = await server.control('GET', '/state');
  return state.members.find((m: { publicKey: string }) => m.publicKey === identity.publicKey);
}

const hourFromNow = () => new Date(Date.now() + 3_600_000).toISOString();

describe('moderation routes need their permission', () => {
  const cases: [string, string, Record<string, unknown>][] = [
    ['/admin/kick', 'kick_members', {}],
    ['/admin/ban', 'ban_members', { banType: 'permanent' }],
    ['/moderation/voice-kick', 'moderate_voice', {}],
    ['/moderation/voice-ban', 'moderate_voice', { banType: 'permanent' }],
    ['/moderation/chat-ban', 'moderate_chat', { banType: 'permanent' }],
    ['/moderation/timeout', 'moderate_timeout', { banType: 'duration', banUntil: '' }],
    ['/moderation/voice-unban', 'moderate_voice', {}],
    ['/moderation/chat-unban', 'moderate_chat', {}],
    ['/moderation/timeout-remove', 'moderate_timeout', {}],
    ['/moderation/server-mute', 'moderate_voice', {}],
    ['/moderation/server-unmute', 'moderate_voice', {}],
    ['/moderation/server-deafen', 'moderate_voice', {}],
    ['/moderation/server-undeafen', 'moderate_voice', {}],
  ];
  for (const [path, permission, extra] of cases) {
    test(`${path} without ${permission}: 403 {error}, nothing changes`, async () => {
      const others = ['kick_members', 'ban_members', 'moderate_voice', 'moderate_chat', 'moderate_timeout'].filter((p) => p !== permission);
      const { modToken } = await setUp(others);
      const before = await memberRecord(tess);
      const answer = await server.api('POST', path, { token: modToken, body: { targetPublicKey: tess.publicKey, ...extra } });
      assert.equal(answer.status, 403);
      assert.equal(answer.body.error, `Missing permission ${permission}`);
      assert.deepEqual(await memberRecord(tess), before);
    });
  }
});

test('a kick with reason ends the membership and tells the target', async () => {
  const { modToken, tessToken } = await setUp(['kick_members']);
  const socket = await server.socket(tessToken);
  const answer = await server.api('POST', '/admin/kick', { token: modToken, body: { targetPublicKey: tess.publicKey, reason: 'spam' } });
  assert.equal(answer.status, 200);
  assert.deepEqual(await socket.next('KICKED'), { type: 'KICKED' });
  assert.equal(await memberRecord(tess), undefined);
});

test('a timed ban is stored with its reason and end, and tells the target', async () => {
  const { modToken, tessToken } = await setUp(['ban_members']);
  const socket = await server.socket(tessToken);
  const until = hourFromNow();
  const answer = await server.api('POST', '/admin/ban', {
    token: modToken,
    body: { targetPublicKey: tess.publicKey, reason: 'rude', banType: 'duration', banUntil: until },
  });
  assert.equal(answer.status, 200);
  assert.deepEqual(await socket.next('BANNED'), { type: 'BANNED' });
  const state = await server.control('GET', '/state');
  const ban = state.bans.find((b: { publicKey: string }) => b.publicKey === tess.publicKey);
  assert.equal(ban.reason, 'rude');
  assert.equal(ban.expiresAt, until);
});

test('nobody acts on the owner or on themself', async () => {
  const { modToken } = await setUp(['kick_members', 'ban_members', 'moderate_voice']);
  for (const path of ['/admin/kick', '/admin/ban', '/moderation/server-mute']) {
    assert.equal((await server.api('POST', path, { token: modToken, body: { targetPublicKey: owner.publicKey } })).status, 403, path);
    assert.equal((await server.api('POST', path, { token: modToken, body: { targetPublicKey: mod.publicKey } })).status, 400, path);
  }
});

describe('restriction end times', () => {
  const day = 86_400_000;
  const cases: [string, string, Record<string, unknown>, number][] = [
    ['permanent voice ban', '/moderation/voice-ban', { banType: 'permanent' }, 200],
    ['chat ban for an hour', '/moderation/chat-ban', { banType: 'duration', banUntil: new Date(Date.now() + 3_600_000).toISOString() }, 200],
    ['timeout until a date 27 days away', '/moderation/timeout', { banType: 'date', banUntil: new Date(Date.now() + 27 * day).toISOString() }, 200],
    ['permanent timeout', '/moderation/timeout', { banType: 'permanent' }, 400],
    ['timeout of 29 days', '/moderation/timeout', { banType: 'duration', banUntil: new Date(Date.now() + 29 * day).toISOString() }, 400],
    ['timeout in the past', '/moderation/timeout', { banType: 'date', banUntil: new Date(Date.now() - day).toISOString() }, 400],
    ['local time without a zone', '/moderation/chat-ban', { banType: 'date', banUntil: '2099-01-01T10:00' }, 400],
    ['no end time', '/moderation/voice-ban', { banType: 'duration' }, 400],
    ['unknown ban type', '/admin/ban', { banType: 'forever' }, 400],
    ['reason over 200 characters', '/moderation/chat-ban', { banType: 'permanent', reason: 'x'.repeat(201) }, 400],
  ];
  for (const [name, path, body, status] of cases) {
    test(`${name}: ${status}`, async () => {
      const { modToken } = await setUp(['ban_members', 'moderate_voice', 'moderate_chat', 'moderate_timeout']);
      const answer = await server.api('POST', path, { token: modToken, body: { targetPublicKey: tess.publicKey, ...body } });
      assert.equal(answer.status, status, JSON.stringify(answer.body));
    });
  }
});

test('restrictions and their removal change the member record the member list reports', async () => {
  const { modToken } = await setUp(['moderate_voice', 'moderate_chat', 'moderate_timeout']);
  const post = (path: string, body: Record<string, unknown> = {}) =>
    server.api('POST', path, { token: modToken, body: { targetPublicKey: tess.publicKey, ...body } });
  const until = hourFromNow();
  await post('/moderation/timeout', { banType: 'duration', banUntil: until });
  await post('/moderation/chat-ban', { banType: 'permanent' });
  await post('/moderation/server-deafen');
  let record = await memberRecord(tess);
  assert.deepEqual(
    [record.timedOut, record.timeoutUntil, record.chatBanned, record.serverMuted, record.serverDeafened],
    [true, until, true, true, true],
  );
  await post('/moderation/timeout-remove');
  await post('/moderation/chat-unban');
  await post('/moderation/server-undeafen');
  record = await memberRecord(tess);
  assert.deepEqual([record.timedOut, record.timeoutUntil, record.chatBanned, record.serverMuted, record.serverDeafened], [false, null, false, false, false]);
});

test('role assignment needs manage_roles and tells every member', async () => {
  const [ownerToken, modToken] = await server.members(owner, mod, tess);
  await server.control('POST', '/seed', { roles: [{ id: 'r-helper', name: 'Helper', color: '#00ff00' }] });
  const roles = await server.api('GET', '/roles', { token: modToken! });
  assert.deepEqual(
    roles.body.map((r: { name: string }) => r.name),
    ['Owner', 'Helper', 'Member'],
  );
  const refused = await server.api('POST', '/roles/r-helper/assign', { token: modToken!, body: { publicKey: tess.publicKey } });
  assert.equal(refused.status, 403);
  const socket = await server.socket(modToken!);
  const assigned = await server.api('POST', '/roles/r-helper/assign', { token: ownerToken!, body: { publicKey: tess.publicKey } });
  assert.equal(assigned.status, 200);
  assert.deepEqual(await socket.next('MEMBER_ROLES_UPDATED'), {
    type: 'MEMBER_ROLES_UPDATED',
    publicKey: tess.publicKey,
    customRoles: [{ id: 'r-helper', name: 'Helper', color: '#00ff00' }],
  });
  assert.equal((await server.api('POST', '/roles/member/assign', { token: ownerToken!, body: { publicKey: tess.publicKey } })).status, 400);
  await server.api('POST', '/roles/r-helper/unassign', { token: ownerToken!, body: { publicKey: tess.publicKey } });
  assert.deepEqual((await memberRecord(tess)).customRoles, []);
});
