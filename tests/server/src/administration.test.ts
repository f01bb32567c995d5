import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { makeIdentity, ownerModeratorAndTess, serverForFile } from './testSupport.ts';

const server = serverForFile();
const moderated = ownerModeratorAndTess(server);
const { owner, mod, tess } = moderated;

/** The three members on a server with a text and a voice channel. */
const setUp = (permissions: string[]) =>
  moderated.setUp(permissions, {
    channels: [
      { id: 'c1', name: 'general', type: 'text' },
      { id: 'v1', name: 'talk', type: 'voice' },
    ],
  });

const audit = async () => (await server.control('GET', '/audit')).entries as { activityName: string; actor: { publicKey: string }; target: { publicKey: string } | null; reason?: string; metadata?: Record<string, unknown> }[];

describe('each administration route needs its permission', () => {
  const cases: [string, string, string[], unknown?][] = [
    ['PATCH', '/server-settings', ['manage_server'], { dmsDisabled: true }],
    ['GET', '/server-settings/history', ['manage_server', 'ban_members']],
    ['GET', '/admin/bans', ['ban_members']],
    ['POST', '/admin/unban', ['ban_members'], { targetPublicKey: 'x' }],
    ['GET', '/history', ['view_audit_log', 'access_log_browser']],
    ['GET', '/members/pending', ['view_join_requests']],
    ['POST', '/members/KEY/approve', ['approve_members']],
    ['POST', '/members/KEY/deny', ['approve_members']],
  ];
  for (const [method, path, permissions, body] of cases) {
    test(`${method} ${path}: 403 without ${permissions.join(' or ')}, allowed with each`, async () => {
      const { modToken } = await setUp(['kick_members', 'moderate_voice']);
      const refused = await server.api(method, path, { token: modToken, body });
      assert.equal(refused.status, 403);
      assert.match(refused.body.error, /^Missing permission/);
      for (const permission of permissions) {
        await server.control('POST', '/seed', { members: [{ publicKey: mod.publicKey, permissions: [permission] }] });
        const answer = await server.api(method, path, { token: modToken, body });
        assert.notEqual(answer.status, 403, `${permission} lets ${path} through`);
      }
    });
  }
});

test('a switch change is saved, read back, written to the history and the audit log', async () => {
  const { ownerToken, modToken } = await setUp(['ban_members']);
  const before = await server.api('GET', '/server-settings', { token: modToken });
  assert.deepEqual(
    { ...before.body, name: undefined },
    { name: undefined, showDeletedMessages: false, joinPolicy: 'open', gifApiKeySet: true, retainRolesOnRejoin: false, dmsDisabled: false, serverMessagesChannelId: null, serverVersion: '1.0.0' },
  );
  assert.equal((await server.api('PATCH', '/server-settings', { token: ownerToken, body: { dmsDisabled: true } })).status, 200);
  assert.equal((await server.api('PATCH', '/server-settings', { token: ownerToken, body: { showDeletedMessages: true } })).status, 200);
  const after = await server.api('GET', '/server-settings', { token: modToken });
  assert.equal(after.body.dmsDisabled, true);
  assert.equal(after.body.showDeletedMessages, true);
  const history = await server.api('GET', '/server-settings/history', { token: modToken });
  assert.deepEqual(
    history.body.map((c: { key: string; to: string; actorUsername: string }) => [c.key, c.to, c.actorUsername]),
    [
      ['showDeletedMessages', 'true', 'owner'],
      ['dmsDisabled', 'true', 'owner'],
    ],
  );
  const entries = await audit();
  assert.deepEqual(entries.map((e) => [e.activityName, e.metadata]), [
    ['server_setting_changed', { key: 'dmsDisabled', from: false, to: true }],
    ['server_setting_changed', { key: 'showDeletedMessages', from: false, to: true }],
  ]);
});

describe('settings refusals', () => {
  const cases: [string, unknown, number][] = [
    ['two keys at once', { dmsDisabled: true, retainRolesOnRejoin: true }, 400],
    ['an unknown key', { colour: 'red' }, 400],
    ['a switch that is not a boolean', { dmsDisabled: 'yes' }, 400],
    ['a voice channel as server messages channel', { serverMessagesChannelId: 'v1' }, 400],
    ['an unknown channel', { serverMessagesChannelId: 'nope' }, 400],
  ];
  for (const [name, body, status] of cases) {
    test(`${name}: ${status} {error}, nothing recorded`, async () => {
      const { ownerToken } = await setUp([]);
      const answer = await server.api('PATCH', '/server-settings', { token: ownerToken, body });
      assert.equal(answer.status, status);
      assert.equal(typeof answer.body.error, 'string');
      assert.deepEqual(await audit(), []);
    });
  }
});

test('the server messages channel: a text channel or null, recorded as its id or "none"', async () => {
  const { ownerToken } = await setUp([]);
  await server.api('PATCH', '/server-settings', { token: ownerToken, body: { serverMessagesChannelId: 'c1' } });
  assert.equal((await server.api('GET', '/server-settings', { token: ownerToken })).body.serverMessagesChannelId, 'c1');
  await server.api('PATCH', '/server-settings', { token: ownerToken, body: { serverMessagesChannelId: null } });
  const history = await server.api('GET', '/server-settings/history', { token: ownerToken });
  assert.deepEqual(history.body.map((c: { key: string; to: string }) => [c.key, c.to]), [
    ['server_messages_channel', 'none'],
    ['server_messages_channel', 'c1'],
  ]);
});

test('the GIF key: setting and clearing it switches gifApiKeySet; the key is never recorded', async () => {
  const { ownerToken } = await setUp([]);
  await server.api('PATCH', '/server-settings', { token: ownerToken, body: { gifApiKey: '' } });
  assert.equal((await server.api('GET', '/server-settings', { token: ownerToken })).body.gifApiKeySet, false);
  await server.api('PATCH', '/server-settings', { token: ownerToken, body: { gifApiKey: ' secret-key ' } });
  assert.equal((await server.api('GET', '/server-settings', { token: ownerToken })).body.gifApiKeySet, true);
  assert.doesNotMatch(JSON.stringify(await audit()), /secret-key/);
  assert.deepEqual((await server.api('GET', '/server-settings/history', { token: ownerToken })).body, []);
});

test('bans are listed with reason and end; unban lifts one and is audited; an unknown key is 404', async () => {
  const { modToken } = await setUp(['ban_members']);
  const until = new Date(Date.now() + 3_600_000).toISOString();
  await server.api('POST', '/admin/ban', { token: modToken, body: { targetPublicKey: tess.publicKey, reason: 'spam', banType: 'duration', banUntil: until } });
  const list = await server.api('GET', '/admin/bans', { token: modToken });
  assert.deepEqual(list.body, [{ publicKey: tess.publicKey, username: 'tess', banReason: 'spam', banExpiresAt: until }]);
  assert.equal((await server.api('POST', '/admin/unban', { token: modToken, body: { targetPublicKey: tess.publicKey } })).status, 200);
  assert.deepEqual((await server.api('GET', '/admin/bans', { token: modToken })).body, []);
  assert.equal((await server.api('POST', '/admin/unban', { token: modToken, body: { targetPublicKey: tess.publicKey } })).status, 404);
  assert.deepEqual((await audit()).map((e) => [e.activityName, e.actor.publicKey, e.target?.publicKey, e.reason]), [
    ['ban', mod.publicKey, tess.publicKey, 'spam'],
    ['unban', mod.publicKey, tess.publicKey, undefined],
  ]);
});

test("the server's own actions write the audit log, read newest first with names", async () => {
  const { ownerToken, modToken } = await setUp(['kick_members', 'moderate_voice', 'moderate_chat', 'moderate_timeout', 'view_audit_log']);
  await server.control('POST', '/seed', { roles: [{ id: 'r1', name: 'Helpers', color: '#112233' }] });
  await server.api('POST', '/moderation/chat-ban', { token: modToken, body: { targetPublicKey: tess.publicKey, banType: 'permanent', reason: 'noise' } });
  await server.api('POST', '/moderation/server-mute', { token: modToken, body: { targetPublicKey: tess.publicKey } });
  await server.api('POST', '/roles/r1/assign', { token: ownerToken, body: { publicKey: tess.publicKey } });
  await server.api('POST', '/admin/kick', { token: modToken, body: { targetPublicKey: tess.publicKey, reason: 'bye' } });
  const page = await server.api('GET', '/history', { token: modToken });
  assert.deepEqual(
    page.body.map((e: { activityName: string; actor: { username: string }; target: { username: string } | null; reason?: string; metadata?: unknown }) => [
      e.activityName,
      e.actor.username,
      e.target?.username,
      e.reason,
      e.metadata,
    ]),
    [
      ['kick', 'mod', 'tess', 'bye', undefined],
      ['role_assign', 'owner', 'tess', undefined, { roleName: 'Helpers' }],
      ['server_mute', 'mod', 'tess', undefined, undefined],
      ['chat_ban', 'mod', 'tess', 'noise', undefined],
    ],
  );
});

test('history pages: "before" is strictly earlier, "inclusive=true" also gives the boundary time', async () => {
  const { ownerToken } = await setUp([]);
  const at = (id: string, timestamp: string) => ({ id, activityName: 'kick', actor: { publicKey: owner.publicKey }, timestamp });
  const T = '2026-03-01T10:00:00.000Z';
  await server.control('POST', '/audit', { entries: [at('old', '2026-03-01T09:00:00.000Z'), at('a', T), at('b', T), at('c', T), at('new', '2026-03-01T11:00:00.000Z')] });
  await server.control('POST', '/administration', { auditPageSize: 3 });
  const ids = async (query: string) => (await server.api('GET', `/history${query}`, { token: ownerToken })).body.map((e: { id: string }) => e.id);
  assert.deepEqual(await ids(''), ['new', 'c', 'b']);
  assert.deepEqual(await ids(`?before=${encodeURIComponent(T)}`), ['old']);
  assert.deepEqual(await ids(`?before=${encodeURIComponent(T)}&inclusive=true`), ['c', 'b', 'a']);
  assert.equal((await server.api('GET', '/history?before=soon', { token: ownerToken })).status, 400);
});

test('join requests: listed with the request time in seconds; approve admits, deny refuses; both audited', async () => {
  const { modToken } = await setUp(['view_join_requests', 'approve_members']);
  await server.control('POST', '/seed', { joinPolicy: 'approval' });
  const uma = makeIdentity('uma');
  const vic = makeIdentity('vic');
  assert.equal((await server.join(uma)).body.status, 'awaiting_to_join');
  assert.equal((await server.join(vic)).body.status, 'awaiting_to_join');
  const pending = await server.api('GET', '/members/pending', { token: modToken });
  assert.deepEqual(pending.body.map((p: { username: string }) => p.username), ['uma', 'vic']);
  assert.ok(Number.isInteger(pending.body[0].joinedAt) && Math.abs(pending.body[0].joinedAt - Date.now() / 1000) < 60);

  assert.equal((await server.api('POST', `/members/${encodeURIComponent(uma.publicKey)}/approve`, { token: modToken })).status, 200);
  assert.equal((await server.api('POST', `/members/${encodeURIComponent(vic.publicKey)}/deny`, { token: modToken })).status, 200);
  assert.equal((await server.api('POST', `/members/${encodeURIComponent(vic.publicKey)}/deny`, { token: modToken })).status, 404);
  assert.deepEqual((await server.api('GET', '/members/pending', { token: modToken })).body, []);
  assert.equal((await server.join(uma)).body.status, 'active');
  assert.equal((await server.join(vic)).body.status, 'denied');
  assert.deepEqual((await audit()).map((e) => [e.activityName, e.target?.publicKey ?? null]), [
    ['join', null],
    ['join', null],
    ['approve', uma.publicKey],
    ['deny', vic.publicKey],
  ]);
});
