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

async function isMember(identity: Identity): Promise<boolean> {
  const state = await server.control('GET', '/state');
  return state.members.some((m: { publicKey: string }) => m.publicKey === identity.publicKey);
}

function postMessage(identity: Identity, token: string) {
  const timestamp = new Date().toISOString();
  return server.api('POST', '/messages', {
    token,
    body: {
      roomId: 'general',
      content: 'still here?',
      timestamp,
      tempId: Date.now(),
      replyToId: null,
      userId: identity.publicKey,
      senderName: identity.username,
      signature: signText(identity, signedText.channelMessage('general', timestamp, 'still here?')),
    },
  });
}

test('kick ends the membership and sends KICKED to that user only, closing nothing', async () => {
  const owner = makeIdentity('owner');
  const alice = makeIdentity('alice');
  const [ownerToken, aliceToken] = await server.members(owner, alice);
  await server.control('POST', '/seed', { channels: [{ id: 'general', name: 'general', type: 'text' }] });
  const ownerSocket = await server.socket(ownerToken!);
  const aliceSocket = await server.socket(aliceToken!);

  assert.deepEqual(await server.control('POST', '/members/kick', { publicKey: alice.publicKey }), { delivered: 1 });
  assert.deepEqual(await aliceSocket.next('KICKED'), { type: 'KICKED' });
  assert.equal(await ownerSocket.none('KICKED'), true);
  assert.equal(await isMember(alice), false);
  assert.equal(aliceSocket.ws.readyState, aliceSocket.ws.OPEN, 'the socket stays open');
  assert.equal((await postMessage(alice, aliceToken!)).status, 403);

  // A kicked user may ask to join again.
  assert.deepEqual((await server.join(alice)).body, { status: 'active' });
  assert.equal(await isMember(alice), true);

  const stranger = makeIdentity('stranger');
  const notMember = await fetch(`${server.chat.controlUrl}/members/kick`, {
    method: 'POST',
    body: JSON.stringify({ publicKey: stranger.publicKey }),
  });
  assert.equal(notMember.status, 404);
  const ownerKick = await fetch(`${server.chat.controlUrl}/members/kick`, {
    method: 'POST',
    body: JSON.stringify({ publicKey: owner.publicKey }),
  });
  assert.equal(ownerKick.status, 409);
  ownerSocket.close();
  aliceSocket.close();
});

test('ban ends the membership, sends BANNED and refuses later joins and logins', async () => {
  const owner = makeIdentity('owner');
  const alice = makeIdentity('alice');
  const [ownerToken, aliceToken] = await server.members(owner, alice);
  const ownerSocket = await server.socket(ownerToken!);
  const aliceSocket = await server.socket(aliceToken!);

  const answer = await server.control('POST', '/members/ban', { publicKey: alice.publicKey, reason: 'spam' });
  assert.deepEqual(answer, { delivered: 1 });
  assert.deepEqual(await aliceSocket.next('BANNED'), { type: 'BANNED' });
  assert.equal(await ownerSocket.none('BANNED'), true);
  assert.equal(await isMember(alice), false);

  const join = await server.join(alice);
  assert.equal(join.body.status, 'banned');
  assert.equal(join.body.reason, 'spam');
  await assert.rejects(server.login(alice));

  // A key that never joined can be banned ahead of time, without a reason.
  const bob = makeIdentity('bob');
  assert.deepEqual(await server.control('POST', '/members/ban', { publicKey: bob.publicKey }), { delivered: 0 });
  const bobJoin = await server.join(bob);
  assert.equal(bobJoin.body.status, 'banned');
  assert.equal(bobJoin.body.reason, null);
  ownerSocket.close();
  aliceSocket.close();
});

test('approving a join request tells the other members, and nothing to the newcomer', async () => {
  const owner = makeIdentity('owner');
  const [ownerToken] = await server.members(owner);
  await server.control('POST', '/seed', { joinPolicy: 'approval' });
  const ownerSocket = await server.socket(ownerToken!);

  const alice = makeIdentity('alice');
  assert.deepEqual((await server.join(alice)).body, { status: 'awaiting_to_join' });
  // Even with a socket open while pending, the newcomer hears nothing of the approval.
  const aliceSocket = await server.socket(await server.login(alice));
  await server.control('POST', '/join-requests/approve', { publicKey: alice.publicKey });
  const joined = await ownerSocket.next('MEMBER_JOINED');
  assert.deepEqual(Object.keys(joined.member).sort(), ['joinedAt', 'pfp', 'publicKey', 'role', 'username']);
  assert.equal(joined.member.publicKey, alice.publicKey);
  assert.equal(joined.member.username, 'alice');
  assert.equal(joined.member.role, 'member');
  assert.equal(await aliceSocket.none('MEMBER_JOINED'), true);
  const others = aliceSocket.received.filter((m) => !['PRESENCE_SNAPSHOT', 'STATUS_CHANGED'].includes(m.type));
  assert.deepEqual(others, [], 'nothing about the approval reaches the newcomer');
  assert.deepEqual((await server.join(alice)).body, { status: 'active' });

  // announce: false approves silently.
  const bob = makeIdentity('bob');
  await server.join(bob);
  await server.control('POST', '/join-requests/approve', { publicKey: bob.publicKey, announce: false });
  assert.equal(await ownerSocket.none('MEMBER_JOINED'), true);
  assert.deepEqual((await server.join(bob)).body, { status: 'active' });
  ownerSocket.close();
  aliceSocket.close();
});

test('MEMBER_JOINED and PROFILE_UPDATED reach members only', async () => {
  const owner = makeIdentity('owner');
  const [ownerToken] = await server.members(owner);
  const ownerSocket = await server.socket(ownerToken!);
  const outsider = makeIdentity('outsider');
  const { token: outsiderToken } = await server.control('POST', '/tokens/issue', { publicKey: outsider.publicKey });
  const outsiderSocket = await server.socket(outsiderToken);

  const alice = makeIdentity('alice');
  assert.deepEqual((await server.join(alice)).body, { status: 'active' });
  assert.equal((await ownerSocket.next('MEMBER_JOINED')).member.publicKey, alice.publicKey);
  assert.equal(await outsiderSocket.none('MEMBER_JOINED'), true);

  const aliceToken = await server.login(alice);
  assert.equal((await server.api('PATCH', '/profile', { token: aliceToken, body: { username: 'Alice' } })).status, 200);
  assert.deepEqual(await ownerSocket.next('PROFILE_UPDATED'), { type: 'PROFILE_UPDATED', publicKey: alice.publicKey });
  assert.equal(await outsiderSocket.none('PROFILE_UPDATED'), true);
  ownerSocket.close();
  outsiderSocket.close();
});
