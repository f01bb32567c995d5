import assert from 'node:assert/strict';
import { test } from 'node:test';

import { GROUPED_CHANNELS as CHANNELS, GROUPS, makeIdentity, serverForFile, type TestSocket } from './testSupport.ts';

const server = serverForFile();

interface Room {
  ownerToken: string;
  memberToken: string;
  ownerSocket: TestSocket;
  memberSocket: TestSocket;
}

/** An owner and a plain member with sockets open, on a server with the channels above. */
async function room(): Promise<Room> {
  const [ownerToken, memberToken] = await server.members(makeIdentity('owner'), makeIdentity('member'));
  await server.control('POST', '/seed', { groups: GROUPS, channels: CHANNELS });
  return {
    ownerToken: ownerToken!,
    memberToken: memberToken!,
    ownerSocket: await server.socket(ownerToken!),
    memberSocket: await server.socket(memberToken!),
  };
}

async function channels(token: string) {
  return (await server.api('GET', '/channels', { token })).body as { id: string; name: string; groupId?: string; position: number }[];
}

test('creating a channel puts it last in its group and announces it to every member', async () => {
  const { ownerToken, memberSocket } = await room();
  const answer = await server.api('POST', '/channels', { token: ownerToken, body: { name: '  news ', type: 'text', groupId: 'g-text' } });
  assert.equal(answer.status, 200);
  assert.deepEqual({ ...answer.body, id: undefined }, { id: undefined, name: 'news', type: 'text', groupId: 'g-text', position: 2 });
  const event = await memberSocket.next('CHANNEL_CREATED');
  assert.deepEqual(event.channel, answer.body);
  assert.deepEqual((await channels(ownerToken)).map((c) => c.name), ['general', 'Lounge', 'random', 'news']);
});

test('a channel may be created without a group, and under a name already in use', async () => {
  const { ownerToken } = await room();
  const answer = await server.api('POST', '/channels', { token: ownerToken, body: { name: 'general', type: 'voice' } });
  assert.equal(answer.status, 200);
  assert.equal(answer.body.groupId, undefined);
  assert.equal(answer.body.type, 'voice');
});

test('renaming announces the new name; deleting removes the channel and announces it', async () => {
  const { ownerToken, memberSocket } = await room();
  assert.equal((await server.api('PATCH', '/channels/random', { token: ownerToken, body: { name: 'off-topic' } })).status, 200);
  assert.deepEqual(await memberSocket.next('CHANNEL_UPDATED'), { type: 'CHANNEL_UPDATED', channel: { id: 'random', name: 'off-topic' } });
  assert.equal((await server.api('DELETE', '/channels/random', { token: ownerToken })).status, 200);
  assert.deepEqual(await memberSocket.next('CHANNEL_DELETED'), { type: 'CHANNEL_DELETED', channelId: 'random' });
  assert.deepEqual((await channels(ownerToken)).map((c) => c.id), ['general', 'lounge']);
});

test('moving puts the channel last in the other group and announces the whole channel', async () => {
  const { ownerToken, memberSocket } = await room();
  assert.equal((await server.api('PATCH', '/channels/general/move', { token: ownerToken, body: { groupId: 'g-voice' } })).status, 200);
  const event = await memberSocket.next('CHANNEL_UPDATED');
  assert.deepEqual(event.channel, { id: 'general', name: 'general', type: 'text', groupId: 'g-voice', position: 1 });
});

test('each change needs its permission', async () => {
  const { memberToken, memberSocket } = await room();
  const tries: [string, string, unknown][] = [
    ['POST', '/channels', { name: 'x', type: 'text' }],
    ['PATCH', '/channels/general', { name: 'x' }],
    ['DELETE', '/channels/general', undefined],
    ['PATCH', '/channels/general/move', { groupId: 'g-voice' }],
  ];
  for (const [method, path, body] of tries) {
    const answer = await server.api(method, path, { token: memberToken, body });
    assert.equal(answer.status, 403, `${method} ${path}`);
    assert.match(answer.body.error, /^Missing permission /);
  }
  assert.equal(await memberSocket.none('CHANNEL_CREATED'), true);
  assert.equal((await channels(memberToken)).length, 3);
});

test('a member given the channel permissions may use them', async () => {
  const owner = makeIdentity('owner');
  const editor = makeIdentity('editor');
  const [, editorToken] = await server.members(owner, editor);
  await server.control('POST', '/seed', {
    groups: GROUPS,
    channels: CHANNELS,
    members: [{ publicKey: editor.publicKey, permissions: ['create_channel', 'rename_channel'] }],
  });
  assert.equal((await server.api('POST', '/channels', { token: editorToken, body: { name: 'x', type: 'text' } })).status, 200);
  assert.equal((await server.api('PATCH', '/channels/general', { token: editorToken, body: { name: 'y' } })).status, 200);
  assert.equal((await server.api('DELETE', '/channels/general', { token: editorToken })).status, 403);
});

test('bad input is refused with a reason', async () => {
  const { ownerToken } = await room();
  const tries: [string, string, unknown, number, RegExp][] = [
    ['POST', '/channels', { name: '   ', type: 'text' }, 400, /name/],
    ['POST', '/channels', { name: 'x', type: 'video' }, 400, /type/],
    ['POST', '/channels', { name: 'x'.repeat(101), type: 'text' }, 400, /too long/],
    ['POST', '/channels', { name: 'x', type: 'text', groupId: 'nope' }, 404, /group/],
    ['PATCH', '/channels/nope', { name: 'x' }, 404, /Channel not found/],
    ['DELETE', '/channels/nope', undefined, 404, /Channel not found/],
    ['PATCH', '/channels/general/move', { groupId: 'nope' }, 404, /group/],
  ];
  for (const [method, path, body, status, error] of tries) {
    const answer = await server.api(method, path, { token: ownerToken, body });
    assert.equal(answer.status, status, `${method} ${path} ${JSON.stringify(body)}`);
    assert.match(answer.body.error, error);
  }
});
