import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';

import { signedText } from './signatures.ts';
import { makeIdentity, signText, TestServer } from './testSupport.ts';

let server: TestServer;
before(async () => {
  server = await TestServer.start();
});
after(() => server.stop());
beforeEach(() => server.control('POST', '/reset'));

const ORIGIN = 'vostral://localhost';

test('a CORS preflight gets 204 with the origin echoed and the allowed headers and methods', async () => {
  const answer = await server.api('OPTIONS', '/friends', {
    headers: { Origin: ORIGIN, 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'authorization' },
  });
  assert.equal(answer.status, 204);
  assert.equal(answer.headers.get('access-control-allow-origin'), ORIGIN);
  assert.equal(answer.headers.get('access-control-allow-headers'), 'Authorization, Content-Type');
  for (const method of ['GET', 'POST', 'PATCH', 'PUT', 'DELETE', 'OPTIONS'])
    assert.match(answer.headers.get('access-control-allow-methods')!, new RegExp(`\\b${method}\\b`));
});

test('errors carry CORS headers too, and an unknown token gets 401 {error}', async () => {
  const unknown = await server.api('GET', '/friends', { token: 'nope', headers: { Origin: ORIGIN } });
  assert.equal(unknown.status, 401);
  assert.equal(typeof unknown.body.error, 'string');
  assert.equal(unknown.headers.get('access-control-allow-origin'), ORIGIN);

  const missing = await server.api('GET', '/channels', { headers: { Origin: ORIGIN } });
  assert.equal(missing.status, 401);
  assert.equal(missing.headers.get('access-control-allow-origin'), ORIGIN);

  const notFound = await server.api('GET', '/no-such-route', { headers: { Origin: ORIGIN } });
  assert.equal(notFound.status, 404);
  assert.equal(notFound.headers.get('access-control-allow-origin'), ORIGIN);
});

test('the routes without a token are the login pair, /join and GET /', async () => {
  const root = await server.api('GET', '/');
  assert.equal(root.status, 200);
  assert.equal(typeof root.body.gifEnabled, 'boolean');
  for (const path of ['/channels', '/channel-groups', '/server-settings', '/presence', '/voice-state', '/me/permissions', '/emojis', '/members', '/me/read-state', '/friends']) {
    assert.equal((await server.api('GET', path)).status, 401, path);
  }
});

test('challenge login gives a token that authorises requests', async () => {
  const alice = makeIdentity('alice');
  const token = await server.login(alice);
  const answer = await server.api('GET', '/friends', { token });
  assert.equal(answer.status, 200);
  assert.deepEqual(answer.body, []);
});

test('a challenge can be answered once only', async () => {
  const alice = makeIdentity('alice');
  const { body } = await server.api('POST', '/auth/challenge', { body: { publicKey: alice.publicKey } });
  const signature = signText(alice, signedText.challenge(body.challenge));
  const first = await server.api('POST', '/auth/verify', { body: { publicKey: alice.publicKey, signature } });
  assert.equal(first.status, 200);
  const second = await server.api('POST', '/auth/verify', { body: { publicKey: alice.publicKey, signature } });
  assert.equal(second.status, 401);
  assert.equal(typeof second.body.error, 'string');
});

test('a challenge is tied to the key that asked for it', async () => {
  const alice = makeIdentity('alice');
  const mallory = makeIdentity('mallory');
  const { body } = await server.api('POST', '/auth/challenge', { body: { publicKey: alice.publicKey } });
  // Mallory signs Alice's challenge with her own key and claims it.
  const signature = signText(mallory, body.challenge);
  const answer = await server.api('POST', '/auth/verify', { body: { publicKey: mallory.publicKey, signature } });
  assert.equal(answer.status, 401);
});

test('a wrong signature is refused and the challenge stays usable', async () => {
  const alice = makeIdentity('alice');
  const { body } = await server.api('POST', '/auth/challenge', { body: { publicKey: alice.publicKey } });
  const bad = await server.api('POST', '/auth/verify', {
    body: { publicKey: alice.publicKey, signature: signText(alice, `${body.challenge}x`) },
  });
  assert.equal(bad.status, 401);
  const good = await server.api('POST', '/auth/verify', {
    body: { publicKey: alice.publicKey, signature: signText(alice, body.challenge) },
  });
  assert.equal(good.status, 200);
});

test('two logins of one key may run at the same time', async () => {
  const alice = makeIdentity('alice');
  const [a, b] = await Promise.all([
    server.api('POST', '/auth/challenge', { body: { publicKey: alice.publicKey } }),
    server.api('POST', '/auth/challenge', { body: { publicKey: alice.publicKey } }),
  ]);
  for (const { body } of [b, a]) {
    const answer = await server.api('POST', '/auth/verify', {
      body: { publicKey: alice.publicKey, signature: signText(alice, body.challenge) },
    });
    assert.equal(answer.status, 200);
  }
});

test('a challenge expires', async () => {
  const alice = makeIdentity('alice');
  const { body } = await server.api('POST', '/auth/challenge', { body: { publicKey: alice.publicKey } });
  await server.control('POST', '/clock', { offsetMs: 10 * 60_000 });
  const answer = await server.api('POST', '/auth/verify', {
    body: { publicKey: alice.publicKey, signature: signText(alice, body.challenge) },
  });
  assert.equal(answer.status, 401);
});

test('a malformed key is refused with 400', async () => {
  const answer = await server.api('POST', '/auth/challenge', { body: { publicKey: 'abc' } });
  assert.equal(answer.status, 400);
  assert.equal(typeof answer.body.error, 'string');
});

test('revoking a token (by token or by key) makes it answer 401', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  const aliceToken = await server.login(alice);
  const bobToken = await server.login(bob);
  assert.deepEqual(await server.control('POST', '/tokens/revoke', { token: aliceToken }), { revoked: 1 });
  assert.equal((await server.api('GET', '/friends', { token: aliceToken })).status, 401);
  assert.equal((await server.api('GET', '/friends', { token: bobToken })).status, 200);
  await server.control('POST', '/tokens/revoke', { publicKey: bob.publicKey });
  assert.equal((await server.api('GET', '/friends', { token: bobToken })).status, 401);
});

test('every request is logged with method, path, query, headers, body and status', async () => {
  const { next } = await server.control('GET', '/log');
  await server.api('POST', '/auth/challenge?x=1', { body: { publicKey: 'abc' }, headers: { Origin: ORIGIN } });
  const { entries } = await server.control('GET', `/log?since=${next}`);
  assert.equal(entries.length, 1);
  const [entry] = entries;
  assert.equal(entry.kind, 'http');
  assert.equal(entry.method, 'POST');
  assert.equal(entry.path, '/auth/challenge');
  assert.deepEqual(entry.query, { x: '1' });
  assert.equal(entry.headers.origin, ORIGIN);
  assert.deepEqual(entry.body, { publicKey: 'abc' });
  assert.equal(entry.status, 400);
  assert.equal(typeof entry.time, 'string');
});
