// The outbox in the real program against the test chat server: a message written while the
// server is down is delivered after the program restarts, and seeded random runs of sends,
// failures (5xx, 4xx, 408/429 with Retry-After, answers lost after the server stored the
// message), flushes and page reloads deliver every message exactly once, checked against the
// server's own log of accepted messages.
import assert from 'node:assert/strict';
import { after, afterEach, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { seedIdentity, startProgram, stopApp } from './lib/profiles.mjs';
import { hooksReady, inPage } from './lib/vostral.mjs';
import { waitFor } from './lib/webdriver.mjs';

const running = new Set();

async function startTracked(profile) {
  const app = await startProgram(profile);
  running.add(app);
  return app;
}

async function stopTracked(app) {
  running.delete(app);
  await stopApp(app);
}

/** The first text channel of the active server, once the store has loaded it. */
function firstTextChannel(session, url) {
  return waitFor(
    () =>
      session.executeScript(
        `const c = window.__VOSTRAL_TEST__.useAppStore.getState().cache[arguments[0]];
         const text = c && c.channels.find((ch) => ch.type === 'text');
         return text ? text.id : null;`,
        [url],
      ),
    { timeoutMs: 15_000, what: 'a text channel' },
  );
}

/** What the channel logic will do: apply this server's message events to the local copies. */
function listenForEchoes(session, url) {
  return session.executeScript(
    `const T = window.__VOSTRAL_TEST__;
     const identity = T.identity().identity;
     T.session.subscribeServerSocket(arguments[0], (m) => {
       if (m.type === 'NEW_MESSAGE') void T.messages.applyIncomingChannelMessage(identity, arguments[0], m);
     });`,
    [url],
  );
}

function send(session, url, channelId, content) {
  return inPage(session, 'return T.messages.sendChannelMessage(T.identity().identity, args[0], args[1], args[2]);', [
    url,
    channelId,
    content,
  ]);
}

function outboxRows(session, url) {
  return inPage(session, 'return T.messages.listOutbox(T.identity().identity.publicKey, args[0]);', [url]).then(
    ([status, rows]) => {
      assert.equal(status, 'ok', rows);
      return rows;
    },
  );
}

afterEach(async () => {
  for (const app of [...running]) await stopTracked(app);
});

after(() => clearCredential('identity'));

describe('outbox', () => {
  it('delivers a message written while the server was down after the program restarts', async () => {
    const keys = makeKeys();
    let server = await startChatServer({ demo: true });
    const port = server.port;
    await server.seed({ members: [{ publicKey: keys.publicKey, username: 'Quinn' }] });
    const profile = await seedIdentity(keys, {
      username: 'Quinn',
      servers: [{ id: 'main', name: 'Main', url: server.url }],
      activeServerUrl: server.url,
    });
    let app = await startTracked(profile);
    const channelId = await firstTextChannel(app.session, server.url);

    await server.kill();
    const [status, tempId] = await send(app.session, server.url, channelId, 'written while the server was down');
    assert.equal(status, 'ok', tempId);
    const rows = await outboxRows(app.session, server.url);
    assert.equal(rows.length, 1);
    assert.equal(rows[0].localId, String(tempId));
    assert.equal(rows[0].attemptCount, 1);
    const stored = await app.session.executeScript(
      `return window.__VOSTRAL_TEST__.useAppStore.getState().messageCache[arguments[0] + '::' + arguments[1]].messages;`,
      [server.url, channelId],
    );
    assert.equal(stored.at(-1).status, 'failed');
    await stopTracked(app);

    server = await startChatServer({ demo: true, port });
    try {
      await server.seed({ members: [{ publicKey: keys.publicKey, username: 'Quinn' }] });
      app = await startTracked(profile);
      const delivered = await waitFor(async () => {
        const list = await server.messages();
        return list.length > 0 ? list : null;
      }, { timeoutMs: 20_000, what: 'the queued message at the server' });
      assert.deepEqual(delivered.map((m) => [m.content, m.tempId, m.roomId]), [
        ['written while the server was down', tempId, channelId],
      ]);
      await waitFor(async () => (await outboxRows(app.session, server.url)).length === 0, { what: 'an empty outbox' });
      await sleep(500);
      assert.equal((await server.messages()).length, 1, 'delivered once');
    } finally {
      await server.stop();
    }
  });

  // A small deterministic generator, so a failing seed can be run again.
  function generator(seed) {
    let state = seed >>> 0;
    return () => {
      state = (state + 0x6d2b79f5) >>> 0;
      let t = state;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  const OUTCOMES = [
    { name: 'accepted', rule: null, permanent: false },
    { name: 'server error', rule: { status: 500, body: { error: 'boom' } }, permanent: false },
    { name: 'forbidden', rule: { status: 403, body: { error: 'not allowed' } }, permanent: true },
    { name: 'too many', rule: { status: 429, body: { error: 'slow down' }, headers: { 'Retry-After': '1' } }, permanent: false },
    { name: 'timeout', rule: { status: 408, body: { error: 'timeout' } }, permanent: false },
    { name: 'answer lost after storing', rule: { drop: 'after-commit' }, permanent: false },
    { name: 'slow answer', rule: { delayMs: 400 }, permanent: false },
  ];

  for (const seed of [11, 29, 47]) {
    it(`delivers every message exactly once (seed ${seed})`, async () => {
      const random = generator(seed);
      const keys = makeKeys();
      const server = await startChatServer({ demo: true });
      try {
        await server.seed({ members: [{ publicKey: keys.publicKey, username: 'Quinn' }] });
        const profile = await seedIdentity(keys, {
          username: 'Quinn',
          servers: [{ id: 'main', name: 'Main', url: server.url }],
          activeServerUrl: server.url,
        });
        const app = await startTracked(profile);
        const { session } = app;
        const channelId = await firstTextChannel(session, server.url);
        await listenForEchoes(session, server.url);

        const expected = new Set();
        const refused = new Set();
        for (let step = 0; step < 14; step += 1) {
          const roll = random();
          if (roll < 0.65) {
            const outcome = OUTCOMES[Math.floor(random() * OUTCOMES.length)];
            if (outcome.rule) await server.script({ method: 'POST', path: '/messages', times: 1, ...outcome.rule });
            const content = `seed ${seed} step ${step}: ${outcome.name}`;
            const [status, result] = await send(session, server.url, channelId, content);
            assert.equal(status, 'ok', result);
            (outcome.permanent ? refused : expected).add(content);
          } else if (roll < 0.85) {
            await inPage(session, 'await T.messages.flushOutbox(T.identity().identity, args[0]);', [server.url]);
          } else {
            // A reload at a quiet moment: the page starts again over the same database.
            await sleep(300);
            await session.executeScript('location.reload();');
            await hooksReady(session);
            await waitFor(() => session.executeScript('return !!window.__VOSTRAL_TEST__.identity();'), {
              timeoutMs: 20_000,
              what: 'the identity after the reload',
            });
            await firstTextChannel(session, server.url);
            await listenForEchoes(session, server.url);
          }
          // Let echoes of stored messages reach the page before anything else happens.
          await sleep(150);
        }

        await server.clearScripts();
        await waitFor(
          async () => {
            await inPage(session, 'await T.messages.flushOutbox(T.identity().identity, args[0]);', [server.url]);
            return (await outboxRows(session, server.url)).length === 0;
          },
          { timeoutMs: 20_000, intervalMs: 500, what: 'the outbox to empty' },
        );
        const delivered = (await server.messages()).map((m) => m.content);
        const counts = new Map();
        for (const content of delivered) counts.set(content, (counts.get(content) ?? 0) + 1);
        for (const content of expected) assert.equal(counts.get(content), 1, `delivered once: ${content}`);
        for (const content of refused) assert.equal(counts.has(content), false, `refused for good: ${content}`);
        assert.equal(delivered.length, expected.size, 'nothing else was delivered');
      } finally {
        await server.stop();
      }
    });
  }
});
