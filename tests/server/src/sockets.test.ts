import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { WebSocket } from 'ws';

import { makeIdentity, TestServer } from './testSupport.ts';

let server: TestServer;
before(async () => {
  server = await TestServer.start();
});
after(() => server.stop());
beforeEach(() => server.control('POST', '/reset'));

test('an unknown or revoked token is refused at the upgrade with HTTP 401', async () => {
  assert.equal(await server.upgradeStatus('not-a-token'), 401);
  const [token] = await server.members(makeIdentity('alice'));
  assert.equal(await server.upgradeStatus(token!), 101);
  await server.control('POST', '/tokens/revoke', { token });
  assert.equal(await server.upgradeStatus(token!), 401);
  const { entries } = await server.control('GET', '/log');
  const refused = entries.filter((e: { kind: string; event?: string }) => e.kind === 'socket' && e.event === 'refused');
  assert.equal(refused.length, 2);
});

test('upgrades from any origin are accepted', async () => {
  const [token] = await server.members(makeIdentity('alice'));
  const ws = new WebSocket(server.socketUrl(token!), { origin: 'vostral://localhost' });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  ws.close();
});

test('HEARTBEAT is answered with HEARTBEAT_ACK, and the answer can be switched off', async () => {
  const alice = makeIdentity('alice');
  const [token] = await server.members(alice);
  const socket = await server.socket(token!);
  socket.send({ type: 'HEARTBEAT' });
  assert.deepEqual(await socket.next('HEARTBEAT_ACK'), { type: 'HEARTBEAT_ACK' });

  await server.control('POST', '/heartbeats', { answer: false });
  socket.send({ type: 'HEARTBEAT' });
  assert.equal(await socket.none('HEARTBEAT_ACK', 300), true);

  await server.control('POST', '/heartbeats', { answer: true });
  socket.send({ type: 'HEARTBEAT' });
  await socket.next('HEARTBEAT_ACK');
  socket.close();

  const { entries } = await server.control('GET', '/log');
  const socketEvents = entries.filter(
    (e: { kind: string; publicKey?: string }) => e.kind === 'socket' && e.publicKey === alice.publicKey,
  );
  const opened = socketEvents.find((e: { event: string }) => e.event === 'open');
  assert.equal(opened.publicKey, alice.publicKey);
  const up = socketEvents.filter((e: { event: string; direction?: string }) => e.event === 'message' && e.direction === 'up');
  assert.equal(up.length, 3);
  assert.deepEqual(up[0].message, { type: 'HEARTBEAT' });
});

test('TYPING is relayed to the other users and SET_STATUS becomes STATUS_CHANGED for everyone', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken, bobToken] = await server.members(alice, bob);
  const a = await server.socket(aliceToken!);
  const b = await server.socket(bobToken!);
  a.send({ type: 'TYPING', username: 'alice', channelId: 'general' });
  const typing = await b.next('TYPING');
  assert.equal(typing.channelId, 'general');
  assert.equal(typing.username, 'alice');
  assert.equal(await a.none('TYPING', 200), true);

  a.received.length = 0;
  b.received.length = 0;
  a.send({ type: 'SET_STATUS', status: 'do_not_disturb' });
  for (const socket of [a, b]) {
    assert.deepEqual(await socket.next('STATUS_CHANGED'), {
      type: 'STATUS_CHANGED',
      publicKey: alice.publicKey,
      status: 'do_not_disturb',
    });
  }
  const presence = await server.api('GET', '/presence', { token: bobToken });
  assert.equal(presence.body[alice.publicKey], 'do_not_disturb');
  a.close();
  b.close();
});

test('sockets can be refused per key or for everyone', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken, bobToken] = await server.members(alice, bob);
  await server.control('POST', '/sockets/refuse', { publicKey: alice.publicKey, refuse: true });
  assert.notEqual(await server.upgradeStatus(aliceToken!), 101);
  assert.equal(await server.upgradeStatus(bobToken!), 101);
  await server.control('POST', '/sockets/refuse', { refuse: true });
  assert.notEqual(await server.upgradeStatus(bobToken!), 101);
  await server.control('POST', '/sockets/refuse', { refuse: false });
  assert.equal(await server.upgradeStatus(aliceToken!), 101);
});

test('sockets can be closed with a chosen code, or cut without a close frame', async () => {
  const alice = makeIdentity('alice');
  const [token] = await server.members(alice);
  const first = await server.socket(token!);
  await server.control('POST', '/sockets/close', { publicKey: alice.publicKey, code: 4001, reason: 'test' });
  assert.deepEqual(await first.closed, { code: 4001, reason: 'test' });

  const second = await server.socket(token!);
  await server.control('POST', '/sockets/close', { code: 1006 });
  assert.equal((await second.closed).code, 1006);

  const log = await server.control('GET', '/log');
  const closes = log.entries.filter(
    (e: { event?: string; publicKey?: string }) => e.event === 'close' && e.publicKey === alice.publicKey,
  );
  assert.deepEqual(closes.map((e: { code: number }) => e.code).sort(), [1006, 4001]);
});

test('any message can be pushed to one user or to everyone', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken, bobToken] = await server.members(alice, bob);
  const a = await server.socket(aliceToken!);
  const b = await server.socket(bobToken!);
  const one = await server.control('POST', '/emit', { publicKey: bob.publicKey, message: { type: 'KICKED' } });
  assert.equal(one.delivered, 1);
  await b.next('KICKED');
  assert.equal(await a.none('KICKED', 200), true);
  const all = await server.control('POST', '/emit', { message: { type: 'EMOJIS_UPDATED' } });
  assert.equal(all.delivered, 2);
  await a.next('EMOJIS_UPDATED');
  await b.next('EMOJIS_UPDATED');
  // A string goes out as it is, so malformed frames can be tested.
  await server.control('POST', '/emit', { publicKey: alice.publicKey, message: 'not json {' });
  await new Promise((resolve) => setTimeout(resolve, 100));
  assert.ok(a.received.includes('not json {'));
  // A burst goes out in order within one request; delivered counts every copy sent.
  const burst = await server.control('POST', '/emit', {
    publicKey: alice.publicKey,
    messages: [{ type: 'TYPING', n: 1 }, { type: 'TYPING', n: 2 }, { type: 'TYPING', n: 3 }],
  });
  assert.equal(burst.delivered, 3);
  for (const n of [1, 2, 3]) assert.equal((await a.next('TYPING')).n, n);
  a.close();
  b.close();
});
