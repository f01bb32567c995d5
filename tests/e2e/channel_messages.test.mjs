// The channel's send road in the real program against the test chat server: a message the server
// stored while its answer was lost must not be posted again when the program starts over and
// flushes its outbox; the flush first finds the message in the channel's history.
import assert from 'node:assert/strict';
import { after, afterEach, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { startChatServer } from './lib/chatServer.mjs';
import { clearCredential, makeKeys } from './lib/identityFixtures.mjs';
import { seedIdentity, startProgram, stopApp } from './lib/profiles.mjs';
import { inPage } from './lib/vostral.mjs';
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

afterEach(async () => {
  for (const app of [...running]) await stopTracked(app);
});

after(() => clearCredential('identity'));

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

async function outboxRows(session, url) {
  const [status, rows] = await inPage(session, 'return T.messages.listOutbox(T.identity().identity.publicKey, args[0]);', [url]);
  assert.equal(status, 'ok', rows);
  return rows;
}

describe('channel messages across a restart', () => {
  it('a message stored by the server whose answer was lost is not posted again', async () => {
    const keys = makeKeys();
    const server = await startChatServer({ demo: true });
    try {
      await server.seed({ members: [{ publicKey: keys.publicKey, username: 'Quinn' }] });
      const profile = await seedIdentity(keys, {
        username: 'Quinn',
        servers: [{ id: 'main', name: 'Main', url: server.url }],
        activeServerUrl: server.url,
      });
      let app = await startTracked(profile);
      const channelId = await firstTextChannel(app.session, server.url);

      // No echo may reach the page: the server stores the message, then the connection breaks
      // before the answer, and nothing tells the page that the message arrived.
      await server.refuseSockets(true, keys.publicKey);
      await server.closeSockets({ code: 1000, publicKey: keys.publicKey });
      await server.script({ method: 'POST', path: '/messages', drop: 'after-commit', times: 1 });
      const [status, tempId] = await inPage(
        app.session,
        'return T.messages.sendChannelMessage(T.identity().identity, args[0], args[1], args[2]);',
        [server.url, channelId, 'stored, answer lost'],
      );
      assert.equal(status, 'ok', tempId);
      assert.deepEqual((await outboxRows(app.session, server.url)).map((row) => row.localId), [String(tempId)]);
      await stopTracked(app);

      // The program starts over; its outbox flusher runs at once.
      await server.refuseSockets(false, keys.publicKey);
      app = await startTracked(profile);
      await waitFor(async () => (await outboxRows(app.session, server.url)).length === 0, {
        timeoutMs: 20_000,
        what: 'the outbox to empty',
      });
      await sleep(1_000);
      const accepted = await server.messages();
      assert.deepEqual(
        accepted.map((m) => [m.content, m.tempId]),
        [['stored, answer lost', tempId]],
        'posted once',
      );
      const historyReads = (await server.log()).filter(
        (entry) => entry.kind === 'http' && entry.method === 'GET' && entry.path === '/chat-history',
      );
      assert.ok(historyReads.length > 0, 'the flush read the history first');
    } finally {
      await server.stop();
    }
  });
});
