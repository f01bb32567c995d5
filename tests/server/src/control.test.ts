import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createConnection } from 'node:net';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, beforeEach, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { call, makeIdentity, TestServer } from './testSupport.ts';

let server: TestServer;
before(async () => {
  server = await TestServer.start();
});
after(() => server.stop());
beforeEach(() => server.control('POST', '/reset'));

test('the control interface has its own port; its paths do not exist on the server port', async () => {
  assert.notEqual(new URL(server.chat.controlUrl).port, new URL(server.url).port);
  assert.equal(new URL(server.chat.controlUrl).hostname, '127.0.0.1');
  for (const [method, path] of [
    ['GET', '/log'],
    ['GET', '/state'],
    ['POST', '/reset'],
    ['POST', '/seed'],
    ['POST', '/script'],
    ['POST', '/emit'],
  ] as const) {
    const answer = await server.api(method, path, method === 'GET' ? {} : { body: {} });
    assert.equal(answer.status, 404, `${method} ${path} on the server port`);
  }
  assert.equal((await call(server.chat.controlUrl, 'GET', '/state')).status, 200);
});

test('seed validates keys and reports bad input with 400', async () => {
  const answer = await call(server.chat.controlUrl, 'POST', '/seed', { body: { members: [{ publicKey: 'short' }] } });
  assert.equal(answer.status, 400);
  assert.match(answer.body.error, /members\[0\]\.publicKey/);
});

test('seed sets up people, layout and relations; reset returns to the start', async () => {
  const alice = makeIdentity('alice');
  const bob = makeIdentity('bob');
  await server.control('POST', '/seed', {
    name: 'Seeded',
    joinPolicy: 'approval',
    members: [
      { publicKey: alice.publicKey, username: 'alice', role: 'owner' },
      { publicKey: bob.publicKey, username: 'bob', role: 'admin', nickname: 'bobby' },
    ],
    groups: [{ id: 'g1', name: 'Group', position: 0 }],
    channels: [{ id: 'c1', name: 'one', type: 'text', groupId: 'g1', position: 0 }],
    friends: [{ a: alice.publicKey, b: bob.publicKey, since: '2026-01-01T00:00:00.000Z' }],
  });
  const state = await server.control('GET', '/state');
  assert.equal(state.name, 'Seeded');
  assert.equal(state.owner, alice.publicKey);
  assert.equal(state.members.length, 2);
  assert.equal(state.channels[0].id, 'c1');
  assert.equal(state.friendships.length, 1);

  await server.control('POST', '/reset');
  const fresh = await server.control('GET', '/state');
  assert.equal(fresh.members.length, 0);
  assert.equal(fresh.owner, null);
  assert.equal(fresh.ownerToken, 'owner-secret');
});

test('tokens can be issued for tests that skip the login', async () => {
  const alice = makeIdentity('alice');
  const { token } = await server.control('POST', '/tokens/issue', { publicKey: alice.publicKey });
  assert.equal((await server.api('GET', '/friends', { token })).status, 200);
});

test('main.ts prints one JSON line with both addresses, and stops on SIGTERM', async () => {
  const main = join(dirname(fileURLToPath(import.meta.url)), 'main.ts');
  const child = spawn(process.execPath, ['--import', 'tsx', main, '--demo', '--name', 'Line Test'], {
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  try {
    const lines = createInterface({ input: child.stdout! });
    const [line] = (await once(lines, 'line')) as [string];
    const info = JSON.parse(line);
    assert.deepEqual(Object.keys(info).sort(), ['controlUrl', 'url']);
    assert.match(info.url, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.match(info.controlUrl, /^http:\/\/127\.0\.0\.1:\d+$/);
    const root = await call(info.url, 'GET', '/');
    assert.deepEqual(root.body, { gifEnabled: true, name: 'Line Test' });
    const state = await call(info.controlUrl, 'GET', '/state');
    assert.ok(state.body.channels.length >= 4);
    assert.equal(state.body.joinPolicy, 'open');
  } finally {
    child.kill('SIGTERM');
    const [code] = await once(child, 'exit');
    assert.equal(code, 0);
  }
});

test('a request is logged once its body has come, and its entry carries the body', async () => {
  const { next } = await server.control('GET', '/log');
  const body = JSON.stringify({ targetPublicKey: makeIdentity('pat').publicKey, reason: 'spam' });
  const url = new URL(server.url);
  const socket = createConnection({ host: url.hostname, port: Number(url.port) });
  await once(socket, 'connect');
  const half = Math.floor(body.length / 2);
  socket.write(
    `POST /admin/kick HTTP/1.1\r\nHost: ${url.host}\r\nContent-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n${body.slice(0, half)}`,
  );
  const kicks = async () => (await server.control('GET', `/log?since=${next}`)).entries.filter((e: { path?: string }) => e.path === '/admin/kick');
  // The server has the head and half the body: a request still being read is not in the log.
  await new Promise((done) => setTimeout(done, 200));
  assert.deepEqual(await kicks(), []);
  socket.write(body.slice(half));
  let logged: { body: unknown }[] = [];
  for (let i = 0; i < 1000 && logged.length === 0; i++) {
    logged = await kicks();
    if (logged.length === 0) await new Promise((done) => setTimeout(done, 10));
  }
  assert.equal(logged.length, 1);
  assert.deepEqual(logged[0]!.body, JSON.parse(body));
  socket.destroy();
});
