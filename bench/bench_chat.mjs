// Figures of the chat shell in the real program: start-up with 20 saved servers and 10,000
// cached messages (process start to the first frame with the active server's channel list
// loaded from the local cache, and to the first channel's cached messages read), and the flush
// of 500 queued messages to a test chat server. Prints figures; asserts nothing.
import { setTimeout as sleep } from 'node:timers/promises';

import { startChatServer } from '../tests/e2e/lib/chatServer.mjs';
import { clearCredential, freshProfile, makeKeys, secretText } from '../tests/e2e/lib/identityFixtures.mjs';
import { hooksReady, inPage, invoke, launch, mainShown } from '../tests/e2e/lib/vostral.mjs';
import { waitFor } from '../tests/e2e/lib/webdriver.mjs';

const SERVERS = 20;
const CACHED = 10_000;
const QUEUED = 500;
const RUNS = Number(process.env.VOSTRAL_BENCH_RUNS ?? 5);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function start(profile) {
  const startedMs = Date.now();
  const app = await launch({ env: profile.env });
  await mainShown(app.session);
  await hooksReady(app.session);
  await waitFor(() => app.session.executeScript('return !!window.__VOSTRAL_TEST__.identity();'), {
    timeoutMs: 30_000,
    what: 'the identity',
  });
  return { ...app, startedMs };
}

async function stop(app) {
  await app.driver.stop().catch(() => {});
  await app.program.stop();
}

const keys = makeKeys();
const servers = await Promise.all(Array.from({ length: SERVERS }, () => startChatServer({ demo: true })));
try {
  await Promise.all(servers.map((s) => s.seed({ members: [{ publicKey: keys.publicKey, username: 'Bench' }] })));
  clearCredential('identity');
  const profile = freshProfile();
  const saved = servers.map((s, i) => ({ id: `s${i}`, name: `Server ${i + 1}`, url: s.url }));
  const active = servers[0].url;

  // First run: store the identity, let the client cache the active server's channels, and fill
  // the message cache of its first text channel.
  let app = await launch({ env: profile.env });
  await mainShown(app.session);
  await invoke(app.session, 'keychain_set', { account: 'identity', password: secretText(keys) });
  await invoke(app.session, 'identity_meta_set', { meta: JSON.stringify({ username: 'Bench', pfp: null, servers: saved, favGifs: [] }) });
  await app.session.executeScript(`localStorage.setItem('active-server-url', arguments[0]);`, [active]);
  await stop(app);
  app = await start(profile);
  const channelId = await waitFor(
    () =>
      app.session.executeScript(
        `const c = window.__VOSTRAL_TEST__.useAppStore.getState().cache[arguments[0]];
         const t = c && c.channels.find((ch) => ch.type === 'text'); return t ? t.id : null;`,
        [active],
      ),
    { timeoutMs: 30_000, what: 'the channels' },
  );
  const [filled, error] = await inPage(
    app.session,
    `const key = T.identity().identity.publicKey;
     const base = Date.parse('2026-01-01T00:00:00.000Z');
     for (let start = 0; start < args[2]; start += 500) {
       const batch = [];
       for (let i = start; i < Math.min(args[2], start + 500); i += 1) {
         batch.push({ id: i + 1, content: 'cached message number ' + i, roomId: args[1], senderId: key,
                      senderName: 'Bench', timestamp: new Date(base + i * 1000).toISOString() });
       }
       await T.messages.upsertCachedMessages(key, args[0], args[1], batch);
     }
     return (await T.messages.getCachedMessages(key, args[0], args[1])).length;`,
    [active, channelId, CACHED],
  );
  if (filled !== 'ok') throw new Error(error);
  await sleep(1000);
  await stop(app);

  const shown = [];
  const read = [];
  const readOnly = [];
  for (let run = 0; run < RUNS; run += 1) {
    app = await start(profile);
    const channelsShown = await waitFor(() => app.session.executeScript('return window.__VOSTRAL_TEST__.marks["channels-shown"] ?? null;'), {
      timeoutMs: 30_000,
      what: 'the channel list',
    });
    const [, readAt] = await inPage(
      app.session,
      `const t0 = performance.now();
       const rows = await T.messages.getCachedMessages(T.identity().identity.publicKey, args[0], args[1]);
       const t1 = performance.now();
       return { count: rows.length, took: t1 - t0, doneAt: performance.timeOrigin + t1 };`,
      [active, channelId],
    );
    shown.push(channelsShown - app.startedMs);
    read.push(readAt.doneAt - app.startedMs);
    readOnly.push(readAt.took);
    await stop(app);
  }
  console.log(`[bench] start-up with ${SERVERS} servers and ${CACHED} cached messages (${RUNS} runs, medians):`);
  console.log(`[bench]   process start -> first frame with the cached channel list: ${median(shown).toFixed(0)} ms`);
  console.log(`[bench]   process start -> first channel's ${CACHED} cached messages read: ${median(read).toFixed(0)} ms (the read itself ${median(readOnly).toFixed(0)} ms)`);

  // Flush of 500 queued messages: queue them while the server refuses with 503, then flush.
  app = await start(profile);
  await servers[0].script({ method: 'POST', path: '/messages', status: 503, times: null });
  const [queued, queueError] = await inPage(
    app.session,
    `const identity = T.identity().identity;
     for (let i = 0; i < args[2]; i += 1) await T.messages.sendChannelMessage(identity, args[0], args[1], 'queued ' + i);
     return (await T.messages.listOutbox(identity.publicKey, args[0])).length;`,
    [active, channelId, QUEUED],
  );
  if (queued !== 'ok') throw new Error(queueError);
  await servers[0].clearScripts();
  const [, took] = await inPage(
    app.session,
    `const identity = T.identity().identity;
     const t0 = performance.now();
     await T.messages.flushOutbox(identity, args[0]);
     const left = (await T.messages.listOutbox(identity.publicKey, args[0])).length;
     return { ms: performance.now() - t0, left };`,
    [active],
  );
  const delivered = (await servers[0].messages()).length;
  console.log(`[bench] flush of ${QUEUED} queued messages: ${took.ms.toFixed(0)} ms (${(took.ms / QUEUED).toFixed(1)} ms each; ${delivered} delivered, ${took.left} left)`);
  await stop(app);
} finally {
  await Promise.all(servers.map((s) => s.stop()));
  clearCredential('identity');
}
