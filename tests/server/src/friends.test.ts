import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { signedText } from './signatures.ts';
import { makeIdentity, signText, TestServer, type Identity } from './testSupport.ts';

let server: TestServer;
before(async () => {
  server = await TestServer.start();
});
after(() => server.stop());
beforeEach(() => server.control('POST', '/reset'));

test('a friend request, its acceptance and an unfriend push the socket messages to the other side', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken, bobToken] = await server.members(alice, bob);
  const aliceSocket = await server.socket(aliceToken!);
  const bobSocket = await server.socket(bobToken!);

  const sent = await server.api('POST', '/friends/request', { token: aliceToken, body: { recipientPublicKey: bob.publicKey } });
  assert.equal(sent.status, 200);
  assert.equal(sent.body.recipientId, bob.publicKey);
  assert.equal(typeof sent.body.createdAt, 'string');

  const received = await bobSocket.next('FRIEND_REQUEST_RECEIVED');
  assert.equal(received.id, sent.body.id);
  assert.equal(received.requesterId, alice.publicKey);
  assert.equal(received.requesterUsername, 'alice');
  assert.equal(received.createdAt, sent.body.createdAt);

  const lists = await server.api('GET', '/friends/requests', { token: bobToken });
  assert.equal(lists.body.incoming.length, 1);
  assert.equal(lists.body.incoming[0].requesterEncryptionPublicKey, alice.encryptionPublicKey);
  assert.deepEqual(lists.body.outgoing, []);
  const aliceLists = await server.api('GET', '/friends/requests', { token: aliceToken });
  assert.equal(aliceLists.body.outgoing[0].recipientUsername, 'bob');

  // Only the recipient can accept.
  assert.equal((await server.api('POST', `/friends/requests/${sent.body.id}/accept`, { token: aliceToken })).status, 404);
  const accepted = await server.api('POST', `/friends/requests/${sent.body.id}/accept`, { token: bobToken });
  assert.equal(accepted.status, 200);
  assert.equal(accepted.body.requesterUsername, 'alice');
  assert.equal(accepted.body.requesterEncryptionPublicKey, alice.encryptionPublicKey);
  assert.equal(typeof accepted.body.since, 'string');

  const acceptedEvent = await aliceSocket.next('FRIEND_REQUEST_ACCEPTED');
  assert.equal(acceptedEvent.recipientId, bob.publicKey);
  assert.equal(acceptedEvent.recipientUsername, 'bob');
  assert.equal(acceptedEvent.recipientEncryptionPublicKey, bob.encryptionPublicKey);
  assert.equal(acceptedEvent.since, accepted.body.since);

  const friends = await server.api('GET', '/friends', { token: aliceToken });
  assert.deepEqual(friends.body, [
    { publicKey: bob.publicKey, username: 'bob', pfp: null, encryptionPublicKey: bob.encryptionPublicKey, since: accepted.body.since },
  ]);

  const unfriend = await server.api('POST', `/friends/unfriend/${encodeURIComponent(bob.publicKey)}`, { token: aliceToken });
  assert.equal(unfriend.status, 200);
  assert.deepEqual(await bobSocket.next('FRIEND_REMOVED'), { type: 'FRIEND_REMOVED', publicKey: alice.publicKey });
  assert.deepEqual((await server.api('GET', '/friends', { token: bobToken })).body, []);
  aliceSocket.close();
  bobSocket.close();
});

test('duplicate, self and unknown-user requests are refused with {error}', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken, bobToken] = await server.members(alice, bob);
  const send = (token: string, key: string) =>
    server.api('POST', '/friends/request', { token, body: { recipientPublicKey: key } });
  assert.equal((await send(aliceToken!, bob.publicKey)).status, 200);
  const again = await send(aliceToken!, bob.publicKey);
  assert.equal(again.status, 409);
  assert.equal(typeof again.body.error, 'string');
  assert.equal((await send(bobToken!, alice.publicKey)).status, 409);
  assert.equal((await send(aliceToken!, alice.publicKey)).status, 400);
  assert.equal((await send(aliceToken!, makeIdentity().publicKey)).status, 404);
});

test('rejecting removes the request; blocking ends the friendship and is listed', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken, bobToken] = await server.members(alice, bob);
  const sent = await server.api('POST', '/friends/request', { token: aliceToken, body: { recipientPublicKey: bob.publicKey } });
  assert.equal((await server.api('POST', `/friends/requests/${sent.body.id}/reject`, { token: bobToken })).status, 200);
  assert.deepEqual((await server.api('GET', '/friends/requests', { token: aliceToken })).body, { incoming: [], outgoing: [] });

  await server.control('POST', '/seed', { friends: [{ a: alice.publicKey, b: bob.publicKey }] });
  const bobSocket = await server.socket(bobToken!);
  assert.equal((await server.api('POST', `/friends/block/${bob.publicKey}`, { token: aliceToken })).status, 200);
  await bobSocket.next('FRIEND_REMOVED');
  const blocked = await server.api('GET', '/friends/blocked', { token: aliceToken });
  assert.equal(blocked.body[0].publicKey, bob.publicKey);
  const refused = await server.api('POST', '/friends/request', { token: bobToken, body: { recipientPublicKey: alice.publicKey } });
  assert.equal(refused.status, 403);
  assert.equal((await server.api('POST', `/friends/unblock/${bob.publicKey}`, { token: aliceToken })).status, 200);
  assert.deepEqual((await server.api('GET', '/friends/blocked', { token: aliceToken })).body, []);
  bobSocket.close();
});

function dm(sender: Identity, recipient: Identity, content: string, timestamp = new Date().toISOString()) {
  return {
    senderId: sender.publicKey,
    recipientId: recipient.publicKey,
    timestamp,
    content,
    signature: signText(sender, signedText.directMessage(recipient.publicKey, timestamp, content)),
  };
}

test('a relayed direct message is checked, stored as posted and pushed to both parties', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken, bobToken] = await server.members(alice, bob);
  const body = dm(alice, bob, 'c2VhbGVk:with:colons');
  assert.equal((await server.api('POST', '/relay/dm', { token: aliceToken, body })).status, 403, 'not friends yet');

  await server.control('POST', '/seed', { friends: [{ a: alice.publicKey, b: bob.publicKey }] });
  const aliceSocket = await server.socket(aliceToken!);
  const bobSocket = await server.socket(bobToken!);
  const sent = await server.api('POST', '/relay/dm', { token: aliceToken, body });
  assert.equal(sent.status, 200);
  assert.equal(typeof sent.body.id, 'number');
  assert.deepEqual({ ...sent.body, id: undefined }, { ...body, id: undefined });
  for (const socket of [aliceSocket, bobSocket]) {
    assert.deepEqual(await socket.next('DIRECT_MESSAGE'), { type: 'DIRECT_MESSAGE', ...sent.body });
  }

  // Wrong compositions: signed without "dm:", or over the sender's own key.
  const bad1 = { ...body, signature: signText(alice, `${bob.publicKey}:${body.timestamp}:${body.content}`) };
  const bad2 = { ...body, signature: signText(alice, `dm:${alice.publicKey}:${body.timestamp}:${body.content}`) };
  for (const bad of [bad1, bad2]) {
    const answer = await server.api('POST', '/relay/dm', { token: aliceToken, body: bad });
    assert.equal(answer.status, 400);
    assert.equal(typeof answer.body.error, 'string');
  }
  // Posting as someone else.
  assert.equal((await server.api('POST', '/relay/dm', { token: bobToken, body })).status, 403);

  const readState = await server.api('GET', '/me/dm-read-state', { token: bobToken });
  assert.deepEqual(readState.body, { [alice.publicKey]: { unreadCount: 1 } });
  await server.api('POST', `/relay/dm/${encodeURIComponent(alice.publicKey)}/read`, { token: bobToken });
  assert.deepEqual((await server.api('GET', '/me/dm-read-state', { token: bobToken })).body, {
    [alice.publicKey]: { unreadCount: 0 },
  });
  aliceSocket.close();
  bobSocket.close();
});

test('direct-message history pages: newest 50, before, since', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken] = await server.members(alice, bob);
  await server.control('POST', '/seed', { friends: [{ a: alice.publicKey, b: bob.publicKey }] });
  const base = Date.parse('2026-01-01T00:00:00.000Z');
  const stamp = (i: number) => new Date(base + i * 1000).toISOString();
  await server.control('POST', '/seed', {
    directMessages: Array.from({ length: 60 }, (_, i) =>
      i % 2 ? dm(bob, alice, `m${i}`, stamp(i)) : dm(alice, bob, `m${i}`, stamp(i)),
    ),
  });
  const history = (query: string) =>
    server.api('GET', `/relay/dm-history?me=${encodeURIComponent(alice.publicKey)}&with=${encodeURIComponent(bob.publicKey)}${query}`, {
      token: aliceToken,
    });
  const newest = await history('');
  assert.equal(newest.body.length, 50);
  assert.equal(newest.body[0].content, 'm10');
  assert.equal(newest.body[49].content, 'm59');
  const older = await history(`&before=${encodeURIComponent(stamp(10))}`);
  assert.deepEqual(
    older.body.map((m: { content: string }) => m.content),
    Array.from({ length: 10 }, (_, i) => `m${i}`),
  );
  const since = await history(`&since=${encodeURIComponent(stamp(57))}`);
  assert.deepEqual(since.body.map((m: { content: string }) => m.content), ['m58', 'm59']);
  const someoneElse = await server.api('GET', `/relay/dm-history?me=${bob.publicKey}&with=${alice.publicKey}`, { token: aliceToken });
  assert.equal(someoneElse.status, 403);
});
