import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { makeIdentity, TestServer, type Identity } from './testSupport.ts';

let server: TestServer;
before(async () => {
  server = await TestServer.start();
});
after(() => server.stop());
beforeEach(() => server.control('POST', '/reset'));

const T0 = '2024-05-01T10:00:00.000Z';

/** Alice (owner), Bob and Carol as members, one text channel, one message of Bob's; their tokens and its id. */
async function room(): Promise<{ alice: Identity; bob: Identity; carol: Identity; tokens: string[]; id: number }> {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const carol = makeIdentity('carol');
  const tokens = await server.members(alice, bob, carol);
  const seeded = await server.control('POST', '/seed', {
    channels: [{ id: 'general', name: 'general', type: 'text', position: 0 }],
    messages: [{ roomId: 'general', senderId: bob.publicKey, content: 'first words', timestamp: T0 }],
  });
  return { alice, bob, carol, tokens, id: seeded.messageIds[0] };
}

async function history(token: string): Promise<any[]> {
  return (await server.api('GET', '/chat-history?channel=general', { token })).body;
}

test('the sender edits a message; every member hears it and the replaced versions are listed', async () => {
  const { tokens, id } = await room();
  const [aliceToken, bobToken] = tokens;
  const watcher = await server.socket(aliceToken!);

  assert.equal((await server.api('PATCH', `/messages/${id}`, { token: aliceToken, body: { content: 'not mine' } })).status, 403);
  const first = await server.api('PATCH', `/messages/${id}`, { token: bobToken, body: { content: 'second words' } });
  assert.equal(first.status, 200);
  assert.equal(first.body.content, 'second words');
  const event = await watcher.next('MESSAGE_EDITED');
  assert.deepEqual(event, { type: 'MESSAGE_EDITED', channelId: 'general', id, content: 'second words', editedAt: first.body.editedAt });
  await server.api('PATCH', `/messages/${id}`, { token: bobToken, body: { content: 'third words' } });

  const edits = await server.api('GET', `/messages/${id}/edits`, { token: aliceToken });
  assert.deepEqual(edits.body, {
    edits: [
      { editedAt: T0, content: 'first words' },
      { editedAt: first.body.editedAt, content: 'second words' },
    ],
  });
  const [shown] = await history(aliceToken!);
  assert.equal(shown.content, 'third words');
  assert.equal(typeof shown.editedAt, 'string');

  assert.equal((await server.api('PATCH', `/messages/${id}`, { token: bobToken, body: { content: ' ' } })).status, 400);
  assert.equal((await server.api('PATCH', '/messages/999', { token: bobToken, body: { content: 'x' } })).status, 404);
  assert.deepEqual((await server.api('GET', '/messages/999/edits', { token: bobToken })).status, 404);
  watcher.close();
});

test('the sender or a holder of delete_any_message deletes a message, once', async () => {
  const { carol, tokens, id } = await room();
  const [aliceToken, bobToken, carolToken] = tokens;
  const watcher = await server.socket(bobToken!);

  assert.equal((await server.api('DELETE', `/messages/${id}`, { token: carolToken })).status, 403);
  await server.control('POST', '/seed', { members: [{ publicKey: carol.publicKey, permissions: ['delete_any_message'] }] });
  assert.equal((await server.api('DELETE', `/messages/${id}`, { token: carolToken })).status, 200);
  assert.deepEqual(await watcher.next('MESSAGE_DELETED'), { type: 'MESSAGE_DELETED', channelId: 'general', id });
  assert.equal(typeof (await history(aliceToken!))[0].deletedAt, 'string');

  assert.equal((await server.api('DELETE', `/messages/${id}`, { token: bobToken })).status, 404);
  assert.equal((await server.api('PATCH', `/messages/${id}`, { token: bobToken, body: { content: 'x' } })).status, 404);
  assert.equal((await server.api('POST', `/messages/${id}/react`, { token: bobToken, body: { emoji: '👍' } })).status, 404);
  assert.equal(await watcher.none('MESSAGE_DELETED'), true);
  watcher.close();
});

test('a reaction request adds the caller or takes the caller back', async () => {
  const { alice, bob, tokens, id } = await room();
  const [aliceToken, bobToken] = tokens;
  const watcher = await server.socket(aliceToken!);
  const react = (token: string, emoji: string) => server.api('POST', `/messages/${id}/react`, { token, body: { emoji } });

  const steps: [string, string, string, { emoji: string; count: number; users: string[] }[]][] = [
    [aliceToken!, '👍', 'add', [{ emoji: '👍', count: 1, users: [alice.publicKey] }]],
    [bobToken!, '👍', 'add', [{ emoji: '👍', count: 2, users: [alice.publicKey, bob.publicKey] }]],
    [aliceToken!, ':party:', 'add', [
      { emoji: '👍', count: 2, users: [alice.publicKey, bob.publicKey] },
      { emoji: ':party:', count: 1, users: [alice.publicKey] },
    ]],
    [aliceToken!, '👍', 'remove', [
      { emoji: '👍', count: 1, users: [bob.publicKey] },
      { emoji: ':party:', count: 1, users: [alice.publicKey] },
    ]],
    [bobToken!, '👍', 'remove', [{ emoji: ':party:', count: 1, users: [alice.publicKey] }]],
  ];
  for (const [token, emoji, action, reactions] of steps) {
    const answer = await react(token, emoji);
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.body, { action, reactions });
    const event = await watcher.next('REACTION_UPDATED');
    assert.deepEqual(event, {
      type: 'REACTION_UPDATED',
      channelId: 'general',
      messageId: id,
      emoji,
      userPublicKey: token === aliceToken ? alice.publicKey : bob.publicKey,
      action,
    });
  }
  assert.deepEqual((await history(aliceToken!))[0].reactions, [{ emoji: ':party:', count: 1, users: [alice.publicKey] }]);
  assert.equal((await react(aliceToken!, '')).status, 400);
  watcher.close();
});

test('a scripted delay holds a history answer back', async () => {
  const { tokens } = await room();
  await server.control('POST', '/script', { method: 'GET', path: '/chat-history', delayMs: 200, times: 1 });
  const started = Date.now();
  assert.equal((await history(tokens[0]!)).length, 1);
  assert.ok(Date.now() - started >= 190);
});
