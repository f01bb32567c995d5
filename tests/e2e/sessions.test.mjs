// Challenge login, the authenticated REST client and the live socket of the real program
// against our test chat server: one login for parallel callers, one re-login for parallel 401s,
// signatures the server verifies strictly, reconnection after the server restarts, and plain
// http/ws to a private address (the server in a network namespace of its own).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { startWithIdentity, stopApp } from './lib/profiles.mjs';
import { inPage, invoke } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const httpTo = (entries, method, path) => entries.filter((e) => e.kind === 'http' && e.method === method && e.path === path);

describe('sessions against the test chat server', () => {
  const keys = makeKeys();
  let chat;
  let app;

  before(async () => {
    chat = await startChatServer({ ownerToken: 'owner-secret' });
    // No saved server: the chat window itself would log in and open a socket at start, and these
    // tests are about the first login and the socket they make themselves.
    app = await startWithIdentity(keys, { username: 'Sam' });
  });

  after(async () => {
    if (app) await stopApp(app);
    await chat?.stop();
    clearCredential('identity');
  });

  it('logs in once for ten parallel requests, with a signature the server accepts', async () => {
    const cursor = await chat.logCursor();
    const [status, statuses] = await inPage(
      app.session,
      `return Promise.all(Array.from({ length: 10 }, () =>
         T.session.authedFetch(args[0], '/users/' + encodeURIComponent(args[1])).then((r) => r.status)));`,
      [chat.url, keys.publicKey],
    );
    assert.equal(status, 'ok', statuses);
    const log = await chat.log(cursor);
    assert.equal(httpTo(log, 'POST', '/auth/challenge').length, 1);
    const verify = httpTo(log, 'POST', '/auth/verify');
    assert.equal(verify.length, 1);
    assert.equal(verify[0].status, 200);
    assert.equal(verify[0].body.publicKey, keys.publicKey);
    const users = httpTo(log, 'GET', `/users/${keys.publicKey}`);
    assert.equal(users.length, 10);
    assert.ok(users.every((e) => e.publicKey === keys.publicKey), 'every request carried the bearer token');
    assert.ok(statuses.every((s) => s !== 401));

    // The token is kept in the credential entry, beside the keys.
    await waitFor(
      async () => {
        const [, text] = await invoke(app.session, 'keychain_get', { account: 'identity' });
        return JSON.parse(text).sessionTokens?.[chat.url];
      },
      { what: 'the session token in the credential entry' },
    );
  });

  it('shares one re-login among parallel requests that meet a 401', async () => {
    await chat.revokeToken({ publicKey: keys.publicKey });
    const cursor = await chat.logCursor();
    const [status, statuses] = await inPage(
      app.session,
      `return Promise.all([0, 1, 2].map(() => T.session.authedFetch(args[0], '/me/permissions').then((r) => r.status)));`,
      [chat.url],
    );
    assert.equal(status, 'ok', statuses);
    assert.deepEqual(statuses, [200, 200, 200]);
    const log = await chat.log(cursor);
    assert.equal(httpTo(log, 'POST', '/auth/challenge').length, 1);
    assert.equal(httpTo(log, 'POST', '/auth/verify').length, 1);
    assert.deepEqual(
      httpTo(log, 'GET', '/me/permissions').map((e) => e.status).sort(),
      [200, 200, 200, 401, 401, 401],
    );
  });

  it('signs a join request the server verifies, and the server refuses a wrong composition', async () => {
    const [status, answers] = await inPage(
      app.session,
      `const publicKey = args[1];
       const post = async (signature, timestamp) => {
         const r = await fetch(args[0] + '/join', { method: 'POST', headers: { 'Content-Type': 'application/json' },
           body: JSON.stringify({ publicKey, username: 'Sam', pfp: null, encryptionPublicKey: args[2], signature, timestamp, ownerToken: 'owner-secret' }) });
         return { status: r.status, body: await r.json() };
       };
       const timestamp = new Date().toISOString();
       const good = await T.identityCrypto.signJoinRequest(undefined, publicKey, timestamp);
       const wrong = await T.identityCrypto.signChallengeText(undefined, 'join:' + publicKey);
       return { wrong: await post(wrong, timestamp), good: await post(good, timestamp) };`,
      [chat.url, keys.publicKey, keys.encryptionPublicKey],
    );
    assert.equal(status, 'ok', answers);
    assert.ok(answers.wrong.status >= 400, `a wrong signed text is refused (${answers.wrong.status})`);
    assert.equal(answers.good.status, 200);
    assert.equal(answers.good.body.status, 'active');
  });

  it('refuses to sign a login challenge shaped like another signed text', async () => {
    await chat.revokeToken({ publicKey: keys.publicKey });
    const timestamp = new Date().toISOString();
    for (const challenge of [`join:${keys.publicKey}:${timestamp}`, `dm:someone:${timestamp}:ZW52`, `general:${timestamp}:hi`]) {
      await chat.script({ method: 'POST', path: '/auth/challenge', status: 200, body: { challenge } });
      const cursor = await chat.logCursor();
      const [status, text] = await inPage(app.session, 'return T.session.authenticate(args[0]);', [chat.url]);
      assert.equal(status, 'err', challenge);
      assert.match(text, /Refused to sign a login challenge/);
      assert.equal(httpTo(await chat.log(cursor), 'POST', '/auth/verify').length, 0, challenge);
    }
  });

  it('keeps one socket alive, delivers events, and reconnects after the server restarts', async () => {
    const { session } = app;
    await session.executeScript(
      `window.__VOSTRAL_WS_TIMING__ = { backoffBaseMs: 100, backoffMaxMs: 400, heartbeatMs: 500 };
       window.__got = []; window.__reconnects = 0;
       const T = window.__VOSTRAL_TEST__;
       // Only the events this test sends (and the heartbeat answers, which must never arrive);
       // the server's own presence events are not its subject.
       const watched = new Set(['FRIEND_REMOVED', 'EMOJIS_UPDATED', 'HEARTBEAT_ACK']);
       window.__removeListener = T.session.addReconnectListener(arguments[0], () => { window.__reconnects += 1; });
       window.__unsubscribeA = T.session.subscribeServerSocket(arguments[0], (m) => { if (watched.has(m.type)) window.__got.push(m); });
       window.__unsubscribeB = T.session.subscribeServerSocket(arguments[0], () => { throw new Error('a broken listener'); });
       window.__unsubscribeC = T.session.subscribeServerSocket(arguments[0], (m) => { if (watched.has(m.type)) window.__got.push('C:' + m.type); });`,
      [chat.url],
    );
    const opened = await waitFor(async () => {
      const mine = (await chat.sockets()).filter((s) => s.publicKey === keys.publicKey);
      return mine.length > 0 ? mine : null;
    }, {
      timeoutMs: 15_000,
      what: 'the socket to open',
    });
    assert.equal(opened.length, 1, 'one socket for three subscribers');

    await chat.emit({ type: 'FRIEND_REMOVED', publicKey: 'someone' }, keys.publicKey);
    const got = await waitFor(async () => {
      const list = await session.executeScript('return window.__got;');
      return list.length >= 2 ? list : null;
    }, { what: 'the event in the page' });
    assert.deepEqual(got, [{ type: 'FRIEND_REMOVED', publicKey: 'someone' }, 'C:FRIEND_REMOVED']);
    // Heartbeats are answered, and the answers never reach the subscribers.
    const cursor = await chat.logCursor();
    await waitFor(async () => (await chat.log(cursor)).some((e) => e.kind === 'socket' && e.event === 'message' && e.message?.type === 'HEARTBEAT'), {
      what: 'a heartbeat',
    });
    assert.equal((await session.executeScript('return window.__got.length;')), 2);

    // A restart forgets every token: the socket is refused, the client logs in again and reconnects.
    const port = chat.port;
    await chat.kill();
    chat = await startChatServer({ port, ownerToken: 'owner-secret' });
    await waitFor(async () => (await chat.sockets()).some((s) => s.publicKey === keys.publicKey), {
      timeoutMs: 20_000,
      what: 'the socket to reconnect to the restarted server',
    });
    const log = await chat.log(0);
    assert.ok(httpTo(log, 'POST', '/auth/verify').some((e) => e.status === 200), 'a new login');
    await waitFor(() => session.executeScript('return window.__reconnects >= 1;'), { what: 'the reconnect listener' });
    await chat.emit({ type: 'EMOJIS_UPDATED' }, keys.publicKey);
    await waitFor(async () => (await session.executeScript('return window.__got.length;')) >= 4, {
      what: 'events from the restarted server',
    });

    // The last subscriber leaving closes the socket with a normal close.
    await session.executeScript('window.__unsubscribeA(); window.__unsubscribeB(); window.__unsubscribeC();');
    await waitFor(async () => (await chat.sockets()).length === 0, { what: 'the socket to close' });
  });
});

/** A network namespace reached over a veth pair: the root side is .1, the namespace side .2. */
function createNamespace(name, prefix) {
  const run = (...args) => execFileSync('ip', args, { stdio: 'pipe' });
  run('netns', 'add', name);
  try {
    run('link', 'add', `${name}-0`, 'type', 'veth', 'peer', 'name', `${name}-1`, 'netns', name);
    run('addr', 'add', `${prefix}.1/30`, 'dev', `${name}-0`);
    run('link', 'set', `${name}-0`, 'up');
    run('netns', 'exec', name, 'ip', 'addr', 'add', `${prefix}.2/30`, 'dev', `${name}-1`);
    run('netns', 'exec', name, 'ip', 'link', 'set', `${name}-1`, 'up');
    run('netns', 'exec', name, 'ip', 'link', 'set', 'lo', 'up');
  } catch (error) {
    removeNamespace(name);
    throw error;
  }
  return `${prefix}.2`;
}

function removeNamespace(name) {
  for (const args of [['link', 'del', `${name}-0`], ['netns', 'del', name]]) {
    try {
      execFileSync('ip', args, { stdio: 'ignore' });
    } catch {
      // Already gone.
    }
  }
}

describe('plain http and ws to a private address', () => {
  const keys = makeKeys();
  const namespace = `vostral${process.pid % 10000}`;
  let chat;
  let app;
  let address;

  before(async () => {
    address = createNamespace(namespace, '10.213.7');
    chat = await startChatServer({ netns: namespace, host: address, controlHost: address });
    app = await startWithIdentity(keys, { username: 'Sam' });
  });

  after(async () => {
    if (app) await stopApp(app);
    await chat?.stop();
    removeNamespace(namespace);
    clearCredential('identity');
  });

  it('logs in, fetches and keeps a socket over plain http and ws on 10.x', async () => {
    assert.equal(chat.url.startsWith('http://10.213.7.2:'), true);
    const [status, result] = await inPage(
      app.session,
      `const r = await T.session.authedFetch(args[0], '/me/permissions'); return r.status;`,
      [chat.url],
    );
    assert.deepEqual([status, result], ['ok', 200]);
    await app.session.executeScript(
      `window.__VOSTRAL_TEST__.session.subscribeServerSocket(arguments[0], () => {});`,
      [chat.url],
    );
    await waitFor(async () => (await chat.sockets()).some((s) => s.publicKey === keys.publicKey), {
      timeoutMs: 15_000,
      what: 'a ws socket on the private address',
    });
  });

  it('sends nothing over plain http to a public address', async () => {
    // 192.0.2.0/24 is a documentation range: not loopback, not private.
    const publicUrl = 'http://192.0.2.77:9';
    const [status, text] = await inPage(app.session, `return T.session.authedFetch(args[0], '/me/permissions');`, [publicUrl]);
    assert.equal(status, 'err');
    assert.equal(text, `Refusing to send credentials over an insecure connection to ${publicUrl}`);
  });
});
