import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { makeIdentity, TestServer } from './testSupport.ts';

let server: TestServer;
before(async () => {
  server = await TestServer.start();
});
after(() => server.stop());
beforeEach(() => server.control('POST', '/reset'));

test('a scripted status and body replace the real answer once, with CORS headers', async () => {
  const [token] = await server.members(makeIdentity('alice'));
  await server.control('POST', '/script', { method: 'GET', path: '/friends', status: 503, body: { error: 'busy' } });
  const scripted = await server.api('GET', '/friends', { token, headers: { Origin: 'vostral://localhost' } });
  assert.equal(scripted.status, 503);
  assert.deepEqual(scripted.body, { error: 'busy' });
  assert.equal(scripted.headers.get('access-control-allow-origin'), 'vostral://localhost');
  assert.equal((await server.api('GET', '/friends', { token })).status, 200);
});

test('a scripted answer applies before authentication and can be raw text with its own headers', async () => {
  await server.control('POST', '/script', {
    method: 'POST',
    path: '/relay/dm',
    status: 502,
    body: '<html>Bad gateway</html>',
    headers: { 'Content-Type': 'text/html' },
  });
  const answer = await server.api('POST', '/relay/dm', { body: {} });
  assert.equal(answer.status, 502);
  assert.equal(answer.body, '<html>Bad gateway</html>');
  assert.match(answer.headers.get('content-type')!, /text\/html/);
});

test('times: N uses, then the real handler; null stays until cleared', async () => {
  const [token] = await server.members(makeIdentity('alice'));
  await server.control('POST', '/script', { method: 'GET', path: '/channels', status: 500, times: 2 });
  assert.equal((await server.api('GET', '/channels', { token })).status, 500);
  assert.equal((await server.api('GET', '/channels', { token })).status, 500);
  assert.equal((await server.api('GET', '/channels', { token })).status, 200);

  await server.control('POST', '/script', { method: '*', path: '/channel*', status: 418, times: null });
  for (let i = 0; i < 3; i++) assert.equal((await server.api('GET', '/channel-groups', { token })).status, 418);
  await server.control('POST', '/script/clear');
  assert.equal((await server.api('GET', '/channel-groups', { token })).status, 200);
});

test('a delay holds the answer back; without a status the real handler answers', async () => {
  const [token] = await server.members(makeIdentity('alice'));
  await server.control('POST', '/script', { method: 'GET', path: '/channels', delayMs: 300 });
  const started = Date.now();
  const answer = await server.api('GET', '/channels', { token });
  assert.equal(answer.status, 200);
  assert.ok(Date.now() - started >= 280, `answered after ${Date.now() - started} ms`);
});

test('a held request waits for the release, then the real handler answers', async () => {
  const [token] = await server.members(makeIdentity('alice'));
  await server.control('POST', '/script', { method: 'GET', path: '/channels', held: true, times: null });
  let answered = false;
  const pending = server.api('GET', '/channels', { token }).then((answer) => {
    answered = true;
    return answer;
  });
  while ((await server.control('GET', '/script/held')).held === 0) await new Promise((resolve) => setImmediate(resolve));
  assert.equal(answered, false);
  assert.deepEqual(await server.control('POST', '/script/release'), { released: 1 });
  assert.equal((await pending).status, 200);
  // Clearing the rules lets a held request go on as well.
  const second = server.api('GET', '/channels', { token });
  while ((await server.control('GET', '/script/held')).held === 0) await new Promise((resolve) => setImmediate(resolve));
  await server.control('POST', '/script/clear');
  assert.equal((await second).status, 200);
});

test('drop "after-commit" performs the effect and then cuts the connection without an answer', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken] = await server.members(alice, bob);
  await server.control('POST', '/script', { method: 'POST', path: '/friends/request', drop: 'after-commit' });
  await assert.rejects(
    server.api('POST', '/friends/request', { token: aliceToken, body: { recipientPublicKey: bob.publicKey } }),
  );
  const state = await server.control('GET', '/state');
  assert.equal(state.friendRequests.length, 1, 'the request was stored although no answer came');
  const { entries } = await server.control('GET', '/log');
  const entry = entries.find((e: { path: string }) => e.path === '/friends/request');
  assert.equal(entry.dropped, 'after-commit');
  assert.equal(entry.status, null);
});

test('drop "before" cuts the connection and changes nothing', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const [aliceToken] = await server.members(alice, bob);
  await server.control('POST', '/script', { method: 'POST', path: '/friends/request', drop: 'before' });
  await assert.rejects(
    server.api('POST', '/friends/request', { token: aliceToken, body: { recipientPublicKey: bob.publicKey } }),
  );
  assert.equal((await server.control('GET', '/state')).friendRequests.length, 0);
});

test('a rule can match the query too, and the socket upgrade path', async () => {
  const [token] = await server.members(makeIdentity('alice'));
  await server.control('POST', '/script', { method: 'GET', path: '/emojis?v=1', status: 500 });
  assert.equal((await server.api('GET', '/emojis?v=2', { token })).status, 200);
  assert.equal((await server.api('GET', '/emojis?v=1', { token })).status, 500);

  await server.control('POST', '/script', { method: 'GET', path: '/ws', status: 500 });
  assert.equal(await server.upgradeStatus(token!), 500);
  assert.equal(await server.upgradeStatus(token!), 101);
});

test('a malformed rule is refused', async () => {
  const answer = await fetch(`${server.chat.controlUrl}/script`, {
    method: 'POST',
    body: JSON.stringify({ method: 'GET', path: 'no-slash', status: 200 }),
  });
  assert.equal(answer.status, 400);
});

test('repeat answers a list body many times over; chunked leaves the size unsaid', async () => {
  const [token] = await server.members(makeIdentity('alice'));
  const item = { id: 'c', name: 'x', type: 'text' };
  await server.control('POST', '/script', { method: 'GET', path: '/channels', status: 200, body: [item, 1], repeat: 3 });
  const repeated = await fetch(`${server.url}/channels`, { headers: { Authorization: `Bearer ${token}` } });
  const text = await repeated.text();
  assert.equal(repeated.headers.get('content-length'), String(Buffer.byteLength(text)));
  assert.deepEqual(JSON.parse(text), [item, 1, item, 1, item, 1]);

  await server.control('POST', '/script', { method: 'GET', path: '/channels', status: 200, body: [], repeat: 2, chunked: true });
  const chunked = await fetch(`${server.url}/channels`, { headers: { Authorization: `Bearer ${token}` } });
  assert.equal(chunked.headers.get('content-length'), null);
  assert.equal(chunked.headers.get('transfer-encoding'), 'chunked');
  assert.deepEqual(await chunked.json(), []);

  for (const rule of [{ body: { a: 1 }, repeat: 2 }, { body: [], repeat: 0 }, { body: [], chunked: 'yes' }]) {
    const refused = await fetch(`${server.chat.controlUrl}/script`, {
      method: 'POST',
      body: JSON.stringify({ method: 'GET', path: '/channels', status: 200, ...rule }),
    });
    assert.equal(refused.status, 400, JSON.stringify(rule));
  }
});
