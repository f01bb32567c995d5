import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { ownerModeratorAndTess, serverForFile } from './testSupport.ts';

const server = serverForFile();
const { owner, mod, tess, setUp } = ownerModeratorAndTess(server);

const at = (second: number) => new Date(Date.UTC(2026, 0, 1, 0, 0, second)).toISOString();

describe('every Log Browser list needs access_log_browser', () => {
  for (const path of ['/log-browser/channels', '/log-browser/users', '/log-browser/history', '/log-browser/messages', '/log-browser/media']) {
    test(`GET ${path}: 403 for a member without it, allowed with it and for the owner`, async () => {
      const { ownerToken, modToken, tessToken } = await setUp(['view_audit_log', 'kick_members']);
      const refused = await server.api('GET', path, { token: modToken });
      assert.equal(refused.status, 403);
      assert.match(refused.body.error, /^Missing permission/);
      assert.equal((await server.api('GET', path, { token: tessToken })).status, 403);
      assert.equal((await server.api('GET', path, { token: ownerToken })).status, 200);
      await server.control('POST', '/seed', { members: [{ publicKey: mod.publicKey, permissions: ['access_log_browser'] }] });
      const allowed = await server.api('GET', path, { token: modToken });
      assert.equal(allowed.status, 200);
      assert.ok(Array.isArray(allowed.body));
    });
  }
});

test('channels include deleted ones with deletedAt; users carry their status', async () => {
  const { ownerToken } = await setUp([]);
  await server.control('POST', '/seed', { channels: [{ id: 'c1', name: 'general', type: 'text' }, { id: 'v1', name: 'talk', type: 'voice' }] });
  assert.equal((await server.api('DELETE', '/channels/c1', { token: ownerToken })).status, 200);
  const channels = (await server.api('GET', '/log-browser/channels', { token: ownerToken })).body;
  assert.deepEqual(
    channels.map((c: { id: string; type: string; deletedAt?: string }) => [c.id, c.type, typeof c.deletedAt]),
    [['v1', 'voice', 'undefined'], ['c1', 'text', 'string']],
  );
  const users = (await server.api('GET', '/log-browser/users', { token: ownerToken })).body;
  assert.deepEqual(
    users.map((u: { username: string; status: string }) => [u.username, u.status]).sort(),
    [['mod', 'offline'], ['owner', 'offline'], ['tess', 'offline']],
  );
});

test('lists are newest first, scoped by channel and sender, and refuse an unreadable filter with 400', async () => {
  const { ownerToken } = await setUp([]);
  await server.control('POST', '/seed', {
    messages: [
      { channelId: 'c1', senderId: tess.publicKey, content: 'one', timestamp: at(1) },
      { channelId: 'c2', senderId: tess.publicKey, content: 'two', timestamp: at(2), deletedAt: at(5) },
      { channelId: 'c1', senderId: mod.publicKey, content: 'three', timestamp: at(3) },
    ],
  });
  const get = async (query: string) => (await server.api('GET', `/log-browser/messages${query}`, { token: ownerToken })).body.map((m: { content: string }) => m.content);
  const cases: [string, string[]][] = [
    ['', ['three', 'two', 'one']],
    ['?channelId=c1', ['three', 'one']],
    [`?senderId=${encodeURIComponent(tess.publicKey)}`, ['two', 'one']],
    [`?filter=${encodeURIComponent("content = 'two'")}`, ['two']],
    [`?filter=${encodeURIComponent(`timestamp > '${at(1)}' AND channelId = 'c1'`)}`, ['three']],
  ];
  for (const [query, expected] of cases) assert.deepEqual(await get(query), expected, query);
  const refused = await server.api('GET', `/log-browser/history?filter=${encodeURIComponent('kick!')}`, { token: ownerToken });
  assert.equal(refused.status, 400);
  assert.match(refused.body.error, /Cannot read the filter/);
});

test('paging by time: before is exclusive, inclusive=true also gives that time; history by actor; media records', async () => {
  const { ownerToken } = await setUp([]);
  const entries = Array.from({ length: 52 }, (_, i) => ({ id: `a${i}`, activityName: 'kick', actor: { publicKey: i % 2 ? mod.publicKey : owner.publicKey }, target: null, timestamp: at(i < 50 ? 10 : i) }));
  await server.control('POST', '/audit', { entries });
  const history = (query: string) => server.api('GET', `/log-browser/history${query}`, { token: ownerToken }).then((a) => a.body as { id: string }[]);
  const first = await history('');
  assert.equal(first.length, 50);
  assert.deepEqual(first.slice(0, 2).map((e) => e.id), ['a51', 'a50']);
  assert.equal((await history(`?before=${at(10)}`)).length, 0);
  assert.equal((await history(`?before=${at(10)}&inclusive=true`)).length, 50);
  const byMod = await history(`?actorPublicKey=${encodeURIComponent(mod.publicKey)}`);
  assert.equal(byMod.length, 26);

  await server.control('POST', '/log-browser/media', {
    files: [
      { id: 'f1', url: '/uploads/media/a.png', mimeType: 'image/png', sizeBytes: 1536, uploaderKey: tess.publicKey, createdAt: at(1) },
      { id: 'f2', url: '/uploads/media/b.txt', mimeType: 'text/plain', sizeBytes: 10, uploaderKey: mod.publicKey, createdAt: at(2) },
    ],
  });
  const media = await server.api('GET', `/log-browser/media?uploaderKey=${encodeURIComponent(tess.publicKey)}`, { token: ownerToken });
  assert.deepEqual(media.body, [{ id: 'f1', url: '/uploads/media/a.png', mimeType: 'image/png', sizeBytes: 1536, uploaderKey: tess.publicKey, createdAt: at(1) }]);
});
