import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { makeIdentity, signText, TestServer } from './testSupport.ts';

let server: TestServer;
before(async () => {
  server = await TestServer.start({ ownerToken: 'owner-secret' });
});
after(() => server.stop());
beforeEach(() => server.control('POST', '/reset'));

async function withOwner() {
  const owner = makeIdentity('owner');
  await server.control('POST', '/seed', { members: [{ publicKey: owner.publicKey, username: 'owner', role: 'owner' }] });
  return owner;
}

test('a server without owner asks for the owner token until the right one is given', async () => {
  const alice = makeIdentity('alice');
  const first = await server.join(alice);
  assert.equal(first.body.requiresToken, true);
  assert.equal(typeof first.body.error, 'string');

  const wrong = await server.join(alice, { ownerToken: 'guess' });
  assert.ok(wrong.status >= 400 && wrong.status < 500);
  assert.equal(typeof wrong.body.error, 'string');
  assert.equal(wrong.body.requiresToken, undefined);

  const right = await server.join(alice, { ownerToken: 'owner-secret' });
  assert.equal(right.status, 200);
  assert.equal(right.body.status, 'active');
  const state = await server.control('GET', '/state');
  assert.equal(state.owner, alice.publicKey);
  assert.equal(state.ownerToken, null);

  // The token is spent: the next newcomer simply joins under the open policy.
  const bob = makeIdentity('bob');
  assert.equal((await server.join(bob, { ownerToken: 'owner-secret' })).body.status, 'active');
  assert.equal((await server.control('GET', '/state')).owner, alice.publicKey);
});

test('the open policy makes a newcomer active and announces MEMBER_JOINED', async () => {
  const owner = await withOwner();
  const ownerSocket = await server.socket(await server.login(owner));
  const alice = makeIdentity('alice');
  const answer = await server.join(alice);
  assert.equal(answer.status, 200);
  assert.deepEqual(answer.body, { status: 'active' });
  const joined = await ownerSocket.next('MEMBER_JOINED');
  assert.equal(joined.member.publicKey, alice.publicKey);
  assert.equal(joined.member.username, 'alice');
  assert.equal(joined.member.role, 'member');
  assert.equal(typeof joined.member.joinedAt, 'string');
  ownerSocket.close();

  // Joining again is harmless and still "active".
  assert.deepEqual((await server.join(alice)).body, { status: 'active' });
});

test('the approval policy puts a newcomer on the waiting list until approved', async () => {
  await withOwner();
  await server.control('POST', '/seed', { joinPolicy: 'approval' });
  const alice = makeIdentity('alice');
  assert.deepEqual((await server.join(alice)).body, { status: 'awaiting_to_join' });
  assert.deepEqual((await server.join(alice)).body, { status: 'awaiting_to_join' });
  await server.control('POST', '/join-requests/approve', { publicKey: alice.publicKey });
  assert.deepEqual((await server.join(alice)).body, { status: 'active' });
});

test('a denied or banned user gets that status (with the ban reason)', async () => {
  await withOwner();
  const denied = makeIdentity('denied');
  const banned = makeIdentity('banned');
  await server.control('POST', '/seed', {
    denied: [denied.publicKey],
    bans: [{ publicKey: banned.publicKey, reason: 'spam' }],
  });
  const d = await server.join(denied);
  assert.equal(d.body.status, 'denied');
  assert.equal(typeof d.body.error, 'string');
  const b = await server.join(banned);
  assert.equal(b.body.status, 'banned');
  assert.equal(b.body.reason, 'spam');
});

test('the rate limit answers 429 and can be switched off', async () => {
  await withOwner();
  const alice = makeIdentity('alice');
  await server.control('POST', '/join-rate-limit', { max: 0 });
  const limited = await server.join(alice);
  assert.equal(limited.status, 429);
  await server.control('POST', '/join-rate-limit', { max: 2, windowMs: 60_000 });
  assert.equal((await server.join(alice)).status, 200);
  assert.equal((await server.join(alice)).status, 200);
  assert.equal((await server.join(alice)).status, 429);
  await server.control('POST', '/join-rate-limit', { max: null });
  assert.equal((await server.join(alice)).status, 200);
});

test('a join signed over the wrong text is refused', async () => {
  await withOwner();
  const alice = makeIdentity('alice');
  const timestamp = new Date().toISOString();
  const body = server.joinBody(alice, { timestamp, signature: signText(alice, `join:${alice.publicKey}`) });
  const answer = await server.api('POST', '/join', { body });
  assert.equal(answer.status, 401);
  assert.equal(typeof answer.body.error, 'string');
  assert.equal((await server.control('GET', '/state')).members.length, 1);
});

test('a join with a stale timestamp is refused', async () => {
  await withOwner();
  const alice = makeIdentity('alice');
  const timestamp = new Date(Date.now() - 60 * 60_000).toISOString();
  const answer = await server.join(alice, { timestamp, signature: signText(alice, `join:${alice.publicKey}:${timestamp}`) });
  assert.equal(answer.status, 401);
});

test('leaving removes the membership', async () => {
  await withOwner();
  const alice = makeIdentity('alice');
  await server.join(alice);
  const token = await server.login(alice);
  assert.equal((await server.api('POST', '/leave', { token })).status, 200);
  const state = await server.control('GET', '/state');
  assert.equal(state.members.some((m: { publicKey: string }) => m.publicKey === alice.publicKey), false);
  assert.equal((await server.api('POST', '/leave')).status, 401);
});
